// What a new user does first, as the README and the guide tell it: run the
// example client with the README's own command line and let it go on at its
// break; and get out of the state a client that died while connected leaves.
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

    // It waits at its break, the held call selected, until ReStart.
    ASSERT_NE(nullptr, zv.WaitForLine(L"stop here"));
    EXPECT_NE(nullptr, zv.Tree().FindRoot(L"after load"));
    EXPECT_TRUE(WaitUntil([&] { return zv.ButtonEnabled(kCmdRestart); }, 10000));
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
// Stop twice ends that state; closing the log window empties the log, and
// the next client opens a new one and is traced.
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
}

}  // namespace
