' With -w1 the undeclared loop counter draws a warning; the script still runs.
Sub Main
  For k = 1 To 2
    Print k
  Next k
End Sub
