' Shows the command line the script was given.
Sub Main
  Print "["; Command$; "]"
End Sub
