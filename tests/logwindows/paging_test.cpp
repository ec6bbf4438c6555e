// The page of the paged tree view against a real tree control: sequences of
// steps run at the top, in the middle and at the end of logs of a few, 1,000
// and 100,000 call lines, and of logs with one call line of very many
// members, with pages of 1, 5 and 20 rows. After every step the
// row arithmetic must match the log, the loaded items must be a gap-free run
// of top-level nodes around the visible page, and the caret must be where the
// step leaves it.
#include "TreeFixture.h"
#include "server/core/Except.h"
#include "server/settings/AppSettings.h"
#include <algorithm>
#include <map>
#include <sstream>
#include <tuple>

namespace {

enum class Op {
    LineUp, LineDown, PageUp, PageDown,     // external scroll bar commands
    BarLineDown,                            // the same through the scroll-bar dialog and the frame
    ThumbBy, ThumbTo,                       // drag: arg rows from the pushed position / arg per mille of the range
    Wheel,                                  // arg wheel delta
    Key,                                    // arg virtual key
    ClickButton,                            // the expand button of the caret's item
    Resize,                                 // arg rows more (or fewer) in the page
    Append,                                 // a new call line; arg 1 expanded
    Top, Bottom                             // SB_TOP, SB_BOTTOM
};

// Top and Bottom: the first or last row, unless the command had nothing to
// move (already at the top; the rest of the log fits on the page).
enum class Caret { Keep, Next, Prev, First, Last, OnPage, Expand, Collapse, Top, Bottom };

struct Step {
    Op op;
    int arg;
    Caret caret;
};

struct Sequence {
    const char* name;
    std::vector<Step> steps;
};

const Sequence kSequences[] = {
    {"lines", {{Op::LineDown, 0, Caret::Keep}, {Op::LineDown, 0, Caret::Keep}, {Op::LineUp, 0, Caret::Keep},
               {Op::LineUp, 0, Caret::Keep}, {Op::LineUp, 0, Caret::Keep}, {Op::BarLineDown, 0, Caret::Keep}}},
    {"pages", {{Op::PageDown, 0, Caret::Keep}, {Op::PageDown, 0, Caret::Keep}, {Op::PageUp, 0, Caret::Keep},
               {Op::PageDown, 0, Caret::Keep}, {Op::PageUp, 0, Caret::Keep}, {Op::PageUp, 0, Caret::Keep}}},
    {"thumb", {{Op::ThumbBy, 1, Caret::Keep}, {Op::ThumbBy, -2, Caret::Keep}, {Op::ThumbBy, 60, Caret::Keep},
               {Op::ThumbTo, 333, Caret::Keep}, {Op::ThumbTo, 0, Caret::Keep}, {Op::ThumbTo, 1000, Caret::Keep},
               {Op::ThumbBy, -45, Caret::Keep}}},
    {"wheel", {{Op::Wheel, -120, Caret::Keep}, {Op::Wheel, 240, Caret::Keep}, {Op::Wheel, -1200, Caret::Keep},
               {Op::Wheel, 100, Caret::Keep}, {Op::Wheel, 1200, Caret::Keep}}},
    {"keys", {{Op::Key, VK_DOWN, Caret::Next}, {Op::Key, VK_DOWN, Caret::Next}, {Op::Key, VK_UP, Caret::Prev},
              {Op::Key, VK_NEXT, Caret::OnPage}, {Op::Key, VK_PRIOR, Caret::OnPage}, {Op::Key, VK_END, Caret::Last},
              {Op::Key, VK_UP, Caret::Prev}, {Op::Key, VK_HOME, Caret::First}, {Op::Key, 'A', Caret::Keep},
              {Op::Key, VK_TAB, Caret::Keep}}},
    {"keys off the page", {{Op::ThumbTo, 500, Caret::Keep}, {Op::Key, VK_DOWN, Caret::Next},
                           {Op::ThumbTo, 0, Caret::Keep}, {Op::Key, VK_UP, Caret::Prev},
                           {Op::ThumbTo, 1000, Caret::Keep}, {Op::Key, VK_NEXT, Caret::OnPage},
                           {Op::ThumbTo, 0, Caret::Keep}, {Op::Key, VK_BACK, Caret::OnPage},
                           {Op::ThumbBy, 50, Caret::Keep}, {Op::Key, VK_RIGHT, Caret::Expand},
                           {Op::ThumbBy, -50, Caret::Keep}, {Op::Key, VK_LEFT, Caret::Collapse}}},
    {"expand and collapse", {{Op::Key, VK_RIGHT, Caret::Expand}, {Op::Key, VK_DOWN, Caret::Next},
                             {Op::Key, VK_RIGHT, Caret::Expand}, {Op::Key, VK_RIGHT, Caret::Expand},
                             {Op::Key, VK_LEFT, Caret::Collapse}, {Op::Key, VK_LEFT, Caret::Collapse},
                             {Op::ClickButton, 0, Caret::Keep}, {Op::ClickButton, 0, Caret::Keep}}},
    {"resize", {{Op::Resize, 3, Caret::Keep}, {Op::LineDown, 0, Caret::Keep}, {Op::Resize, -3, Caret::Keep},
                {Op::PageDown, 0, Caret::Keep}}},
    {"appended calls", {{Op::Append, 0, Caret::Keep}, {Op::Append, 1, Caret::Keep}, {Op::Bottom, 0, Caret::Bottom},
                        {Op::Append, 1, Caret::Keep}, {Op::LineDown, 0, Caret::Keep}, {Op::Top, 0, Caret::Top}}},
};

enum class Where { Top, Middle, End };
const char* WhereName(Where w) { return w == Where::Top ? "top" : w == Where::Middle ? "middle" : "end"; }

// The logs are built once for a suite: the pools keep them while its tests
// run. Other suites release the pools, so a suite that starts (again, with
// --gtest_repeat) forgets the logs of the last run.
std::map<std::tuple<int, int, int, Shape>, CTestLog>& SharedLogs() {
    static std::map<std::tuple<int, int, int, Shape>, CTestLog> logs;
    return logs;
}

CTestLog& SharedLog(int nCalls, int nWideAt = -1, int nWideMembers = 0, Shape shape = Shape::Pairs) {
    auto& logs = SharedLogs();
    const auto key = std::make_tuple(nCalls, nWideAt, nWideMembers, shape);
    auto it = logs.find(key);
    if (it == logs.end()) it = logs.emplace(key, MakeLog(nCalls, nWideAt, nWideMembers, shape)).first;
    return it->second;
}

class PagingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { SharedLogs().clear(); }
    void SetUp() override {
        g_exceptions.clear();
        CAppSettings::Get().WheelScrollLines = 3;
        m_h = std::make_unique<CViewHarness>();
        ASSERT_NE(nullptr, m_h->m_pView);
    }
    void TearDown() override {
        m_h.reset();
        EXPECT_TRUE(g_exceptions.empty()) << "a handler raised: " << std::string(g_exceptions.front().begin(), g_exceptions.front().end());
    }

