// The log of the dialog benchmarks (bench_allselect, bench_checktoggle): call
// lines of n plain members built by hand, and the log view shown from the top
// and a node's check toggled there, timed.
#pragma once
#include <windows.h>

class CLogNode;
class CTreeViewEx;

// Dispatches what is queued for the calling thread.
void Drain();

// A call line of client nClient with nMembers plain members (name/value
// pairs), linked behind pPrev; open in the log view with bExpanded.
CLogNode* CallLine(CLogNode* pPrev, LPCWSTR pszLabel, int nClient, DWORD nKey, int nMembers, bool bExpanded = false);

// The view's tree made again from pFirst on, shown from the top.
void ShowLogFromTop(CTreeViewEx* pView, CLogNode* pFirst);

// The seconds one check toggle of the node's item takes; ends the program
// with a message when the node has no item.
double TimedToggle(CTreeViewEx* pView, CLogNode* pNode);
