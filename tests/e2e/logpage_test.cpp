// What the log window shows while a script traces into Zavetra.exe, read
// from its tree control and its external scroll bar as the user sees them:
// after a run of calls and at a break a full page that ends with the log's
// last row, every call shown in order after the user has paged up and more
// calls came, End showing the true end, and one vertical scroll bar.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "LogWindow.h"
#include "StartZavetra.h"

namespace {

bool Contains(const std::wstring& s, const std::wstring& part) { return s.find(part) != std::wstring::npos; }

// Calls "call #<from>" to "call #<to>", each with one member i = <n> (the
// default expansion shows it: two rows a call).
std::string TrCalls(int from, int to) {
    return "For i = " + std::to_string(from) + " To " + std::to_string(to) +
           "\n  z.Tr \"call #\" & Right(\"00\" & i, 3), Array(\"i\", i)\nNext\n";
}

// A client that begins at once (first line), then runs body; its errors are
// echoed.
std::string Script(const std::string& body) {
    return std::string(kVbsBegins) +
           "On Error Resume Next\n"
           "Set z = CreateObject(\"Zavetra.Connect\")\n"
           "If Err.Number <> 0 Then WScript.Echo \"create=\" & Hex(Err.Number) : WScript.Quit 1\n" +
           body + "If Err.Number <> 0 Then WScript.Echo \"err=\" & Hex(Err.Number)\nWScript.Echo \"end\"\n";
}

// A held call "call #<n> held": its last row is "held = last row".
std::string HeldCall(int n) {
    return "z.Br \"call #" + std::to_string(n) + " held\", Array(\"held\", \"last row\")\n";
}

// The number of a call line "call #<n>", or -1 for another label.
int CallNumber(const std::wstring& label) {
    size_t p = label.find(L"call #");
    return p == std::wstring::npos ? -1 : _wtoi(label.c_str() + p + 6);
}

// Every call line "call #001" to "call #<n>", once and in order.
void ExpectCallsInOrder(const std::vector<std::wstring>& lines, int n) {
    std::vector<int> seen;
    for (const std::wstring& s : lines) seen.push_back(CallNumber(s));
    std::vector<int> want(n);
    for (int i = 0; i < n; ++i) want[i] = i + 1;
    EXPECT_EQ(want, seen) << "the call lines of the log, paged through";
}

// The loaded root items are a run of the log without gaps; with last, it
// ends with that call (the page is at the end).
void ExpectLoadedRun(const std::vector<std::wstring>& roots, int last = -1) {
    std::vector<int> seen;
    for (const std::wstring& s : roots) seen.push_back(CallNumber(s));
    ASSERT_FALSE(seen.empty()) << "no item loaded";
    std::vector<int> want;
    for (int i = seen.front(); i <= (last < 0 ? seen.back() : last); ++i) want.push_back(i);
    EXPECT_EQ(want, seen) << "the loaded call lines are not a run of the log"
                          << (last < 0 ? "" : " up to the last call");
}

// The window shows a full page whose last row is the log's last row, with
// that text, at the window's bottom; the external bar stands for the log's
// rows and its thumb is at the end.
void ExpectFullPageEndingWith(const ShownPage& page, const std::wstring& lastRow, int nRows) {
    SCOPED_TRACE(Describe(page));
    EXPECT_TRUE(page.Full()) << "the rows do not fill the window: " << page.rows.size() << " of "
                             << page.visibleCount;
    EXPECT_TRUE(page.EndsWithLastRow()) << "the window's last row is not the log's last row";
    ASSERT_FALSE(page.labels.empty());
    EXPECT_TRUE(Contains(page.labels.back(), lastRow)) << "last row shown: " << Narrow(page.labels.back());
    EXPECT_TRUE(page.LastRowAtBottom()) << "the last row is not at the window's bottom";
    EXPECT_EQ(nRows - 1, page.bar.nMax) << "the external bar's range is not the log's rows";
    EXPECT_TRUE(page.BarAtEnd()) << "the external bar's position + page is not its maximum + 1";
}

class LogPage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartZavetra(zv));
        // A page of some twenty rows.
        SetWindowPos(zv.LogFrame(), HWND_TOP, 0, 0, 600, 500, SWP_NOACTIVATE);
    }
    void TearDown() override {
        client.Kill();
        if (zv.Running()) {
            EXPECT_EQ(0u, zv.Quit());
        }
    }
    // Starts the client and waits until the held call's line is loaded.
    void RunToTheBreak(const std::string& after) {
        ASSERT_TRUE(client.Start(L"page.vbs", Script(TrCalls(1, 100) + HeldCall(101) + after)));
        ASSERT_NE(nullptr, zv.WaitForLine(L"call #101 held", 120000));
    }
    void LetTheClientEnd() {
        zv.Command(kCmdRestart);
        EXPECT_EQ(0u, client.Wait(120000));
        EXPECT_EQ(std::wstring(kBeganLine) + L"end\r\n", client.Output());
        ASSERT_TRUE(zv.WaitForNoClients());
    }

    CZavetra zv;
    CScriptClient client;
};

