// With a task bar at the top and left, the platform gives and takes a
// window's placement in workspace coordinates, which start at the work
// area's corner, not the screen's. Wine keeps the two the same, so while an
// object of this class lives the placement calls of the executable go
// through stand-ins that shift them as such a desktop does (with the work
// area at the screen's corner, as with the task bar at the bottom, they
// shift nothing).
#pragma once
#include <windows.h>

#include <memory>

#include "common/ImportPatch.h"

class CWorkspacePlacement {
public:
    static constexpr POINT kWorkOrigin{30, 40};

    explicit CWorkspacePlacement(POINT workOrigin = kWorkOrigin)
        : m_get(new CImportPatch(L"user32.dll", "GetWindowPlacement", reinterpret_cast<void*>(&Get))),
          m_set(new CImportPatch(L"user32.dll", "SetWindowPlacement", reinterpret_cast<void*>(&Set))) {
        s_pfnGet = reinterpret_cast<decltype(s_pfnGet)>(m_get->Real());
        s_pfnSet = reinterpret_cast<decltype(s_pfnSet)>(m_set->Real());
        s_origin = workOrigin;
    }
    CWorkspacePlacement(const CWorkspacePlacement&) = delete;
    CWorkspacePlacement& operator=(const CWorkspacePlacement&) = delete;
    bool Patched() const { return m_get->Patched() > 0; }

private:
    static inline BOOL(WINAPI* s_pfnGet)(HWND, WINDOWPLACEMENT*) = nullptr;
    static inline BOOL(WINAPI* s_pfnSet)(HWND, const WINDOWPLACEMENT*) = nullptr;
    static inline POINT s_origin = kWorkOrigin;
    static BOOL WINAPI Get(HWND h, WINDOWPLACEMENT* wp) {
        if (!s_pfnGet(h, wp)) return FALSE;
        ::OffsetRect(&wp->rcNormalPosition, -s_origin.x, -s_origin.y);
        return TRUE;
    }
    static BOOL WINAPI Set(HWND h, const WINDOWPLACEMENT* wp) {
        WINDOWPLACEMENT screen = *wp;
        ::OffsetRect(&screen.rcNormalPosition, s_origin.x, s_origin.y);
        return s_pfnSet(h, &screen);
    }

    std::unique_ptr<CImportPatch> m_get, m_set;
};
