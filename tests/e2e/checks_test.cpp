// Checks in the log window of Zavetra.exe at a break, as the user sets them:
// a script holds a call with a 30 x 30 x n array (arrays of arrays of
// integers), shown two levels open (the 30 arrays below it closed). An item
// checked, opened, closed and unchecked, and a call line checked open,
// closed and unchecked, leave nothing checked: the extract and find dialogs
// list nothing, Extract opens no result window (told by the round trip of
// a later extract), and the rows opened again
// show no check; a member checked then is what Extract takes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LogWindow.h"
#include "SearchWindows.h"
#include "StartZavetra.h"
#include "resources/ExtractDialogRes.h"
#include "resources/FindDialogRes.h"
#include "resources/LogWindowRes.h"

namespace {

bool EndsWith(const std::wstring& s, const std::wstring& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

struct CubeScript {
    const char* name;
    const wchar_t* file;
    int inner;           // integers in each innermost array
    std::string script;  // holds the call "held" with the pair cube = the array
};
void PrintTo(const CubeScript& c, std::ostream* os) { *os << c.name; }

const CubeScript kScripts[] = {
    {"VBScript", L"checks.vbs", 30,
     std::string(kVbsBegins) +
         "On Error Resume Next\n"
         "Set z = CreateObject(\"Zavetra.Connect\")\n"
         "If Err.Number <> 0 Then WScript.Echo \"create=\" & Hex(Err.Number) : WScript.Quit 1\n" +
         kVbsCube +
         "z.Br \"held\", Array(\"cube\", c)\n"
         "If Err.Number <> 0 Then WScript.Echo \"err=\" & Hex(Err.Number)\nWScript.Echo \"end\"\n"},
    // 30 x 30 x 3: each element of a script array is a round trip into the
    // client, and what a check reaches does not hang on the innermost size.
    {"JScript", L"checks.js", 3,
     std::string("WScript.Echo(\"began\");\n"
                 "var z = new ActiveXObject(\"Zavetra.Connect\");\n"
                 "try {\n") +
         JsCube(3) +
         "  z.Br(\"held\", [\"cube\", c]);\n"
         "  WScript.Echo(\"end\");\n"
         "} catch (e) { WScript.Echo(\"err=\" + (e.number >>> 0).toString(16)); }\n"},
};

class ChecksAtABreak : public ::testing::TestWithParam<CubeScript> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartZavetra(zv));
        SetWindowPos(zv.LogFrame(), HWND_TOP, 0, 0, 540, 700, SWP_NOACTIVATE);
        hView = zv.Tree().Window();
    }
    void TearDown() override {
        client.Kill();
        if (zv.Running()) zv.Command(kCmdRestart);
        if (zv.Running()) {
            EXPECT_EQ(0u, zv.Quit());
        }
        ForgetSearchWindowSettings();
    }

    HANDLE Process() { return zv.Process().Handle(); }
    CRemoteTree& Tree() { return zv.Tree(); }
    int Image(HTREEITEM h) { return TreeItemImage(hView, Process(), h); }

    // The child item of h whose label ends with the text.
    HTREEITEM Child(HTREEITEM h, const std::wstring& end) {
        for (HTREEITEM c = Tree().Child(h); c; c = Tree().Next(c))
            if (EndsWith(Tree().Text(c), end)) return c;
        return nullptr;
    }
    // The item selected and a key pressed on it (Right opens it, Left closes it).
    void KeyOn(HTREEITEM h, UINT vk) {
        TreeSelect(hView, h);
        zv.Key(vk);
    }

    // A dialog of the log window by its command, grouped by client and
    // label, by path, with the members (Object).
    HWND OpenDialog(UINT id, const wchar_t* title, int client, int label, int object, int path, int name) {
        DWORD_PTR r = 0;
        SendMessageTimeoutW(zv.LogFrame(), WM_COMMAND, MAKEWPARAM(id, 0), 0, SMTO_BLOCK, 30000, &r);
        HWND h = nullptr;
        WaitUntil([&] { return (h = TopWindowOf(zv.Pid(), title, L"#32770")) != nullptr; });
        if (!h) return nullptr;
        SetWindowPos(h, HWND_TOP, 545, id == ID_FIND_DIALOG ? 360 : 0, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
        SetCheck(h, client, true);
        SetCheck(h, label, true);
        if (object) SetCheck(h, object, true);
        SendMessageW(GetDlgItem(h, name), BM_SETCHECK, BST_UNCHECKED, 0);
        SetCheck(h, path, true);
        return h;
    }
    int Items(HWND hDlg, int tree) { return static_cast<int>(SendMessageW(GetDlgItem(hDlg, tree), TVM_GETCOUNT, 0, 0)); }

    // The result windows that are open.
    std::vector<HWND> ResultWindows() {
        std::vector<HWND> v;
        for (int n = 1; n <= 7; ++n)
            if (HWND h = TopWindowOf(zv.Pid(), (L"ResultView " + std::to_wstring(n)).c_str())) v.push_back(h);
        return v;
    }

    CZavetra zv;
    CScriptClient client;
    HWND hView = nullptr;
};

