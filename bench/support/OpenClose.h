// The members opened and closed of the log window benchmark (bench_logsize).
//
// Members opened with Right and closed with Left, 30 pairs one after
// another from the last row up, as a user does at a break (an open member
// is closed and opened again): in a call line
// of a 30 x 30 x 30 cube (its member open, the 30 arrays below it closed),
// of 1,200 pairs of arrays of 100 (open), of 30 closed arrays of 30, 32 and
// 33 elements, and of the cube again in a result window. The items the
// tree control holds after the pairs against those it held at the start,
// and a page move at the end of the log (the median of ten Page Up and ten
// Page Down by the scroll bar, twice) before the pairs and after them (End
// first). Goal: items and page move after at most twice those before.
#pragma once

// Runs every shape and prints the figures; false when a run was bounded
// (the log thread is then left busy). dBound bounds each step on its own
// (a hand-over, the result window's showing, a key, a page move), not a
// whole case: a case takes some two hundred of them.
bool OpenCloseAll(double dBound);
