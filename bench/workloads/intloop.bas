' Integer loop: a Long accumulator updated with multiply, add and Mod.
Sub Main
  Dim reps As Long, r As Long, i As Long, s As Long
  Dim t0 As Single
  reps = Val(Command$)
  If reps < 1 Then reps = 100
  t0 = Timer
  For r = 1 To reps
    s = 0
    For i = 1 To 100000
      s = (s + i * 7) Mod 1000003
    Next i
  Next r
  Print "reps"; reps
  Print "check"; s
  Print "time"; Timer - t0
End Sub
