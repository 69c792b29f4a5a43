Sub Main
  Print "Hello, world"
End Sub
