// What a new user does first, as the README and the guide tell it: run the
// example clients (the README's command line, the guide's JScript example)
// and let them go on at their breaks; hand a JScript date over; and get out
// of the state that a client leaves which died, or quit, while connected.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "LogWindow.h"
#include "RemoteBuffer.h"
#include "StartZavetra.h"

namespace {

// The source folder (ZV_SOURCE_DIR, a Unix path) as a Wine path.
bool SourceFolder(std::wstring& folder) {
    wchar_t src[MAX_PATH] = {};
    if (!GetEnvironmentVariableW(L"ZV_SOURCE_DIR", src, MAX_PATH)) return false;
    folder = std::wstring(L"Z:") + src;
    for (wchar_t& c : folder)
        if (c == L'/') c = L'\\';
    return true;
}

// The README's command line that runs a script client: from "cscript.exe" to
// the end of the line that holds it (the Wine prefix and loader before it
// are this test's own).
std::wstring ReadmeClientCommand(const std::wstring& folder) {
    std::ifstream in((folder + L"\\README.md").c_str(), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t at = line.find("cscript.exe //nologo ");
        if (at != std::string::npos && line.find("WINEPREFIX=") == 0) return std::wstring(line.begin() + at, line.end());
    }
    return {};
}

// A code example of the guide: the nth .CS block (from 0) under a heading,
// its groff escapes taken back.
std::string GuideExample(const std::wstring& folder, const std::string& heading, int nth = 0) {
    std::ifstream in((folder + L"\\doc\\Help.ms").c_str(), std::ios::binary);
    std::string line, text;
    enum { kBefore, kHeading, kCode } where = kBefore;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (where == kBefore && line == heading) where = kHeading;
        else if (where == kHeading && line == ".CS") where = kCode;
        else if (where == kCode && line == ".CE" && nth-- > 0) { text.clear(); where = kHeading; }
        else if (where == kCode && line == ".CE") return text;
        else if (where == kCode) {
            for (size_t i = 0; i < line.size(); ++i) {
                if (line.compare(i, 4, "\\(dq") == 0) { text += '"'; i += 3; }
                else if (line.compare(i, 2, "\\e") == 0) { text += '\\'; ++i; }
                else if (line.compare(i, 2, "\\&") == 0) ++i;
                else text += line[i];
            }
            text += '\n';
        }
    }
    return {};
}

HTREEITEM SelectedItem(const CRemoteTree& tree) {
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree.Window(), TVM_GETNEXTITEM, TVGN_CARET, 0));
}

// The item n levels up.
HTREEITEM Ancestor(const CRemoteTree& tree, HTREEITEM h, int n) {
    for (; h && n > 0; --n)
        h = reinterpret_cast<HTREEITEM>(SendMessageW(tree.Window(), TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(h)));
    return h;
}

bool Contains(const std::wstring& s, const std::wstring& part) { return s.find(part) != std::wstring::npos; }

class GettingStarted : public ::testing::Test {
protected:
    void SetUp() override { StartZavetra(zv); }
    void TearDown() override {
        if (zv.Running()) EXPECT_EQ(0u, zv.Quit());
    }
    CZavetra zv;
};

TEST_F(GettingStarted, TheReadmeCommandRunsTheExampleThatWaitsAtItsBreakUntilReStart) {
    std::wstring folder;
    ASSERT_TRUE(SourceFolder(folder)) << "ZV_SOURCE_DIR is not set: run the test through tools/wtest";
    const std::wstring command = ReadmeClientCommand(folder);
    ASSERT_EQ(L"cscript.exe //nologo examples/first.vbs", command);

    // The command runs in the source folder, as the README says.
    wchar_t before[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, before);
    ASSERT_TRUE(SetCurrentDirectoryW(folder.c_str()));
    CProcess client;
    const std::wstring out = TempDir() + L"\\first.out";
    DeleteFileW(out.c_str());
    const bool started = client.Start(command, out);
    SetCurrentDirectoryW(before);
    ASSERT_TRUE(started);

    // It waits at its break, the held call's last row selected (the element
    // of "items" that the expansion depth shows), until ReStart.
    HTREEITEM held = zv.WaitForLine(L"stop here");
    ASSERT_NE(nullptr, held);
    EXPECT_NE(nullptr, zv.Tree().FindRoot(L"after load"));
    EXPECT_TRUE(WaitUntil([&] { return zv.ButtonEnabled(kCmdRestart); }, 10000));
    const HTREEITEM selected = SelectedItem(zv.Tree());
    EXPECT_EQ(zv.Tree().LastVisible(), selected);
    EXPECT_NE(held, selected);
    EXPECT_EQ(held, Ancestor(zv.Tree(), selected, 2)) << Narrow(zv.Tree().Text(selected));
    EXPECT_EQ(static_cast<DWORD>(STILL_ACTIVE), client.Wait(1000));
    EXPECT_EQ(L"", ReadFileText(out));
    zv.Command(kCmdRestart);
    EXPECT_EQ(0u, client.Wait(30000));
    EXPECT_EQ(L"done\r\n", ReadFileText(out));

    // "after load" shows the dictionary, the count and the time below it.
    HTREEITEM hLine = zv.Tree().FindRoot(L"after load");
    ASSERT_NE(nullptr, hLine);
    const std::vector<std::wstring> members = zv.Tree().ChildLabels(hLine);
    ASSERT_EQ(3u, members.size());
    EXPECT_NE(std::wstring::npos, members[0].find(L"dict"));
    EXPECT_NE(std::wstring::npos, members[1].find(L"count"));
    EXPECT_NE(std::wstring::npos, members[2].find(L"when"));
}