TEST_F(LogPage, ABreakAndTheClientsEndShowAFullPageEndingWithTheHeldCall) {
    ASSERT_NO_FATAL_FAILURE(RunToTheBreak(""));
    {
        SCOPED_TRACE("at the break after 100 calls");
        ExpectFullPageEndingWith(zv.Page(), L"held = last row", 2 * 101);
    }
    ASSERT_NO_FATAL_FAILURE(LetTheClientEnd());
    {
        SCOPED_TRACE("after the client ended");
        ExpectFullPageEndingWith(zv.Page(), L"held = last row", 2 * 101);
    }
}

TEST_F(LogPage, ARunOfCallsShowsAFullPageEndingWithTheLastCall) {
    ASSERT_TRUE(client.Start(L"run.vbs", Script(TrCalls(1, 100))));
    EXPECT_EQ(0u, client.Wait(120000));
    EXPECT_EQ(std::wstring(kBeganLine) + L"end\r\n", client.Output());
    ASSERT_TRUE(zv.WaitForNoClients());
    ExpectFullPageEndingWith(zv.Page(), L"i = 100", 2 * 100);
}

// Page Up three times moves the view off the end; the calls that come then
// must join the loaded items without a gap, and at the next break End shows
// the true end; paging through shows every call.
struct PagedUpCase {
    const char* name;
    bool atABreak;   // paged up while a call is held, else in an idle log before a new client
    int nAfter;      // calls after it, before the next break
};

void PrintTo(const PagedUpCase& c, std::ostream* os) { *os << c.name; }

class LogPagePagedUp : public LogPage, public ::testing::WithParamInterface<PagedUpCase> {};

TEST_P(LogPagePagedUp, EveryCallIsShownInOrderAndEndShowsTheTrueEnd) {
    const int last = 102 + GetParam().nAfter;   // the next held call
    const std::string after = TrCalls(102, last - 1) + HeldCall(last);
    if (GetParam().atABreak) {
        ASSERT_NO_FATAL_FAILURE(RunToTheBreak(after));
        zv.Page();
        zv.Key(VK_PRIOR, 3);
        zv.Command(kCmdRestart);
    } else {
        ASSERT_NO_FATAL_FAILURE(RunToTheBreak(""));
        ASSERT_NO_FATAL_FAILURE(LetTheClientEnd());
        zv.Page();
        zv.Key(VK_PRIOR, 3);
        ASSERT_TRUE(client.Start(L"second.vbs", Script(after)));
    }
    ASSERT_NE(nullptr, zv.WaitForLine(L"call #" + std::to_wstring(last) + L" held", 120000));
    zv.Page();
    {
        SCOPED_TRACE("at the next break");
        ExpectLoadedRun(zv.Tree().RootLabels());
    }
    zv.Key(VK_END);
    {
        SCOPED_TRACE("after End");
        ExpectFullPageEndingWith(zv.Page(), L"held = last row", 2 * last);
        ExpectLoadedRun(zv.Tree().RootLabels(), last);
    }
    ASSERT_NO_FATAL_FAILURE(LetTheClientEnd());
    ExpectCallsInOrder(zv.AllCallLines(), last);
}

INSTANTIATE_TEST_SUITE_P(, LogPagePagedUp,
                         ::testing::Values(PagedUpCase{"AtABreakThenOneCall", true, 1},
                                           PagedUpCase{"AtABreakThenTwentyCalls", true, 20},
                                           PagedUpCase{"InAnIdleLogThenOneCall", false, 1}),
                         [](const ::testing::TestParamInfo<PagedUpCase>& i) { return std::string(i.param.name); });

