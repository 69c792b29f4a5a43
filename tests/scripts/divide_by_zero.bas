' Division by zero is an untrapped run-time error.
Sub Main
  Dim i As Integer
  For i = 2 To 0 Step -1
    Print 10 \ i
  Next i
End Sub
