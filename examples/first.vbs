' A first client for Zavetra: two calls. The first is recorded and the
' script goes on; the second holds the script at its break until you press
' ReStart (Ctrl+R) in Zavetra's log window.
Set z = CreateObject("Zavetra.Connect")
Set d = CreateObject("Scripting.Dictionary")
d.Add "a", 1
z.Tr "after load", Array("dict", d, "count", d.Count, "when", Now)
z.Br "stop here", Array("items", d.Items)
WScript.Echo "done"