    std::string Check(const CTestLog& log) const { return CheckPage(*m_h, log); }

    // Runs one step; fills the caret the step should leave.
    CLogNode* Run(CTestLog& log, const Step& s) {
        CTestTreeView* v = m_h->m_pView;
        CTreeCtrl& tc = m_h->Tree();
        const int view = v->GetViewIndex();
        CLogNode* caret = v->GetCaretNode();
        CLogNode* expect = caret;
        switch (s.caret) {
        case Caret::Keep: break;
        case Caret::Next: if (CLogNode* n = NextRow(log, caret, view)) expect = n; break;
        case Caret::Prev: if (CLogNode* p = PrevRow(log, caret, view)) expect = p; break;
        case Caret::First: expect = log.First(); break;
        case Caret::Last: expect = LastRowBelow(log.Last(), view); break;
        case Caret::Top: if (v->GetFirstRow() != 0) expect = log.First(); break;
        case Caret::Bottom:
            if (v->GetTotalRows() - v->GetFirstRow() > v->VisibleCount()) expect = LastRowBelow(log.Last(), view);
            break;
        case Caret::OnPage: expect = nullptr; break;
        case Caret::Expand:
            if (caret && Expanded(caret, view) && caret->m_pChildren) expect = caret->m_pChildren;
            break;
        case Caret::Collapse:
            if (caret && !(Expanded(caret, view) && caret->m_pChildren) && ParentOf(caret)) expect = ParentOf(caret);
            break;
        }
        const SCROLLINFO pushed = v->GetPushedScrollInfo();
        SCROLLINFO si = pushed;
        const int range = std::max(0, v->GetTotalRows() - v->VisibleCount());
        switch (s.op) {
        case Op::LineUp: v->OnScrollCommand(SB_LINEUP, &si); break;
        case Op::LineDown: v->OnScrollCommand(SB_LINEDOWN, &si); break;
        case Op::PageUp: v->OnScrollCommand(SB_PAGEUP, &si); break;
        case Op::PageDown: v->OnScrollCommand(SB_PAGEDOWN, &si); break;
        case Op::Top: v->OnScrollCommand(SB_TOP, &si); break;
        case Op::Bottom: v->OnScrollCommand(SB_BOTTOM, &si); break;
        case Op::BarLineDown: {
            CVertScrollBar* bar = m_h->m_pFrame->GetScrollBarDialog();
            bar->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), reinterpret_cast<LPARAM>(bar->m_wndScrollBar.m_hWnd));
            PumpMessages(20);
            break;
        }
        case Op::ThumbBy:
        case Op::ThumbTo: {
            const int target = s.op == Op::ThumbBy ? pushed.nPos + s.arg * std::max(1, v->VisibleCount())
                                                   : static_cast<int>(static_cast<long long>(range) * s.arg / 1000);
            si.nTrackPos = std::clamp(target, 0, range);
            m_nThumbTarget = si.nTrackPos;
            v->OnScrollCommand(SB_THUMBTRACK, &si);
            v->OnScrollCommand(SB_THUMBPOSITION, &si);
            v->OnScrollCommand(SB_ENDSCROLL, &si);
            break;
        }
        case Op::Wheel: {
            POINT pt{10, 10};
            v->ClientToScreen(&pt);
            v->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(static_cast<short>(s.arg))), MAKELPARAM(pt.x, pt.y));
            break;
        }
        case Op::Key: v->SendMessage(WM_KEYDOWN, s.arg, 1); break;
        case Op::ClickButton: {
            HTREEITEM h = tc.GetSelectedItem();
            while (h && !tc.GetChildItem(h)) h = tc.GetParentItem(h);
            POINT pt;
            if (h && m_h->ButtonPoint(h, &pt)) {
                v->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
                v->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
                expect = v->NodeOfItem(h);
            }
            break;
        }
        case Op::Resize: m_h->SetPageSize(v->VisibleCount() + s.arg); break;
        case Op::Append: {
            CLogNode* c = MakeCall(static_cast<int>(log.calls.size()));
            c->NodeSetExpanded(view, s.arg != 0);
            const bool bShowsEnd = v->LastRootTraceNode() == log.Last();
            log.Append(c);
            m_h->m_pDoc->m_pLastNode = c;
            ++m_h->m_pDoc->m_nNodeCount;
            v->SetTotalRows(v->GetTotalRows() + TopRows(c, view));
            if (bShowsEnd) v->KeepPagesBelow(tc.GetFirstVisibleItem(), 2);
            v->UpdateScrollBar();
            break;
        }
        }
        return expect;
    }

    // Expected first row of the simple moves; -1 when the step does not say.
    int ExpectedFirstRow(const Step& s, int before, int total, int page) const {
        const int max = std::max(0, total - page);
        const int pageStep = std::max(1, page - 1);
        switch (s.op) {
        case Op::LineUp: return std::clamp(before - 1, 0, max);
        case Op::LineDown: case Op::BarLineDown: return std::clamp(before + 1, 0, max);
        case Op::PageUp: return std::clamp(before - pageStep, 0, max);
        case Op::PageDown: return std::clamp(before + pageStep, 0, max);
        case Op::Wheel: return std::clamp(before - (s.arg / 120) * 3, 0, max);
        case Op::ThumbBy: case Op::ThumbTo: return m_nThumbTarget;  // a jump lands on its row
        case Op::Top: return 0;
        case Op::Bottom: return max;
        default: return -1;
        }
    }

    void RunAll(int nCalls, int nWideAt = -1, int nWideMembers = 0, Shape shape = Shape::Pairs) {
        for (int page : {1, 5, 20}) {
            for (Where where : {Where::Top, Where::Middle, Where::End}) {
                for (const Sequence& seq : kSequences) {
                    CTestLog& log = SharedLog(nCalls, nWideAt, nWideMembers, shape);
                    const size_t nBase = log.calls.size();
                    SetExpansionPattern(log, 0);
                    m_h->SetPageSize(page);
                    m_h->Load(log);
                    CTestTreeView* v = m_h->m_pView;
                    if (where == Where::Middle) {
                        SCROLLINFO si = v->GetPushedScrollInfo();
                        si.nTrackPos = std::max(0, v->GetTotalRows() - page) / 2;
                        v->OnScrollCommand(SB_THUMBTRACK, &si);
                        v->OnScrollCommand(SB_THUMBPOSITION, &si);
                        v->SetCaretNode(v->NodeOfItem(m_h->Tree().GetFirstVisibleItem()));
                        v->ReselectCaret();
                    } else if (where == Where::End) {
                        v->SendMessage(WM_KEYDOWN, VK_END, 1);
                    }
                    std::string context = std::string(seq.name) + " at the " + WhereName(where) + " of " +
                                          std::to_string(nCalls) + " calls, page " + std::to_string(page);
                    if (nWideAt >= 0)
                        context += ", call " + std::to_string(nWideAt) + " with " + std::to_string(nWideMembers) + " more members";
                    std::string fault = Check(log);
                    ASSERT_EQ("", fault) << context << ", before the first step";
                    int index = 0;
                    for (const Step& s : seq.steps) {
                        ++index;
                        const int before = v->GetFirstRow();
                        CLogNode* expect = Run(log, s);
                        fault = Check(log);
                        const int want = ExpectedFirstRow(s, before, v->GetTotalRows(), v->VisibleCount());
                        if (want >= 0 && v->GetFirstRow() != want)
                            fault += "first row " + std::to_string(v->GetFirstRow()) + ", want " + std::to_string(want) + "; ";
                        if (s.caret == Caret::OnPage) {
                            HTREEITEM hSel = m_h->Tree().GetSelectedItem();
                            RECT rc;
                            if (!hSel || !m_h->Tree().GetItemRect(hSel, &rc, FALSE) || v->NodeOfItem(hSel) != v->GetCaretNode())
                                fault += "the caret is not on the page; ";
                        } else if (v->GetCaretNode() != expect) {
                            fault += "the caret is not where the step leaves it; ";
                        }
                        ASSERT_EQ("", fault) << context << ", step " << index;
                    }
                    // Appended calls go again, so that every run sees the same log.
                    while (log.calls.size() > nBase) {
                        log.calls.pop_back();
                        log.calls.back()->m_pNext = nullptr;
                    }
                    ASSERT_TRUE(g_exceptions.empty()) << context;
                }
            }
        }
    }

    std::unique_ptr<CViewHarness> m_h;
    int m_nThumbTarget = 0;
};