// A client that dies while connected is never reported under Wine: the log
// view stays disabled, the main window hidden and Release Memory unavailable.
// Stop twice ends that state but for Release Memory; closing the log window
// empties the log, and the next client opens a new one and is traced.
TEST_F(GettingStarted, ADeadClientsStateEndsWithTwoStopsOrByClosingTheLogWindow) {
    const std::wstring connected = TempDir() + L"\\dead-connected";
    DeleteFileW(connected.c_str());
    CScriptClient dead;
    ASSERT_TRUE(dead.Start(L"dead.vbs",
                           "Set z = CreateObject(\"Zavetra.Connect\")\n"
                           "z.Tr \"before death\", Array(\"n\", 1)\n"
                           "Set fso = CreateObject(\"Scripting.FileSystemObject\")\n"
                           "fso.CreateTextFile(\"" + Narrow(connected) + "\").Close\n"
                           "Do : Loop\n"));
    ASSERT_TRUE(WaitForFile(connected, 60000));
    dead.Kill();
    ASSERT_NE(nullptr, zv.WaitForLine(L"before death"));

    HWND hTree = zv.Tree().Window();
    EXPECT_FALSE(IsWindowVisible(zv.MainWindow()));
    EXPECT_FALSE(IsWindowEnabled(hTree));
    EXPECT_FALSE(zv.ButtonEnabled(kCmdReleaseMemory));

    zv.Command(kCmdStop);
    zv.Command(kCmdStop);
    EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(zv.MainWindow()) != FALSE; }, 10000));
    EXPECT_TRUE(WaitUntil([&] { return IsWindowEnabled(hTree) != FALSE; }, 10000));
    // Release Memory still waits for the dead client, whose object is held.
    EXPECT_FALSE(zv.ButtonEnabled(kCmdReleaseMemory));

    // Closing the log window empties the log; the next client is traced in a new one.
    PostMessageW(zv.LogFrame(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(hTree); }, 10000));
    CScriptClient next;
    ASSERT_TRUE(next.Start(L"after-dead.vbs", "Set z = CreateObject(\"Zavetra.Connect\")\n"
                                              "z.Tr \"after the dead\", Array(\"n\", 2)\n"
                                              "WScript.Echo \"ok\"\n"));
    EXPECT_EQ(0u, next.Wait(30000));
    EXPECT_EQ(L"ok\r\n", next.Output());
    ASSERT_TRUE(zv.FindLogWindow(10000));
    ASSERT_NE(nullptr, zv.WaitForLine(L"after the dead"));
    EXPECT_EQ(nullptr, zv.Tree().FindRoot(L"before death"));
    // The next client has gone (the main window is back), the dead one still
    // counts: Release Memory is not offered with the new log window either
    // (closing the log window is what empties it).
    EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(zv.MainWindow()) != FALSE; }, 10000));
    EXPECT_FALSE(zv.ButtonEnabled(kCmdReleaseMemory));
}

// The guide's JScript example runs as it stands: its date goes over as text
// and shows as one, and the script waits at its break until ReStart.
TEST_F(GettingStarted, TheGuidesJScriptExampleShowsItsDateAndWaitsAtItsBreak) {
    std::wstring folder;
    ASSERT_TRUE(SourceFolder(folder)) << "ZV_SOURCE_DIR is not set: run the test through tools/wtest";
    const std::string example = GuideExample(folder, "JScript");
    ASSERT_NE(std::string::npos, example.find("Zavetra.Connect")) << example;
    CScriptClient client;
    ASSERT_TRUE(client.Start(L"guide.js", example + "WScript.Echo(\"done\");\n"));

    HTREEITEM held = zv.WaitForLine(L"stop here");
    ASSERT_NE(nullptr, held);
    EXPECT_TRUE(WaitUntil([&] { return zv.ButtonEnabled(kCmdRestart); }, 10000));
    EXPECT_EQ(static_cast<DWORD>(STILL_ACTIVE), client.Wait(1000));
    SYSTEMTIME now;
    GetLocalTime(&now);
    const std::vector<std::wstring> members = zv.Tree().ChildLabels(held);
    ASSERT_EQ(1u, members.size()) << Narrow(client.Output());
    EXPECT_TRUE(Contains(members[0], L"when = ")) << Narrow(members[0]);
    EXPECT_TRUE(Contains(members[0], std::to_wstring(now.wYear))) << Narrow(members[0]);
    zv.Command(kCmdRestart);
    EXPECT_EQ(0u, client.Wait(30000));
    EXPECT_EQ(L"done\r\n", client.Output());
    HTREEITEM first = zv.Tree().FindRoot(L"after load");
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(2u, zv.Tree().ChildLabels(first).size());
}