// A held call of 20,000 pairs: the window shows a full page that ends with
// its last pair, paged up inside it a full page, and the calls after it
// with End, a run of call lines; the tree control holds only the pages
// around the visible one.
TEST_F(LogPage, AHeldCallOfManyMembersLoadsOnlyThePagesAroundTheVisibleOne) {
    const std::string wide =
        "Dim names(39999)\nFor i = 0 To 19999\n  names(2 * i) = \"p\" & i\n  names(2 * i + 1) = i\nNext\n"
        "pairs = names\nz.Br \"call #11 held\", (pairs)\n";
    ASSERT_TRUE(client.Start(L"wide.vbs", Script(TrCalls(1, 10) + wide + TrCalls(12, 20) + HeldCall(21))));
    ASSERT_NE(nullptr, zv.WaitForLine(L"call #11 held", 120000));
    const int nWideRows = 2 * 10 + 1 + 20000;
    const UINT nBound = 2000;  // items in the control: a few pages, not the call's 20,000 rows
    {
        SCOPED_TRACE("at the break of the wide call");
        ExpectFullPageEndingWith(zv.Page(), L"p19999 = 19999", nWideRows);
        EXPECT_LT(zv.Tree().Count(), nBound);
    }
    zv.Key(VK_PRIOR, 3);
    {
        SCOPED_TRACE("paged up inside it");
        const ShownPage page = zv.Page();
        EXPECT_TRUE(page.Full()) << Describe(page);
        EXPECT_EQ(nWideRows - 1, page.bar.nMax);
        EXPECT_LT(zv.Tree().Count(), nBound);
    }
    zv.Command(kCmdRestart);
    ASSERT_NE(nullptr, zv.WaitForLine(L"call #21 held", 120000));
    zv.Key(VK_END);
    {
        SCOPED_TRACE("at the next break, after End");
        ExpectFullPageEndingWith(zv.Page(), L"held = last row", nWideRows + 2 * 9 + 2);
        ExpectLoadedRun(zv.Tree().RootLabels(), 21);
        EXPECT_LT(zv.Tree().Count(), nBound);
    }
    ASSERT_NO_FATAL_FAILURE(LetTheClientEnd());
}

// At a break the user opens members with Right and closes them with Left,
// one after another: 30 pairs from the held call's last row up, over a
// member holding a 30 x 30 x 30 cube (the default expansion opens it and
// leaves its 30 arrays closed), from VBScript (arrays) and from JScript (an
// array object of array objects, 30 x 30 x 3: its capture reads every
// element through the object's dispatch interface, and the pairs need the
// 30 closed arrays of 30 alone). The tree control holds at most twice the
// items it held at the break, each pair leaves its member as it was, and
// End shows the page and the bar it showed at the break.
struct CubeClient {
    const char* name;
    const wchar_t* file;
    std::string script;   // ten calls, then the held call "call #11 held" with the cube
};
void PrintTo(const CubeClient& c, std::ostream* os) { *os << c.name; }

class LogPageOpenClose : public LogPage, public ::testing::WithParamInterface<CubeClient> {};

TEST_P(LogPageOpenClose, MembersOpenedAndClosedAtABreakLetGoOfTheirItems) {
    ASSERT_TRUE(client.Start(GetParam().file, GetParam().script));
    ASSERT_NE(nullptr, zv.WaitForLine(L"call #11 held", 120000));
    const ShownPage start = zv.Page();
    {
        SCOPED_TRACE("at the break");
        ExpectFullPageEndingWith(start, L"[ 29 ]", start.bar.nMax + 1);
        EXPECT_GE(start.bar.nMax + 1, 2 * 10 + 1 + 1 + 30) << "the calls, the held call's line, cube and its arrays";
    }
    CRemoteTree& t = zv.Tree();
    const UINT nStart = t.Count();
    auto selected = [&] { return TreeView_GetSelection(t.Window()); };
    int nOpened = 0;
    for (int i = 1; i <= 30; ++i) {
        HTREEITEM h = selected();
        ASSERT_NE(nullptr, h) << "pair " << i;
        if (!t.Child(h)) {
            zv.Key(VK_LEFT);
            h = selected();
        }
        const std::wstring label = t.Text(h);
        const bool bOpen = t.Expanded(h);
        zv.Key(bOpen ? VK_LEFT : VK_RIGHT);
        EXPECT_NE(bOpen, t.Expanded(selected())) << "pair " << i;
        nOpened += bOpen ? 0 : 1;
        zv.Key(bOpen ? VK_RIGHT : VK_LEFT);
        EXPECT_EQ(label, t.Text(selected())) << "pair " << i;
        EXPECT_EQ(bOpen, t.Expanded(selected())) << "pair " << i;
        EXPECT_LE(t.Count(), 2 * nStart) << "items after pair " << i << ", " << nStart << " at the break";
        zv.Key(VK_UP);
    }
    EXPECT_GE(nOpened, 29) << "closed arrays opened and closed";
    zv.Key(VK_END);
    const ShownPage end = zv.Page();
    {
        SCOPED_TRACE("after the pairs and End");
        ExpectFullPageEndingWith(end, L"[ 29 ]", start.bar.nMax + 1);
        EXPECT_EQ(start.labels, end.labels);
        EXPECT_EQ(start.bar.nPos, end.bar.nPos);
        EXPECT_LE(t.Count(), 2 * nStart);
    }
    ASSERT_NO_FATAL_FAILURE(LetTheClientEnd());
}

