// A tree control that is to lose most of many items is replaced by a fresh
// one instead, and the old one is destroyed when the thread next has
// nothing else to do.
//
// Wine's tree control looks an item up in the list of all its items, and
// moves the rest of that list, for every item it deletes: taking 100,000
// items away (a group of members that goes or closes, a refill) holds the
// thread for about a second per control, however it is done, and item by
// item costs many times more than the control's own destruction. A fresh
// control costs only its new items, and shows the change at once; the old
// one is hidden, taken out of its dialog (so that it outlives the dialog
// when that closes) and destroyed whole from the thread's timer, after what
// is waiting (the new control's painting among it).
#pragma once
#include <windows.h>

// A fresh, empty control beside hOld: the same class, styles, size, place
// among its siblings (right after hOld: the same place in the tab order),
// identifier, font, image lists and colours. hOld is not touched. Null when
// no control can be made.
HWND MakeTreeTwin(HWND hOld);

// hTree (a tree control of this thread that nobody uses any more) is hidden,
// loses its identifier and its parent, and is destroyed from this thread's
// timer. hHeir takes the focus when hTree has it.
void DropTreeControl(HWND hTree, HWND hHeir);

// MakeTreeTwin, and hOld is dropped; null, with hOld as it was, when no
// control can be made.
HWND ReplaceTreeControl(HWND hOld);

// Controls dropped and not yet destroyed (on every thread).
LONG TreeControlsDropped();