TEST_F(PagingTest, AFewCallLines) { RunAll(3); }
TEST_F(PagingTest, AThousandCallLines) { RunAll(1000); }
TEST_F(PagingTest, AHundredThousandCallLines) { RunAll(100000); }
// One call line of many members in the middle of the log, expanded and
// collapsed, and as its last.
TEST_F(PagingTest, ACallLineOfVeryManyMembersInTheMiddle) { RunAll(40, 21, 1500); }
TEST_F(PagingTest, ACollapsedCallLineOfVeryManyMembers) { RunAll(40, 22, 1500); }
TEST_F(PagingTest, ACallLineOfVeryManyMembersAtTheEnd) { RunAll(10, 9, 1500); }

// A call line of few members but many rows, in the middle of the log and as
// its last: its rows load at every depth as those of many members do.
struct ShapeCase {
    const char* name;
    Shape shape;
    int nMore;
    int nCalls, nAt;
};
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

class PagingShapes : public PagingTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(PagingShapes, RowsBarAndCaretMatchTheLog) {
    const ShapeCase& c = GetParam();
    RunAll(c.nCalls, c.nAt, c.nMore, c.shape);
}

INSTANTIATE_TEST_SUITE_P(
    , PagingShapes,
    ::testing::Values(ShapeCase{"PairsOfArraysInTheMiddle", Shape::PairsOfArrays, 120, 40, 21},
                      ShapeCase{"PairsOfArraysAtTheEnd", Shape::PairsOfArrays, 120, 10, 9},
                      ShapeCase{"ArraysOfArraysInTheMiddle", Shape::ArraysOfArrays, 40, 40, 21},
                      ShapeCase{"AWideArrayInAMemberInTheMiddle", Shape::ArrayInMember, 3000, 40, 21},
                      ShapeCase{"AWideArrayInAMemberAtTheEnd", Shape::ArrayInMember, 3000, 10, 9}),
    [](const ::testing::TestParamInfo<ShapeCase>& i) { return std::string(i.param.name); });

