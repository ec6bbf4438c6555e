// The external scroll bar at the end of the log. A call line far wider than
// the window brings the control's horizontal bar while its row is loaded,
// and the bar takes a row off the page: the way to the end (End, Page Down,
// the thumb dragged to the bottom, the bar's Bottom) that loads such a row
// must leave the bar where the window's first row is, the last row of the
// log on the last line, and the bar able to come back up and go down again.
#include "ViewTest.h"
#include <string>

namespace {

constexpr int kSmall = 150;  // ordinary call lines before each wide one

std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

class EndBar : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        if (HasFatalFailure()) return;
        m_h->SetPageSize(30);
        m_nItem = Tree().GetItemHeight();
        ASSERT_GT(m_nItem, 0);
    }
    void TearDown() override {
        if (!g_exceptions.empty()) ADD_FAILURE() << "a handler raised: " << Narrow(g_exceptions.front());
        g_exceptions.clear();
        ViewTest::TearDown();
    }

    // kSmall call lines, a wide one, kSmall more, then a second wide one
    // followed by nAfter ordinary ones; every call line open (its members
    // shown) when bOpen.
    void MakeEndLog(int nAfter, bool bOpen) {
        log = MakeLog(2 * kSmall + 2 + nAfter);
        for (int i : {kSmall, 2 * kSmall + 1}) log.calls[i]->m_pEntry->m_name = std::wstring(1000, L'W').c_str();
        for (CLogNode* c : log.calls) c->NodeSetExpanded(0, bOpen);
    }

    // What the frame's scroll bar control holds.
    SCROLLINFO Bar() const {
        SCROLLINFO si{};
        si.cbSize = sizeof(si);
        si.fMask = SIF_ALL;
        ::GetScrollInfo(m_h->m_pFrame->GetScrollBarDialog()->m_wndScrollBar.m_hWnd, SB_CTL, &si);
        return si;
    }

    // The bar against the rows the window shows: its position is the row of
    // the first one, its page the rows shown, its range the log's; at the
    // end, the last row of the log is on the last line and the bar at the
    // end of its range.
    std::string CheckBar(bool bAtEnd) {
        std::string out;
        CTreeCtrl& tc = Tree();
        const SCROLLINFO si = Bar();
        const int total = TotalRowsOf(log, 0);
        const int page = v->VisibleCount();
        HTREEITEM hFirst = tc.GetFirstVisibleItem();
        if (!hFirst) return "nothing shown";
        const int first = RowOf(log, v->NodeOfItem(hFirst), 0);
        if (si.nPos != first)
            out += "the bar stands at " + std::to_string(si.nPos) + ", the first row shown is " + std::to_string(first) + "; ";
        if (si.nMax != total - 1) out += "the bar's range ends at " + std::to_string(si.nMax) + "; ";
        if (static_cast<int>(si.nPage) != page) out += "the bar's page is " + std::to_string(si.nPage) + " for " + std::to_string(page) + " rows; ";
        // The rows shown, in the log's order, down to the last line.
        HTREEITEM h = hFirst;
        CLogNode* n = v->NodeOfItem(hFirst);
        for (int i = 1; i < page && h; ++i) {
            h = v->NextRowItem(h);
            n = NextRow(log, n, 0);
            if (v->NodeOfItem(h) != n) {
                out += "line " + std::to_string(i) + " is not the log's row " + std::to_string(first + i) + "; ";
                break;
            }
        }
        if (bAtEnd) {
            if (first != total - page) out += "the last page starts at row " + std::to_string(first) + "; ";
            if (v->NodeOfItem(h) != LastRowBelow(log.Last(), 0)) out += "the last line is not the log's last row; ";
            if (si.nPos + static_cast<int>(si.nPage) - 1 != si.nMax) out += "the bar is not at its end; ";
        }
        out += CheckPage(*m_h, log);
        if (!out.empty())
            out += "(page " + std::to_string(page) + ", " + std::to_string(total) + " rows, horizontal bar " +
                   ((v->GetStyle() & WS_HSCROLL) ? "shown)" : "not shown)");
        return out;
    }

    // The thumb dragged to the bottom of the bar as the bar offers it.
    void DragToBottom() {
        SCROLLINFO si = Bar();
        si.nTrackPos = si.nMax - static_cast<int>(si.nPage) + 1;
        v->OnScrollCommand(SB_THUMBTRACK, &si);
        v->OnScrollCommand(SB_THUMBPOSITION, &si);
    }
    void Key(UINT k) {
        v->SendMessage(WM_KEYDOWN, k, 1);
        PumpMessages(1);
    }

    CTestLog log;
    int m_nItem = 0;
};

