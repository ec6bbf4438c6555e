// How the show functions of the dialog slots show a tree view's modeless
// dialog (the slots are in LogTreeThread.h). SW_SHOW is the code of a view
// that has just made its dialog, SW_RESTORE that of a view whose dialog is
// open already: either way the dialog comes to the front with the keys
// (restored when it is minimised, also when it went behind another window),
// as the user who gave the command expects. ShowWindow alone has been seen
// to leave a new dialog behind the window the command came from, now and
// then, and it leaves a shown one where it is. Every other code is
// ShowWindow's.
#pragma once
#include "framework/Wnd.h"

void ShowViewDialog(CWnd* pDialog, int nCmdShow);
