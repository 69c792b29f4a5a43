' Variant arithmetic: a counter, a Double sum and a Long remainder.
Dim reps, r, i, v, w, d, t0
reps = 2
If WScript.Arguments.Count > 0 Then reps = CLng(WScript.Arguments(0))
t0 = Timer
For r = 1 To reps
  v = 0
  w = 0
  d = 0.5
  For i = 1 To 100000
    v = v + i * d
    w = (w + i) Mod 1000
  Next
Next
t0 = Timer - t0
If t0 < 0 Then t0 = t0 + 86400
WScript.Echo "reps " & reps
WScript.Echo "check " & w & " " & Int(v)
WScript.Echo "time " & t0
