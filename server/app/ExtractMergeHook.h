// A test seam in the main frame's extract hand-over: when set, it is called
// on the main thread between an extract's merge and the hand-over of its
// result, so that a test can have the log thread announce a release just
// then. The program never sets it.
#pragma once

inline void (*g_pfnAfterExtractMerge)() = nullptr;