INSTANTIATE_TEST_SUITE_P(
    , LogPageOpenClose,
    ::testing::Values(
        CubeClient{"VBScript", L"cube.vbs",
                   Script(TrCalls(1, 10) + kVbsCube + "z.Br \"call #11 held\", Array(\"cube\", c)\n")},
        CubeClient{"JScript", L"cube.js",
                   std::string("WScript.Echo(\"began\");\n"
                               "var z = new ActiveXObject(\"Zavetra.Connect\");\n"
                               "try {\n"
                               "  for (var i = 1; i <= 10; i++) z.Tr(\"call #\" + (\"00\" + i).slice(-3), i);\n" +
                               JsCube(3) +
                               "  z.Br(\"call #11 held\", c);\n"
                               "  WScript.Echo(\"end\");\n"
                               "} catch (e) { WScript.Echo(\"err=\" + (e.number >>> 0).toString(16)); }\n")}),
    [](const ::testing::TestParamInfo<CubeClient>& i) { return std::string(i.param.name); });

// With an expansion deeper than the capture (TreeViewExpand 7, NestLevel
// 4), a held call's array nested below the capture depth is loaded by
// itself at the break, and its two elements open: the window shows a full
// page that ends with the held call's last row, the bar counts them and is
// at its end, and Home then End show the same end again.
TEST(LogPageDeep, MembersThatLoadByThemselvesAtABreakAreCounted) {
    const std::wstring settings = L"Software\\Brisquane\\Zavetra\\Settings";
    // Back to the default for the tests that follow (the program writes the
    // value again when it ends).
    struct Cleanup {
        std::wstring key;
        ~Cleanup() { RegDeleteKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"TreeViewExpand"); }
    } cleanup{settings};
    HKEY hk;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, settings.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                             nullptr, &hk, nullptr));
    const DWORD expand = 7;
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(hk, L"TreeViewExpand", 0, REG_DWORD,
                                            reinterpret_cast<const BYTE*>(&expand), sizeof(expand)));
    RegCloseKey(hk);
    CZavetra zv;
    ASSERT_NO_FATAL_FAILURE(StartZavetra(zv));
    SetWindowPos(zv.LogFrame(), HWND_TOP, 0, 0, 600, 500, SWP_NOACTIVATE);
    CScriptClient client;
    // deep holds arrays six levels down; the sixth, of two elements, is below the capture depth.
    const std::string held =
        "z.Br \"call #41 held\", Array(\"deep\", Array(Array(Array(Array(Array(Array(\"x\", \"y\")))))), "
        "\"held\", \"last row\")\n";
    ASSERT_TRUE(client.Start(L"deep.vbs", Script(TrCalls(1, 40) + held)));
    ASSERT_NE(nullptr, zv.WaitForLine(L"call #41 held", 120000));
    // 40 calls of two rows; the held call's line, deep and the five arrays
    // below it, the two elements loaded at the break, and held.
    const int nRows = 2 * 40 + 1 + 6 + 2 + 1;
    {
        SCOPED_TRACE("at the break, the members loaded");
        const ShownPage page = zv.Page();
        ExpectFullPageEndingWith(page, L"held = last row", nRows);
        bool bLoaded = false;
        for (const std::wstring& s : page.labels) bLoaded = bLoaded || Contains(s, L"= y");
        EXPECT_TRUE(bLoaded) << "the loaded elements are not on the page";
    }
    zv.Key(VK_HOME);
    zv.Key(VK_END);
    {
        SCOPED_TRACE("after Home and End");
        ExpectFullPageEndingWith(zv.Page(), L"held = last row", nRows);
    }
    zv.Command(kCmdRestart);
    EXPECT_EQ(0u, client.Wait(120000));
    EXPECT_TRUE(zv.WaitForNoClients());
    client.Kill();
    EXPECT_EQ(0u, zv.Quit());
}

// The external bar stands for the whole log; the tree control's own bar,
// which knows only the loaded items, must not show beside it.
TEST_F(LogPage, OnlyTheExternalVerticalBarShows) {
    ASSERT_NO_FATAL_FAILURE(RunToTheBreak(""));
    zv.Page();
    {
        SCOPED_TRACE("at the break");
        VerticalBars bars = zv.Bars();
        EXPECT_TRUE(bars.external) << Describe(bars);
        EXPECT_FALSE(bars.TreeShowsOwn()) << Describe(bars);
    }
    ASSERT_NO_FATAL_FAILURE(LetTheClientEnd());
    zv.Key(VK_PRIOR, 3);
    zv.Page();
    {
        SCOPED_TRACE("paged up in the idle log");
        VerticalBars bars = zv.Bars();
        EXPECT_TRUE(bars.external) << Describe(bars);
        EXPECT_FALSE(bars.TreeShowsOwn()) << Describe(bars);
    }
}

}  // namespace