// Members opened with Right and closed with Left one after another, as a
// user does at a break: 30 pairs from the last row up (an open member is
// closed and opened again, a closed one opened and closed). Every key leaves
// the page right; the items the control holds stay within twice those it
// held at the start; End then shows the rows, first row and bar it showed
// at the start. Call lines as the capture makes them at expansion depth 2
// (the line and its members open): a member holding a 30 x 30 x 30 cube;
// 1,200 members of 100 elements; a member of 30 closed arrays of 30, 32
// and 33 elements.
struct OpenCloseCase {
    const char* name;
    int nMembers;             // members of the call line, each an array of dims
    std::vector<int> dims;    // elements per level (LONGs at the last)
};
void PrintTo(const OpenCloseCase& c, std::ostream* os) { *os << c.name; }

CLogNode* AddElements(CLogNode* arr, const std::vector<int>& dims, size_t level) {
    for (int k = 0; k < dims[level]; ++k) {
        wchar_t name[16];
        swprintf(name, 16, L"[%d]", k);
        if (level + 1 < dims.size())
            AddElements(AddChild(arr, NewNode(name, KindBits(LOGK_ARRAY), L"VARIANT()", L"")), dims, level + 1);
        else
            AddChild(arr, NewNode(name, 0, L"LONG", L"5"));
    }
    return arr;
}

