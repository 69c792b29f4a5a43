' Integer loop: an accumulator updated with multiply, add and Mod.
Dim reps, r, i, s, t0
reps = 3
If WScript.Arguments.Count > 0 Then reps = CLng(WScript.Arguments(0))
t0 = Timer
For r = 1 To reps
  s = 0
  For i = 1 To 100000
    s = (s + i * 7) Mod 1000003
  Next
Next
t0 = Timer - t0
If t0 < 0 Then t0 = t0 + 86400
WScript.Echo "reps " & reps
WScript.Echo "check " & s
WScript.Echo "time " & t0
