// A real tree window for the benchmarks: a tree frame with a view of the
// given class over a new tree document, made and shown on this thread.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <cstdio>

#include "framework/App.h"
#include "logwindows/TreeDocEx.h"
#include "logwindows/TreeFrameEx.h"
#include "logwindows/TreeViewEx.h"

// The common controls and the framework for this thread's windows.
inline void InitBenchWindows() {
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&icc);
    AfxWinInit(::GetModuleHandleW(nullptr), nullptr, ::GetCommandLineW(), SW_SHOW);
}

// The window's view (with the frame's scroll bar), its frame and document;
// null, with a message, when the window cannot be made.
template <class View>
View* OpenTreeWindow(const CRuntimeClass* pViewClass, LPCWSTR pszTitle, CTreeFrameEx*& pFrame, CTreeDocEx*& pDoc) {
    pDoc = new CTreeDocEx;
    CCreateContext ctx;
    ctx.m_pNewViewClass = pViewClass;
    ctx.m_pCurrentDoc = pDoc;
    pFrame = new CTreeFrameEx;
    if (!pFrame->Create(nullptr, pszTitle, WS_OVERLAPPEDWINDOW, RECT{0, 0, 800, 640}, nullptr, nullptr, 0, &ctx)) {
        std::fprintf(stderr, "cannot create the tree frame\n");
        return nullptr;
    }
    pFrame->InitialUpdateFrame(pDoc, TRUE);
    pFrame->SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE);
    auto* pView = dynamic_cast<View*>(pFrame->GetActiveView());
    if (!pView) {
        std::fprintf(stderr, "the frame has no view\n");
        return nullptr;
    }
    pView->SetScrollBarDialog(pFrame->GetScrollBarDialog());
    return pView;
}
