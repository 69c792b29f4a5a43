' FOR loops, arithmetic and PRINT zones.
Sub Main
  Dim i As Integer
  For i = 1 To 3
    Print "Line"; i
  Next i
  Print 10 / 4, 7 \ 2, 2 ^ 10
  Print "abc" & "def"
End Sub
