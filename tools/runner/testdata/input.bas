' Reads a text and a number from standard input.
Sub Main
  Dim who As String, n As Integer
  Input "Who? ", who
  Input "Number? ", n
  Print "Hello, "; who; n * 2
End Sub
