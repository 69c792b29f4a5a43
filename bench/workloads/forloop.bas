' Empty FOR loops: the cost of the loop instructions alone.
Sub Main
  Dim reps As Long, r As Long, j As Long
  Dim t0 As Single
  ' The repetition count from the command line, else the default.
  On Error Resume Next
  reps = Val(Command$)
  On Error GoTo 0
  If reps < 1 Then reps = 300
  t0 = Timer
  For r = 1 To reps
    For j = 1 To 100000
    Next j
  Next r
  Print "reps"; reps
  Print "check"; j
  Print "time"; Timer - t0
End Sub
