' String building: a 10000-character string grown two characters at a time.
Dim reps, r, i, s, t0
reps = 10
If WScript.Arguments.Count > 0 Then reps = CLng(WScript.Arguments(0))
t0 = Timer
For r = 1 To reps
  s = ""
  For i = 1 To 5000
    s = s & "ab"
  Next
Next
t0 = Timer - t0
If t0 < 0 Then t0 = t0 + 86400
WScript.Echo "reps " & reps
WScript.Echo "check " & Len(s)
WScript.Echo "time " & t0
