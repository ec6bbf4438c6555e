// String allocation failure on demand: the executable's imports of
// SysAllocStringLen and SysReAllocStringLen are redirected to wrappers that
// fail the countdown'th call while armed (the program's strings all come
// from these two, but for the log entries' texts, which ask the same count).
#include <windows.h>
#include <oleauto.h>

#include <atomic>
#include <cstring>

#include "finddialog_util.h"
#include "server/core/LogStrings.h"

namespace {

// Allocations still to pass before the one that fails. At zero, FailNow never fires.
std::atomic<int> g_nStringCountdown{0};
// The real oleaut32 entry points, looked up before patching. The wrappers call through them, and a
// non-null g_pfnAlloc marks the import table as already patched.
decltype(&::SysAllocStringLen) g_pfnAlloc = nullptr;
decltype(&::SysReAllocStringLen) g_pfnReAlloc = nullptr;

// Counts down only while armed and fires on the call that takes the count from 1 to 0. After
// FailStringAfter(3), two calls pass, the third fails, and later calls pass again with the count
// left at 0.
bool FailNow() { return g_nStringCountdown > 0 && --g_nStringCountdown == 0; }

// A fired countdown is answered the way the real functions report a lack of memory: null for an
// allocation, FALSE for a reallocation, without calling them.
BSTR WINAPI FailingAlloc(const OLECHAR* p, UINT n) { return FailNow() ? nullptr : g_pfnAlloc(p, n); }
INT WINAPI FailingReAlloc(BSTR* pb, const OLECHAR* p, UINT n) { return FailNow() ? FALSE : g_pfnReAlloc(pb, p, n); }

// The slot is made writable just for the one pointer store, and its former protection is put back.
void Patch(void** pSlot, void* pNew) {
    DWORD old = 0;
    ::VirtualProtect(pSlot, sizeof(void*), PAGE_READWRITE, &old);
    *pSlot = pNew;
    ::VirtualProtect(pSlot, sizeof(void*), old, &old);
}

void InstallOnce() {
    if (g_pfnAlloc) return;
    // The log entries' texts don't come through the patched imports, so their gate is tied to the
    // same countdown.
    CLogStrings::SetAllocGate([] { return !FailNow(); });
    HMODULE hOle = ::GetModuleHandleW(L"oleaut32.dll");
    g_pfnAlloc = reinterpret_cast<decltype(g_pfnAlloc)>(::GetProcAddress(hOle, "SysAllocStringLen"));
    g_pfnReAlloc = reinterpret_cast<decltype(g_pfnReAlloc)>(::GetProcAddress(hOle, "SysReAllocStringLen"));
    // Scans the executable's own import descriptors up to the one with no name. Within
    // oleaut32.dll's descriptor, each slot holding a real function's address is swapped for its
    // wrapper.
    auto* base = reinterpret_cast<BYTE*>(::GetModuleHandleW(nullptr));
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* imp = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); imp->Name; ++imp) {
        if (_stricmp(reinterpret_cast<const char*>(base + imp->Name), "oleaut32.dll") != 0) continue;
        auto* thunk = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->FirstThunk);
        for (; thunk->u1.Function; ++thunk) {
            void** pSlot = reinterpret_cast<void**>(&thunk->u1.Function);
            if (*pSlot == reinterpret_cast<void*>(g_pfnAlloc)) Patch(pSlot, reinterpret_cast<void*>(&FailingAlloc));
            else if (*pSlot == reinterpret_cast<void*>(g_pfnReAlloc)) Patch(pSlot, reinterpret_cast<void*>(&FailingReAlloc));
        }
    }
}

}  // namespace

// FailStringAfter(n) makes the n-th string allocation from now fail, and 0 disarms it. The first
// call installs the redirection.
void FailStringAfter(int n) {
    InstallOnce();
    g_nStringCountdown = n;
}
