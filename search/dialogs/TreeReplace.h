// A tree control that is to lose most of many items is replaced by a fresh
// one instead, and the old one is taken apart while the thread has nothing
// else to do.
//
// Wine's tree control looks an item up in the list of all its items, and
// moves the rest of that list, for every item it deletes: the cost of an
// item is as the number of items, so taking 100,000 items away (a group of
// members that goes or closes, a refill) holds the thread for about a second
// per control when done at once (the control's own destruction), and for
// several seconds item by item. A fresh control costs only its new items,
// and shows the change at once; the old one is hidden and taken out of its
// dialog (so that it outlives the dialog when that closes). The thread's
// timer then deletes its items a slice at a time, the front of its list
// first, and destroys it whole once what is left goes within a slice: the
// thread answers between the slices, at the price of more work in all.
#pragma once
#include <windows.h>

// A fresh, empty control beside hOld: the same class, styles, size, place
// among its siblings (right after hOld: the same place in the tab order),
// identifier, font, image lists and colours. hOld is not touched. Null when
// no control can be made. The new control is made under a window of the
// thread's own that passes its notices on to its parent of the moment: it
// can outlive its dialog without sending to a window that is gone.
HWND MakeTreeTwin(HWND hOld);

// The longest the thread's timer spends on a dropped control in one turn
// (about: a few items more may go), and the items that a control may have
// left to be destroyed whole (about as long on this machine).
constexpr double DROP_SLICE_SECONDS = 0.025;
constexpr UINT DROP_WHOLE_ITEMS = 15000;

// hTree (a tree control of this thread that nobody uses any more) is hidden,
// loses its identifier and its parent, and is taken apart and destroyed from
// this thread's timer. hHeir takes the focus when hTree has it.
void DropTreeControl(HWND hTree, HWND hHeir);

// MakeTreeTwin, and hOld is dropped; null, with hOld as it was, when no
// control can be made.
HWND ReplaceTreeControl(HWND hOld);

// Controls dropped and not yet destroyed (on every thread).
LONG TreeControlsDropped();
