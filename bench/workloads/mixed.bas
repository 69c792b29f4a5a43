' A mixed program: a sieve of primes in an Integer array, a function call
' per prime, and a string of the last digits of every 50th prime.
Function DigitSum(number As Long) As Long
  Dim n As Long, s As Long
  n = number
  Do While n > 0
    s = s + n Mod 10
    n = n \ 10
  Loop
  DigitSum = s
End Function

Sub Main
  Dim sieve(20000) As Integer
  Dim reps As Long, r As Long, i As Long, j As Long
  Dim found As Long, digitTotal As Long, digits As String
  Dim t0 As Single
  reps = Val(Command$)
  If reps < 1 Then reps = 100
  t0 = Timer
  For r = 1 To reps
    For i = 0 To 20000
      sieve(i) = 0
    Next i
    found = 0
    digitTotal = 0
    digits = ""
    For i = 2 To 20000
      If sieve(i) = 0 Then
        found = found + 1
        digitTotal = digitTotal + DigitSum(i)
        If found Mod 50 = 0 Then digits = digits & Chr$(48 + i Mod 10)
        If i <= 20000 \ i Then
          For j = i * i To 20000 Step i
            sieve(j) = 1
          Next j
        End If
      End If
    Next i
  Next r
  Print "reps"; reps
  Print "check"; found; digitTotal; digits
  Print "time"; Timer - t0
End Sub
