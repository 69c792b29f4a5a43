' Asks for a name and a count on standard input, then greets.
' Try: printf 'Ada\n3\n' | ./corvane run examples/greet.bas
Sub Main
  Dim who As String, times As Integer, i As Integer
  Input "Your name? ", who
  Input "How many times? ", times
  For i = 1 To times
    Print "Hello, "; who; "!"
  Next i
End Sub
