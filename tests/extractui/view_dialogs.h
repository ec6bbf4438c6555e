// The find, extract and move dialogs of the log view and of a result view,
// opened by their commands: the real log window with two calls, a find in
// the log and one into result window 1, so that both views have something
// for their dialogs.
#pragma once
#include "dialog_host.h"

#include "logwindows/LogTreeDoc.h"
#include "logwindows/LogTreeThread.h"
#include "logwindows/LogTreeView.h"
#include "logwindows/TreeFrameEx.h"
#include "logwindows/TreeViewEx.h"
#include "resources/LogWindowRes.h"
#include "search/SearchCondition.h"
#include "search/dialogs/ExtractDialog.h"
#include "search/dialogs/FindDialog.h"
#include "search/dialogs/MoveFindDialog.h"

enum class Dlg { Find, Extract, Move };

inline UINT CommandOf(Dlg d) {
    return d == Dlg::Find ? ID_FIND_DIALOG : d == Dlg::Extract ? ID_EXTRACT_DIALOG : ID_MOVE_DIALOG;
}

// The dialog of that kind that the view holds (null: none).
inline CWnd* Held(CTreeViewEx* pView, Dlg d) {
    if (!pView) return nullptr;
    switch (d) {
    case Dlg::Find: return pView->GetFindDialog();
    case Dlg::Move: return pView->GetMoveDialog();
    case Dlg::Extract: {
        auto* pLog = dynamic_cast<CLogTreeView*>(pView);
        return pLog ? pLog->GetExtractDialog() : nullptr;
    }
    }
    return nullptr;
}

class ViewDialogTest : public DialogHostTest {
protected:
    void SetUp() override {
        DialogHostTest::SetUp();
        if (HasFatalFailure()) return;
        m_pCall = AddCall(L"v1.0", 1, {{L"a", L"1", {}}, {L"b", L"2", {}}});
        AddCall(L"v1.0", 1, {{L"a", L"1", {}}, {L"b", L"3", {}}});
        // a = 1 found in the log, and into result window 1.
        m_host->OnLog([&] {
            CSearchConditionSet src;
            src.m_options = SSO_LABEL | SSO_PATH | SSO_OWN_WINDOW;
            AddConditionOnA(src);
            ASSERT_EQ(2, m_host->LogDoc()->RunFind(&src));
        });
        m_toResult.m_options = SSO_PATH | SSO_MATCH_OBJECTS | (1u << SSO_VIEW_SHIFT);
        AddConditionOnA(m_toResult);
        m_host->OnLog([&] {
            m_host->Thread()->PostThreadMessage(UM_FIND_TO_RESULTVIEW, reinterpret_cast<WPARAM>(&m_toResult),
                                                reinterpret_cast<LPARAM>(m_host->LogDoc()->m_pFirstNode));
        });
        ASSERT_TRUE(PumpUntil([&] { return View(1) != nullptr; }));
    }

    void DetachSpies() override {
        // The log view went with its window.
        if (!m_bLogGone) DialogHostTest::DetachSpies();
    }

    void AddConditionOnA(CSearchConditionSet& set) {
        CSearchCondition* p = set.GetOrCreateCondition(Member(m_pCall, {L"a"}));
        p->SetComparison1(L"1", SOP_EQUAL, FALSE);
        p->m_flags |= SCF_ENABLED;
        p->SetColorIndex(2);
    }

    // The view of the log window (0) or of result window n; null when it is not open.
    CTreeViewEx* View(int n) {
        CTreeViewEx* p = nullptr;
        m_host->OnLog([&] {
            if (n == 0) {
                p = m_bLogGone ? nullptr : m_pView;
            } else if (m_host->Thread()->IsResultViewOpen(n)) {
                p = dynamic_cast<CTreeViewEx*>(m_host->Thread()->m_pResultFrame[n - 1]->GetActiveView());
            }
        });
        return p;
    }

    // The frame window of view n (null: not open).
    HWND FrameOf(int n) {
        CTreeViewEx* pView = View(n);
        HWND h = nullptr;
        if (pView) m_host->OnLog([&] { h = pView->GetParentFrame()->m_hWnd; });
        return h;
    }

    // The dialog's command sent to the frame of view n; the dialog the view then holds.
    CWnd* Open(Dlg d, int nView) {
        CTreeViewEx* pView = View(nView);
        if (!pView) return nullptr;
        CWnd* p = nullptr;
        m_host->OnLog([&] {
            ::SendMessageW(pView->GetParentFrame()->m_hWnd, WM_COMMAND, CommandOf(d), 0);
            p = Held(pView, d);
        });
        return p;
    }

    CLogNode* m_pCall = nullptr;
    CSearchConditionSet m_toResult;
    bool m_bLogGone = false;
};
