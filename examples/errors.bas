' Run-time errors caught with On Error, inspected with Err and Error$, and
' resumed.
Function SafeDivide(a As Double, b As Double) As Variant
  On Error GoTo failed
  SafeDivide = a / b
  Exit Function
failed:
  SafeDivide = "error" & Str$(Err) & ": " & Error$
  Resume Next
End Function

Sub Main
  Print SafeDivide(10, 4)
  Print SafeDivide(1, 0)
  On Error Resume Next
  Error 1000
  Print "after Error 1000, Err ="; Err
End Sub
