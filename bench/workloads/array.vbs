' Arrays: fill an array of 10000 elements, then sum it.
Dim a(10000)
Dim reps, r, i, s, t0
reps = 10
If WScript.Arguments.Count > 0 Then reps = CLng(WScript.Arguments(0))
t0 = Timer
For r = 1 To reps
  For i = 1 To 10000
    a(i) = (i * 13) Mod 1000
  Next
  s = 0
  For i = 1 To 10000
    s = s + a(i)
  Next
Next
t0 = Timer - t0
If t0 < 0 Then t0 = t0 + 86400
WScript.Echo "reps " & reps
WScript.Echo "check " & s
WScript.Echo "time " & t0
