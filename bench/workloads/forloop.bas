' Empty FOR loops: the cost of the loop instructions alone.
Sub Main
  Dim reps As Long, r As Long, j As Long
  Dim t0 As Single
  reps = Val(Command$)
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