// 40 ordinary call lines, then the shaped one, open two levels deep.
CTestLog MakeOpenCloseLog(const OpenCloseCase& c) {
    CTestLog log = MakeLog(40);
    CLogNode* call = NewNode(L"shaped", KindBits(LOGK_CALL) | 1, L"", L"", 99);
    call->NodeSetExpanded(0, TRUE);
    for (int i = 0; i < c.nMembers; ++i) {
        wchar_t name[16];
        swprintf(name, 16, L"a%d", i);
        CLogNode* m = AddChild(call, NewNode(name, KindBits(LOGK_ARRAY), L"VARIANT()", L""));
        m->NodeSetExpanded(0, TRUE);
        AddElements(m, c.dims, 0);
    }
    log.Append(call);
    return log;
}

class OpenClose : public PagingTest, public ::testing::WithParamInterface<OpenCloseCase> {};

TEST_P(OpenClose, ItemsStayNearThePagesAndThePageStaysRight) {
    CTestLog log = MakeOpenCloseLog(GetParam());
    m_h->SetPageSize(20);
    m_h->Load(log);
    CTestTreeView* v = m_h->m_pView;
    CTreeCtrl& tc = m_h->Tree();
    auto key = [&](UINT vk, const char* what, int pair) {
        v->SendMessage(WM_KEYDOWN, vk, 1);
        const std::string fault = Check(log);
        EXPECT_EQ("", fault) << what << " of pair " << pair;
        return fault.empty();
    };
    auto page = [&] {
        std::vector<CLogNode*> rows;
        HTREEITEM h = tc.GetFirstVisibleItem();
        for (int i = 0; h && i < v->VisibleCount(); ++i, h = tc.GetNextVisibleItem(h)) rows.push_back(v->NodeOfItem(h));
        return rows;
    };
    ASSERT_TRUE(key(VK_END, "End", 0));
    const UINT nStart = tc.GetCount();
    const std::vector<CLogNode*> rowsStart = page();
    const int firstStart = v->GetFirstRow();
    const SCROLLINFO barStart = v->GetPushedScrollInfo();
    for (int i = 1; i <= 30; ++i) {
        HTREEITEM h = tc.GetSelectedItem();
        ASSERT_NE(nullptr, h) << "pair " << i;
        if (!tc.GetChildItem(h)) {
            ASSERT_TRUE(key(VK_LEFT, "Left to the member", i));
            h = tc.GetSelectedItem();
        }
        CLogNode* member = v->NodeOfItem(h);
        const bool bOpen = Expanded(member, 0);
        ASSERT_TRUE(key(bOpen ? VK_LEFT : VK_RIGHT, bOpen ? "Left" : "Right", i));
        EXPECT_NE(bOpen, Expanded(member, 0)) << "pair " << i;
        ASSERT_TRUE(key(bOpen ? VK_RIGHT : VK_LEFT, bOpen ? "Right" : "Left", i));
        EXPECT_EQ(bOpen, Expanded(member, 0)) << "pair " << i;
        EXPECT_EQ(member, v->GetCaretNode()) << "pair " << i;
        EXPECT_LE(tc.GetCount(), 2 * nStart) << "items after pair " << i << ", " << nStart << " at the start";
        ASSERT_TRUE(key(VK_UP, "Up", i));
    }
    ASSERT_TRUE(key(VK_END, "End", 31));
    EXPECT_LE(tc.GetCount(), 2 * nStart);
    EXPECT_EQ(rowsStart, page()) << "End shows the rows it showed at the start";
    EXPECT_EQ(firstStart, v->GetFirstRow());
    const SCROLLINFO& bar = v->GetPushedScrollInfo();
    EXPECT_EQ(barStart.nPos, bar.nPos);
    EXPECT_EQ(barStart.nMax, bar.nMax);
    EXPECT_EQ(barStart.nPage, bar.nPage);
    EXPECT_EQ(LastRowBelow(log.Last(), 0), v->NodeOfItem(tc.GetLastVisibleItem())) << "the log's last row is on the page";
}