TEST_P(ChecksAtABreak, AnUncheckLeavesNothingCheckedBelowAClosedItem) {
    // What the find dialog lists for [ 3 ] checked: the group, cube and
    // [ 3 ], its 30 arrays and their integers.
    const int nFindItems = 3 + 30 + 30 * GetParam().inner;
    ASSERT_TRUE(client.Start(GetParam().file, GetParam().script));
    HTREEITEM held = zv.WaitForLine(L"held", 120000);
    ASSERT_NE(nullptr, held);
    zv.Page();
    HTREEITEM cube = Tree().Child(held);
    ASSERT_NE(nullptr, cube);
    ASSERT_TRUE(Tree().Expanded(cube)) << Narrow(Tree().Text(cube));
    HTREEITEM three = Child(cube, L"[ 3 ]");
    ASSERT_NE(nullptr, three);
    ASSERT_FALSE(Tree().Expanded(three));

    HWND hExtract = OpenDialog(ID_EXTRACT_DIALOG, L"Extract", IDC_EXTRACT_CLIENT, IDC_EXTRACT_LABEL,
                               IDC_EXTRACT_OBJECT, IDC_EXTRACT_PATH, IDC_EXTRACT_NAME);
    ASSERT_NE(nullptr, hExtract);
    HWND hFind = OpenDialog(ID_FIND_DIALOG, L"Find", IDC_FIND_CLIENT, IDC_FIND_LABEL, 0, IDC_FIND_PATH, IDC_FIND_NAME);
    ASSERT_NE(nullptr, hFind);

    // The closed [ 3 ] checked: the extract lists the group, cube and [ 3 ];
    // the find its arrays and their integers too.
    ToggleViewCheck(hView, three);
    ASSERT_EQ(2, Image(three));
    EXPECT_TRUE(WaitUntil([&] { return Items(hExtract, IDC_EXTRACT_TREE) == 3; }, 10000))
        << Items(hExtract, IDC_EXTRACT_TREE);
    EXPECT_EQ(nFindItems, Items(hFind, IDC_FIND_TREE));
    // Opened, closed and unchecked: nothing stays.
    KeyOn(three, VK_RIGHT);
    ASSERT_TRUE(Tree().Expanded(three));
    KeyOn(three, VK_LEFT);
    ASSERT_FALSE(Tree().Expanded(three));
    ToggleViewCheck(hView, three);
    EXPECT_EQ(1, Image(three));
    EXPECT_EQ(0, Items(hExtract, IDC_EXTRACT_TREE)) << "the extract dialog still lists checked members";
    EXPECT_EQ(0, Items(hFind, IDC_FIND_TREE)) << "the find dialog still lists checked members";
    // Opened again, [ 3 ][ 4 ] shows its integers unchecked.
    KeyOn(three, VK_RIGHT);
    HTREEITEM four = Child(three, L"[ 4 ]");
    ASSERT_NE(nullptr, four);
    KeyOn(four, VK_RIGHT);
    int nShown = 0;
    for (HTREEITEM h = Tree().Child(four); h; h = Tree().Next(h), ++nShown)
        EXPECT_EQ(1, Image(h)) << Narrow(Tree().Text(h)) << " shows a check";
    EXPECT_EQ(GetParam().inner, nShown);
    // Extract takes nothing: no result window opens. Asked into result
    // view 2, a window would come before that of the extract into view 1
    // below, which takes the same way through the same queues: when that
    // one is there, this one would be too.
    SelectListItem(hExtract, IDC_EXTRACT_RESULTLIST, 1);
    PressButton(hExtract, IDOK);
    SelectListItem(hExtract, IDC_EXTRACT_RESULTLIST, 0);

    // The call line checked while open, closed and unchecked: nothing stays either.
    ToggleViewCheck(hView, held);
    ASSERT_EQ(2, Image(held));
    EXPECT_NE(0, Items(hFind, IDC_FIND_TREE));
    KeyOn(held, VK_LEFT);
    ASSERT_FALSE(Tree().Expanded(held));
    ToggleViewCheck(hView, held);
    EXPECT_EQ(1, Image(held));
    EXPECT_EQ(0, Items(hExtract, IDC_EXTRACT_TREE)) << "the extract dialog still lists checked members";
    EXPECT_EQ(0, Items(hFind, IDC_FIND_TREE)) << "the find dialog still lists checked members";
    KeyOn(held, VK_RIGHT);
    cube = Tree().Child(held);
    ASSERT_NE(nullptr, cube);
    EXPECT_EQ(1, Image(cube));
    for (const wchar_t* name : {L"[ 0 ]", L"[ 3 ]"}) {
        HTREEITEM h = Child(cube, name);
        ASSERT_NE(nullptr, h) << Narrow(name);
        EXPECT_EQ(1, Image(h)) << Narrow(name);
    }
    KeyOn(Child(cube, L"[ 3 ]"), VK_LEFT);

    // A member checked now is all that Extract takes.
    HTREEITEM five = Child(cube, L"[ 5 ]");
    ASSERT_NE(nullptr, five);
    ToggleViewCheck(hView, five);
    EXPECT_EQ(3, Items(hExtract, IDC_EXTRACT_TREE));
    EXPECT_EQ(nFindItems, Items(hFind, IDC_FIND_TREE));
    PressButton(hExtract, IDOK);
    ASSERT_TRUE(WaitUntil([&] { return TopWindowOf(zv.Pid(), L"ResultView 1") != nullptr; }, 30000));
    std::vector<HWND> results = ResultWindows();
    ASSERT_EQ(1u, results.size()) << "Extract made a result window of nothing checked";
    CRemoteTree result;
    ASSERT_TRUE(result.Attach(FindChildOfClass(results[0], L"SysTreeView32"), Process()));
    ASSERT_TRUE(WaitUntil([&] { return result.Count() > 0; }, 10000));
    HTREEITEM line = result.Root();
    ASSERT_NE(nullptr, line);
    EXPECT_EQ(nullptr, result.Next(line));
    EXPECT_NE(std::wstring::npos, result.Text(line).find(L"held"));
    HTREEITEM taken = result.Child(line);
    ASSERT_NE(nullptr, taken);
    std::vector<std::wstring> elements = result.ChildLabels(taken);
    ASSERT_EQ(1u, elements.size());
    EXPECT_TRUE(EndsWith(elements[0], L"[ 5 ]")) << Narrow(elements[0]);

    zv.Command(kCmdRestart);
    EXPECT_EQ(0u, client.Wait(120000));
    EXPECT_NE(std::wstring::npos, client.Output().find(L"end")) << Narrow(client.Output());
}

INSTANTIATE_TEST_SUITE_P(, ChecksAtABreak, ::testing::ValuesIn(kScripts),
                         [](const ::testing::TestParamInfo<CubeScript>& i) { return std::string(i.param.name); });

}  // namespace
