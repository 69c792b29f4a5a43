' STOP ends the run when no debugging host answers it.
Sub Main
  Print "before"
  Stop
  Print "after"
End Sub
