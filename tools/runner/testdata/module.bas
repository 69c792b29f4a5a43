' Nested FOR loops over Integer, Long and Double counters.
Sub Main
  Dim i As Integer, j As Long, x As Double
  For i = 1 To 3
    For j = i To 3
      Print i * 10 + j;
    Next j
    Print
  Next i
  For x = 0.5 To 1.5 Step 0.5
    Print x;
  Next x
  Print
End Sub
