' Empty FOR loops: the cost of the loop instructions alone.
Dim reps, r, j, t0
reps = 3
If WScript.Arguments.Count > 0 Then reps = CLng(WScript.Arguments(0))
t0 = Timer
For r = 1 To reps
  For j = 1 To 100000
  Next
Next
t0 = Timer - t0
If t0 < 0 Then t0 = t0 + 86400
WScript.Echo "reps " & reps
WScript.Echo "check " & j
WScript.Echo "time " & t0
