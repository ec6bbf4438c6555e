// How the show functions of the dialog slots show a tree view's modeless
// dialog (the slots are in LogTreeThread.h). SW_RESTORE is the code of a
// view whose dialog is open already: the dialog comes to the front with the
// keys, restored when it is minimised, also when it went behind another
// window; ShowWindow alone leaves a shown dialog where it is. Every other
// code is ShowWindow's.
#pragma once
#include "framework/Wnd.h"

void ShowViewDialog(CWnd* pDialog, int nCmdShow);