// A JScript Date is an object: it shows as one, with no date; this JScript
// has no getVarDate() to make a date of it.
TEST_F(GettingStarted, AJScriptDateShowsAsAnObjectWithoutItsDay) {
    CScriptClient client;
    ASSERT_TRUE(client.Start(L"date.js", R"(
var z = new ActiveXObject("Zavetra.Connect");
var d = new Date(2020, 0, 5, 12, 30, 0);
z.Tr("js dates", ["object", d, "text", String(d)]);
try { d.getVarDate(); WScript.Echo("getVarDate"); }
catch (e) { WScript.Echo("getVarDate=" + (e.number >>> 0).toString(16)); }
)"));
    EXPECT_EQ(0u, client.Wait(30000));
    EXPECT_EQ(L"getVarDate=800a01b6\r\n", client.Output());
    HTREEITEM line = zv.WaitForLine(L"js dates");
    ASSERT_NE(nullptr, line);
    const std::vector<std::wstring> members = zv.Tree().ChildLabels(line);
    ASSERT_EQ(2u, members.size());
    EXPECT_TRUE(Contains(members[0], L"(IDispatch*)")) << Narrow(members[0]);
    EXPECT_FALSE(Contains(members[0], L"2020")) << Narrow(members[0]);
    EXPECT_TRUE(Contains(members[1], L"text = ")) << Narrow(members[1]);
    EXPECT_TRUE(Contains(members[1], L"2020")) << Narrow(members[1]);
}

// A script counts as a client while it holds its object. One that quits
// holding it is let go or not as its script host decides (Wine's does not:
// Zavetra then counts it as a dead client). Letting the object go before the
// quit, as the guide shows, ends it in any host; two Stops get out of a
// client that stays counted.
class ScriptQuit : public GettingStarted {
protected:
    // The guide's nth example of ending a script, which lets the object go
    // and quits; the same script without the release, which says "holding"
    // and waits for the file go (waitFor(go), the script's lines that wait
    // for it) before it quits.
    void QuitWithAndWithoutRelease(const std::wstring& ext, const std::string& create, int nth, const std::string& quit,
                                   const std::string& sayHolding, std::string (*waitFor)(const std::wstring&)) {
        std::wstring folder;
        ASSERT_TRUE(SourceFolder(folder)) << "ZV_SOURCE_DIR is not set: run the test through tools/wtest";
        const std::string releaseAndQuit = GuideExample(folder, "Ending a script", nth);
        ASSERT_NE(std::string::npos, releaseAndQuit.find(quit)) << releaseAndQuit;
        CScriptClient released;
        ASSERT_TRUE(released.Start(L"released" + ext, create + releaseAndQuit));
        EXPECT_EQ(0u, released.Wait(30000));
        ASSERT_NE(nullptr, zv.WaitForLine(L"quit"));
        EXPECT_TRUE(zv.WaitForNoClients()) << "the object let go before the quit was not released";
        EXPECT_TRUE(IsWindowVisible(zv.MainWindow()));

        const std::wstring go = SignalFile(L"quit-go");
        CScriptClient holding;
        ASSERT_TRUE(holding.Start(L"holding" + ext, create + sayHolding + waitFor(go) + quit));
        ASSERT_TRUE(WaitUntil([&] { return holding.Output().find(L"holding") != std::wstring::npos; }, 30000))
            << Narrow(holding.Output());
        // While it holds the object it is counted: the main window hidden,
        // the log view disabled, Release Memory not offered.
        HWND hTree = zv.Tree().Window();
        EXPECT_FALSE(IsWindowVisible(zv.MainWindow()));
        EXPECT_FALSE(IsWindowEnabled(hTree));
        EXPECT_FALSE(zv.ButtonEnabled(kCmdReleaseMemory));
        Signal(go);
        EXPECT_EQ(0u, holding.Wait(30000));

        // Whether its host let the object go at the quit or not, two Stops
        // give the main window and the log view back.
        zv.Command(kCmdStop);
        zv.Command(kCmdStop);
        EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(zv.MainWindow()) != FALSE; }, 10000));
        EXPECT_TRUE(WaitUntil([&] { return IsWindowEnabled(hTree) != FALSE; }, 10000));
    }
};

TEST_F(ScriptQuit, VBScriptSetsItsObjectToNothingFirst) {
    QuitWithAndWithoutRelease(L".vbs", "Set z = CreateObject(\"Zavetra.Connect\")\nz.Tr \"quit\", Array(\"n\", 1)\n",
                              0, "WScript.Quit\n", "WScript.Echo \"holding\"\nOn Error Resume Next\n", VbsWaitFor);
}

TEST_F(ScriptQuit, JScriptNullsItsObjectAndCollectsGarbageFirst) {
    QuitWithAndWithoutRelease(L".js", "var z = new ActiveXObject(\"Zavetra.Connect\");\nz.Tr(\"quit\", [\"n\", 1]);\n",
                              1, "WScript.Quit();\n", "WScript.Echo(\"holding\");\n", JsWaitFor);
}

}  // namespace
