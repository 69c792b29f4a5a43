' Prints a greeting.
Sub Main
  Print "Hello, world"
End Sub
