' Recursive function calls: the naive Fibonacci function.
Function Fib(n As Long) As Long
  If n < 2 Then
    Fib = n
  Else
    Fib = Fib(n - 1) + Fib(n - 2)
  End If
End Function

Sub Main
  Dim reps As Long, r As Long, f As Long
  Dim t0 As Single
  reps = Val(Command$)
  If reps < 1 Then reps = 100
  t0 = Timer
  For r = 1 To reps
    f = Fib(20)
  Next r
  Print "reps"; reps
  Print "check"; f
  Print "time"; Timer - t0
End Sub
