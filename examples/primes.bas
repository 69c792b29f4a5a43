' Counts the primes up to a limit with a sieve, and lists the first few.
Function CountPrimes(limit As Long, shown As String) As Long
  Dim sieve() As Integer
  Dim i As Long, j As Long, found As Long
  ReDim sieve(limit)
  For i = 2 To limit
    If sieve(i) = 0 Then
      found = found + 1
      If found <= 10 Then shown = shown & Str$(i)
      If i <= limit \ i Then
        For j = i * i To limit Step i
          sieve(j) = 1
        Next j
      End If
    End If
  Next i
  CountPrimes = found
End Function

Sub Main
  Dim limit As Long, first As String
  limit = 1000
  Print "Primes up to"; limit; ":"; CountPrimes(limit, first)
  Print "The first of them:"; first
End Sub
