' A mixed program: a sieve of primes in an array, a function call per prime,
' and a string of the last digits of every 50th prime.
Function DigitSum(number)
  Dim n, s
  n = number
  s = 0
  Do While n > 0
    s = s + n Mod 10
    n = n \ 10
  Loop
  DigitSum = s
End Function

Dim sieve(20000)
Dim reps, r, i, j, found, digitTotal, digits, t0
reps = 1
If WScript.Arguments.Count > 0 Then reps = CLng(WScript.Arguments(0))
t0 = Timer
For r = 1 To reps
  For i = 0 To 20000
    sieve(i) = 0
  Next
  found = 0
  digitTotal = 0
  digits = ""
  For i = 2 To 20000
    If sieve(i) = 0 Then
      found = found + 1
      digitTotal = digitTotal + DigitSum(i)
      If found Mod 50 = 0 Then digits = digits & Chr(48 + i Mod 10)
      If i <= 20000 \ i Then
        For j = i * i To 20000 Step i
          sieve(j) = 1
        Next
      End If
    End If
  Next
Next
t0 = Timer - t0
If t0 < 0 Then t0 = t0 + 86400
WScript.Echo "reps " & reps
WScript.Echo "check " & found & " " & digitTotal & " " & digits
WScript.Echo "time " & t0