INSTANTIATE_TEST_SUITE_P(
    , OpenClose,
    ::testing::Values(OpenCloseCase{"Cube30x30x30", 1, {30, 30, 30}}, OpenCloseCase{"Members1200x100", 1200, {100}},
                      OpenCloseCase{"ClosedArraysOf30", 1, {30, 30}}, OpenCloseCase{"ClosedArraysOf32", 1, {30, 32}},
                      OpenCloseCase{"ClosedArraysOf33", 1, {30, 33}}),
    [](const ::testing::TestParamInfo<OpenCloseCase>& i) { return std::string(i.param.name); });

// Left and Backspace from a pair whose call line lies above the page show
// the line on the window's first row, as the control shows an ordinary
// one: from a pair far inside a call line of very many members, and from
// the last pair of an ordinary call line.
TEST_F(PagingTest, LeftAndBackspaceShowTheCallLineOnTheFirstRow) {
    struct Case {
        const char* what;
        int nCall;      // the call line of the log (call 21 has 1,500 more members)
        int nFromEnd;   // the pair that has the caret: its place from the line's last member
        UINT vk;
    };
    const Case cases[] = {{"far inside a call line of very many members, Left", 21, 701, VK_LEFT},
                          {"far inside a call line of very many members, Backspace", 21, 701, VK_BACK},
                          {"the last pair of an ordinary call line, Left", 30, 0, VK_LEFT},
                          {"the last pair of an ordinary call line, Backspace", 30, 0, VK_BACK}};
    CTestLog& log = SharedLog(40, 21, 1500);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (CLogNode* p : log.calls) {
            CLogNode* obj = p->m_pChildren->m_pNext;
            p->NodeSetExpanded(0, TRUE);
            obj->NodeSetExpanded(0, TRUE);
            obj->m_pChildren->m_pNext->NodeSetExpanded(0, TRUE);
        }
        m_h->SetPageSize(5);
        m_h->Load(log);
        CTestTreeView* v = m_h->m_pView;
        CLogNode* line = log.calls[c.nCall];
        CLogNode* pair = line->m_pChildren;
        while (pair->m_pNext) pair = pair->m_pNext;
        for (int i = 0; i < c.nFromEnd; ++i) pair = pair->m_pBack;
        ASSERT_FALSE(pair->m_pChildren) << "a pair without members";
        // The pair on the page's last row, selected.
        SCROLLINFO si = v->GetPushedScrollInfo();
        si.nTrackPos = RowOf(log, pair, 0) - v->VisibleCount() + 1;
        v->OnScrollCommand(SB_THUMBTRACK, &si);
        v->OnScrollCommand(SB_THUMBPOSITION, &si);
        v->SetCaretNode(pair);
        v->ReselectCaret();
        ASSERT_EQ(pair, v->NodeOfItem(m_h->Tree().GetSelectedItem()));
        ASSERT_GT(RowOf(log, pair, 0) - RowOf(log, line, 0), v->VisibleCount()) << "the line is on the page";
        v->SendMessage(WM_KEYDOWN, c.vk, 1);
        EXPECT_EQ("", Check(log));
        EXPECT_EQ(line, v->GetCaretNode());
        EXPECT_EQ(line, v->NodeOfItem(m_h->Tree().GetSelectedItem()));
        EXPECT_EQ(line, v->NodeOfItem(m_h->Tree().GetFirstVisibleItem())) << "the line is not on the first row";
        EXPECT_EQ(RowOf(log, line, 0), v->GetFirstRow());
    }
}

}  // namespace
