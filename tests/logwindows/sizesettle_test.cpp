// A size change of the paged view settles. A call line far wider than the
// window brings the control's horizontal bar while it is loaded, and the bar
// takes about a row off the client area: were the rows kept counted from
// the client area with the bar, a wide row at the edge of the kept pages
// would be loaded at one height, deleted at the other, and so on for ever.
// Here that row lies on either side of the edge, above and below the page,
// for client heights around the bar's height; each resize must end after a
// few size changes, with the page right.
#include "TreeFixture.h"
#include <algorithm>
#include <climits>
#include <string>
#include <vector>

namespace {

constexpr int kCalls = 240;
// Size changes that one resize may bring: the frame's, and the bar's that
// the rows it loads or deletes bring (each at most once).
constexpr int kSizeBound = 6;

std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

// The node on a row of the display order.
CLogNode* NodeOnRow(const CTestLog& log, int row) {
    CLogNode* n = log.First();
    for (int i = 0; n && i < row; ++i) n = NextRow(log, n, 0);
    return n;
}

class SizeSettle : public ::testing::Test {
protected:
    void SetUp() override {
        g_exceptions.clear();
        m_h = std::make_unique<CViewHarness>();
        ASSERT_NE(nullptr, m_h->m_pView);
        v = m_h->m_pView;
        // Collapsed call lines of one row each.
        log = MakeLog(kCalls);
        m_nItem = m_h->Tree().GetItemHeight();
        m_nBar = ::GetSystemMetrics(SM_CYHSCROLL);
        ASSERT_GT(m_nItem, 0);
        ASSERT_GT(m_nBar, 0);
    }
    void TearDown() override {
        m_h.reset();
        EXPECT_TRUE(g_exceptions.empty()) << "a handler raised: "
                                          << (g_exceptions.empty() ? std::string() : Narrow(g_exceptions.front()));
    }

    // Makes call nWide the wide one (a label of many characters), the others
    // ordinary.
    void MakeWide(int nWide) {
        for (int i = 0; i < kCalls; ++i) {
            wchar_t label[32];
            swprintf(label, 32, L"call %d", i);
            log.calls[i]->m_pEntry->m_name = label;
        }
        log.calls[nWide]->m_pEntry->m_name = std::wstring(1000, L'W').c_str();
    }

    // Resizes the frame so that the view's client height without its
    // horizontal bar is cy; the size changes counted from here.
    void SetHeight(int cy) {
        RECT frame;
        m_h->m_pFrame->GetWindowRect(&frame);
        const int delta = cy - HeightWithoutBar(v->m_hWnd);
        v->m_nSizes = 0;
        v->m_nBarFlips = 0;
        m_h->m_pFrame->MoveWindow(frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top + delta,
                                  TRUE);
        PumpMessages(1);
    }

    // The log loaded and row nRow put on the first line.
    void ShowRow(int nRow) {
        m_h->Load(log);
        SCROLLINFO si = v->GetPushedScrollInfo();
        si.nTrackPos = nRow;
        v->OnScrollCommand(SB_THUMBTRACK, &si);
        v->OnScrollCommand(SB_THUMBPOSITION, &si);
        PumpMessages(1);
    }

    // What the window shows after a resize, against the log: the size
    // changes ended, the page starts at row nRow (at the end of the log,
    // where the control stops: a row from nLow on), its rows are the log's,
    // the scroll bar and the page bounds are right.
    std::string Check(int nRow, int nLow = INT_MAX) {
        std::string out;
        if (v->m_nSizes > kSizeBound) out += "the size changes did not settle (" + std::to_string(v->m_nSizes) + "); ";
        if (v->m_nBarFlips > 2) out += "the horizontal bar came and went " + std::to_string(v->m_nBarFlips) + " times; ";
        CTreeCtrl& tc = m_h->Tree();
        const int page = v->VisibleCount();
        RECT rc{};
        v->GetClientRect(&rc);
        if (page != (rc.bottom - rc.top) / m_nItem) out += "the visible count is not the client area's; ";
        HTREEITEM h = tc.GetFirstVisibleItem();
        int nFirst = nRow;
        if (nLow <= nRow) {
            nFirst = RowOf(log, v->NodeOfItem(h), 0);
            if (nFirst < nLow || nFirst > nRow) out += "the page starts at row " + std::to_string(nFirst) + "; ";
        }
        if (v->NodeOfItem(h) != NodeOnRow(log, nFirst))
            out += "the first visible item is not row " + std::to_string(nFirst) + "; ";
        if (v->GetFirstRow() != nFirst) out += "first row " + std::to_string(v->GetFirstRow()) + "; ";
        // Every row of the page shown, down to its last one.
        for (int i = 0; i < std::min(page, kCalls - nFirst); ++i, h = v->NextRowItem(h)) {
            if (v->NodeOfItem(h) != NodeOnRow(log, nFirst + i)) {
                out += "row " + std::to_string(i) + " of the page is not the log's; ";
                break;
            }
        }
        out += CheckPage(*m_h, log);
        if (!out.empty())
            out += "(page " + std::to_string(page) + ", client height " + std::to_string(rc.bottom - rc.top) +
                   (v->GetStyle() & WS_HSCROLL ? " with" : " without") + " the horizontal bar, " +
                   std::to_string(v->m_nSizes) + " size changes)";
        return out;
    }