enum class Way { End, PageDown, Drag, Bottom };

const char* Name(Way w) {
    switch (w) {
    case Way::End: return "End";
    case Way::PageDown: return "Page Down";
    case Way::Drag: return "the thumb dragged to the bottom";
    case Way::Bottom: return "the bar's Bottom";
    }
    return "?";
}

TEST_F(EndBar, TheWayToTheEndThatLoadsAWideRowLeavesTheBarOnTheFirstRowShown) {
    const int v0 = v->VisibleCount();
    // The wide call line the last one, on the last page, and above it in
    // the rows kept around the last page.
    int nCases = 0;
    for (const bool bOpen : {false, true}) {
        for (const int nAfter : {0, 1, 2, v0 / 2, v0 - 2, v0, v0 + 2, 2 * v0 - 2, 2 * v0}) {
            MakeEndLog(bOpen ? nAfter / 4 : nAfter, bOpen);
            for (const Way way : {Way::End, Way::PageDown, Way::Drag, Way::Bottom}) {
                SCOPED_TRACE(std::string(Name(way)) + ", the wide call line " + std::to_string(nAfter) +
                             " call lines from the end, call lines " + (bOpen ? "open" : "closed"));
                m_h->Load(log);
                ASSERT_EQ("", CheckBar(false)) << "the top of the log";
                // A row of the first page as the caret, as a click leaves it.
                v->SetCaretNode(log.calls[3]);
                v->ReselectCaret();
                Key(VK_HOME);
                ASSERT_EQ("", CheckBar(false)) << "Home";
                ASSERT_EQ(0, Bar().nPos);
                ASSERT_FALSE(v->GetStyle() & WS_HSCROLL) << "no wide row is loaded at the top";
                switch (way) {
                case Way::End: Key(VK_END); break;
                case Way::PageDown:
                    for (int i = 0; i < 200 && v->GetFirstRow() + v->VisibleCount() < v->GetTotalRows(); ++i) {
                        Key(VK_NEXT);
                        if (HasFailure()) break;
                    }
                    // The caret on the last page goes to the last row.
                    for (int i = 0; i < 3; ++i) Key(VK_NEXT);
                    break;
                case Way::Drag: DragToBottom(); break;
                case Way::Bottom: v->OnScrollCommand(SB_BOTTOM, nullptr); break;
                }
                EXPECT_EQ("", CheckBar(true)) << "at the end";
                // The bar's down arrow and the wheel leave it at the end.
                SCROLLINFO si = Bar();
                v->OnScrollCommand(SB_LINEDOWN, &si);
                EXPECT_EQ("", CheckBar(true)) << "the down arrow at the end";
                v->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0);
                EXPECT_EQ("", CheckBar(true)) << "the wheel at the end";
                // Up a row and down again by the bar.
                si = Bar();
                v->OnScrollCommand(SB_LINEUP, &si);
                EXPECT_EQ("", CheckBar(false)) << "the up arrow from the end";
                si = Bar();
                v->OnScrollCommand(SB_LINEDOWN, &si);
                EXPECT_EQ("", CheckBar(true)) << "the down arrow back to the end";
                // Home again: the top of the log.
                Key(VK_HOME);
                EXPECT_EQ("", CheckBar(false)) << "Home from the end";
                EXPECT_EQ(0, Bar().nPos);
                ++nCases;
                if (HasFailure()) return;
            }
        }
    }
    EXPECT_GT(nCases, 0);
}

}  // namespace
