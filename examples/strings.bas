' String functions: case, slices, searching, repeating and formatting.
Sub Main
  Dim s As String, i As Integer
  s = "The quick brown fox"
  Print UCase$(s); " / "; LCase$(s)
  Print Left$(s, 3); "|"; Mid$(s, 5, 5); "|"; Right$(s, 3)
  Print "fox is at"; InStr(s, "fox"); ", length"; Len(s)
  Print String$(5, "*"); Space$(2); LTrim$("   trimmed")
  For i = 1 To 3
    Print Format(i / 3, "0.000"); " ";
  Next i
  Print
End Sub
