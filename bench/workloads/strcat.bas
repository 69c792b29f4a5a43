' String building: a 10000-character string grown two characters at a time.
Sub Main
  Dim reps As Long, r As Long, i As Long
  Dim s As String
  Dim t0 As Single
  reps = Val(Command$)
  If reps < 1 Then reps = 400
  t0 = Timer
  For r = 1 To reps
    s = ""
    For i = 1 To 5000
      s = s & "ab"
    Next i
  Next r
  Print "reps"; reps
  Print "check"; Len(s)
  Print "time"; Timer - t0
End Sub
