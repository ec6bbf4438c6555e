// The texts of the log entries, kept apart from every other string.
//
// A big call leaves millions of entry texts. Made as ordinary BSTRs they
// would share the process heap with the platform's own long-lived blocks, and
// the memory that they held stays with that heap when they are freed: a block
// that a window or COM keeps above them holds everything below it, and the
// string cache of oleaut32 keeps some of the freed texts themselves. So the
// entries' texts come from memory of their own, which goes back to the system
// as a whole when the node pools are released.
//
// A text made here is shaped as a BSTR (its byte length in the four bytes
// before it, a NUL after it), so SysStringLen, the marshalling of a BSTR
// argument and everything that reads a BSTR take it; only freeing and
// reallocating it go through here, which CBstr does for every text that
// Owns() recognises. Both threads may call every function.
#pragma once
#include <windows.h>
#include <oleauto.h>

class CLogStrings {
public:
    // Whether the text was made here (lock-free; false for null).
    static bool Owns(const void* p);
    // A new text: nLen characters copied from psz (left as they are when
    // psz is null) and a NUL. Null without memory.
    static BSTR Alloc(const OLECHAR* psz, UINT nLen);
    // The text replaced by nLen characters from psz, which may lie inside
    // it: in place when its block has room, else in a new block (the old one
    // is freed). Null without memory; the text is then unchanged.
    static BSTR Resize(BSTR b, const OLECHAR* psz, UINT nLen);
    static void Free(BSTR b);
    // Gives every block back to the system; every text made here becomes invalid.
    static void ReleaseAll();

    // Observation (for tests and diagnostics).
    struct CState {
        size_t nChunks;     // memory regions held
        size_t nBytes;      // their size
    };
    static CState State();

    // Asked before every allocation and reallocation while set; an answer of
    // false makes that call fail as if memory had run out (tests only).
    typedef bool (*AllocGate)();
    static void SetAllocGate(AllocGate pfn);
};
