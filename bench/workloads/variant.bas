' Variant arithmetic: a Variant counter, a Double sum and a Long remainder.
Sub Main
  Dim reps As Long, r As Long
  Dim i As Variant, v As Variant, w As Variant, d As Variant
  Dim t0 As Single
  reps = Val(Command$)
  If reps < 1 Then reps = 4
  t0 = Timer
  For r = 1 To reps
    v = 0
    w = 0
    d = 0.5
    For i = 1 To 100000
      v = v + i * d
      w = (w + i) Mod 1000
    Next i
  Next r
  Print "reps"; reps
  Print "check"; w; Int(v)
  Print "time"; Timer - t0
End Sub
