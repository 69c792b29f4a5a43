' Arrays: fill a Long array of 10000 elements, then sum it.
Sub Main
  Dim a(1 To 10000) As Long
  Dim reps As Long, r As Long, i As Long, s As Long
  Dim t0 As Single
  reps = Val(Command$)
  If reps < 1 Then reps = 500
  t0 = Timer
  For r = 1 To reps
    For i = 1 To 10000
      a(i) = (i * 13) Mod 1000
    Next i
    s = 0
    For i = 1 To 10000
      s = s + a(i)
    Next i
  Next r
  Print "reps"; reps
  Print "check"; s
  Print "time"; Timer - t0
End Sub