    std::unique_ptr<CViewHarness> m_h;
    CTestTreeView* v = nullptr;
    CTestLog log;
    int m_nItem = 0;
    int m_nBar = 0;
};

// The heights: rows of the page, and the remainder of the client height
// around the bar's height (the bar takes one row or two; the remainder
// just below, at and above it).
std::vector<int> Remainders(int nItem, int nBar) {
    std::vector<int> r;
    for (int x : {0, 1, nBar % nItem - 1, nBar % nItem, nBar % nItem + 1, nItem - 1})
        if (x >= 0 && x < nItem && std::find(r.begin(), r.end(), x) == r.end()) r.push_back(x);
    return r;
}

TEST_F(SizeSettle, AWideRowAtTheEdgeOfTheKeptPagesSettlesEveryResize) {
    const int nRow = 100;  // the first row of the page
    const int nRows = 7;
    int nCases = 0;
    for (const int r : Remainders(m_nItem, m_nBar)) {
        const int cy = nRows * m_nItem + r;
        const int vFree = nRows;                                   // without the bar
        const int vBar = std::max(1, (cy - m_nBar) / m_nItem);     // with it
        // The wide row where the bounds of either count end: above the
        // page (a page and a row above its first row) and below it (two
        // pages and a row below).
        std::vector<int> wide;
        for (int d = vBar; d <= vFree + 2; ++d) wide.push_back(nRow - d);
        for (int d = 2 * vBar; d <= 2 * vFree + 3; ++d) wide.push_back(nRow + d);
        for (const int w : wide) {
            // Into the height from a smaller page (the wide row not
            // loaded) and from a larger one (loaded, its bar shown).
            for (const int from : {cy - 3 * m_nItem, cy + 3 * m_nItem}) {
                SCOPED_TRACE("client height " + std::to_string(cy) + " from " + std::to_string(from) +
                             ", wide row " + std::to_string(w) + ", page at row " + std::to_string(nRow));
                MakeWide(w);
                v->m_nSizeCap = 50;
                SetHeight(from);
                ShowRow(nRow);
                SetHeight(cy);
                EXPECT_EQ("", Check(nRow));
                // And back.
                SetHeight(from);
                EXPECT_EQ("", Check(nRow));
                ++nCases;
                if (HasFailure()) return;
            }
        }
    }
    EXPECT_GT(nCases, 0);
}

// At the end of the log the control may stop short of the first visible
// item when the page grows (or the bar goes): the page then starts higher
// up, its rows counted, and the size changes settle all the same.
TEST_F(SizeSettle, AtTheEndOfTheLogThePageStartsWhereTheControlStopsAndSettles) {
    for (const int r : Remainders(m_nItem, m_nBar)) {
        const int cy = 8 * m_nItem + r;
        for (int d = 7; d <= 11; ++d) {
            SCOPED_TRACE("client height " + std::to_string(cy) + ", wide row " + std::to_string(d) +
                         " rows above the last page");
            const int vBar = std::max(1, (cy - m_nBar) / m_nItem);
            MakeWide(kCalls - vBar - d);
            v->m_nSizeCap = 50;
            SetHeight(cy - 2 * m_nItem);
            ShowRow(kCalls - 1);
            const int nBefore = v->GetFirstRow();
            SetHeight(cy);
            EXPECT_EQ("", Check(nBefore, kCalls - cy / m_nItem));
            EXPECT_EQ(log.Last(), v->NodeOfItem(m_h->Tree().GetLastVisibleItem()));
            if (HasFailure()) return;
        }
    }
}

// The view keeps the page bound count from one change of the window to the
// next: a size change, the horizontal bar coming and going and the tree's
// font (its rows' height) each give the count of the window as it is then.
TEST_F(SizeSettle, ThePageBoundsFollowTheSizeTheBarAndTheFont) {
    MakeWide(60);
    SetHeight(12 * m_nItem + m_nItem / 2);
    ShowRow(0);
    auto expected = [&] {
        const int nItem = m_h->Tree().GetItemHeight();
        return std::max(v->VisibleCount(), HeightWithoutBar(v->m_hWnd) / nItem);
    };
    auto step = [&](const std::string& what) {
        SCOPED_TRACE(what);
        EXPECT_EQ(expected(), v->PageBoundCount());
        // A page down and back: the rows kept around it count with it.
        SCROLLINFO si = v->GetPushedScrollInfo();
        v->OnScrollCommand(SB_PAGEDOWN, &si);
        EXPECT_EQ("", CheckPage(*m_h, log));
        si = v->GetPushedScrollInfo();
        v->OnScrollCommand(SB_PAGEUP, &si);
        EXPECT_EQ("", CheckPage(*m_h, log));
    };
    step("loaded");
    SetHeight(20 * m_nItem + 3);
    step("taller");
    // The wide row on the page: its bar shown.
    ShowRow(55);
    ASSERT_TRUE(v->GetStyle() & WS_HSCROLL);
    step("the horizontal bar shown");
    ShowRow(200);
    ASSERT_FALSE(v->GetStyle() & WS_HSCROLL);
    step("the horizontal bar gone");
    for (const LONG height : {-24L, -9L}) {
        LOGFONTW lf{};
        lf.lfHeight = height;
        lf.lfWeight = FW_NORMAL;
        wcscpy(lf.lfFaceName, L"Tahoma");
        const UINT before = m_h->Tree().GetItemHeight();
        v->SetTreeFont(&lf);
        PumpMessages(1);
        ASSERT_NE(before, m_h->Tree().GetItemHeight()) << "the font changed the rows' height";
        step("font of height " + std::to_string(height));
    }
    SetHeight(9 * m_nItem);
    step("smaller, in the small font");
}

}  // namespace
