' A statement with a syntax error on line 3.
Sub Main
  x = 
End Sub
