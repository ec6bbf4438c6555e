// Zavetra.exe started with Wine's exception channel on (its lines go to the
// test's output), its log window at the left, for tests that fill the log
// from a script client and then work the find dialog and its neighbours
// from this process.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "LogWindow.h"
#include "SearchWindows.h"
#include "resources/FindDialogRes.h"
#include "resources/LogWindowRes.h"

template <class Base = ::testing::Test>
class SearchFixture : public Base {
protected:
    // Item data of the find dialog's "greater or equal" operator.
    static constexpr DWORD_PTR kOpGreaterEqual = 6;

    void SetUp() override {
        wchar_t old[256] = {};
        const bool hadDebug = GetEnvironmentVariableW(L"WINEDEBUG", old, 256) > 0;
        SetEnvironmentVariableW(L"WINEDEBUG", L"+seh");
        const CZavetra::StartResult r = zv.Start();
        SetEnvironmentVariableW(L"WINEDEBUG", hadDebug ? old : nullptr);
        ASSERT_EQ(CZavetra::kStarted, r);
        SetWindowPos(zv.LogFrame(), HWND_TOP, 0, 0, 540, 900, SWP_NOACTIVATE);
        hView = zv.Tree().Window();
    }
    void TearDown() override {
        if (client) client->Kill();
        if (zv.Running()) {
            EXPECT_EQ(0u, zv.Quit());
        }
        ForgetSearchWindowSettings();
    }

    HANDLE Process() { return zv.Process().Handle(); }

    // The user turns to the window (works in it): the foreground window and
    // the active window of its thread, as when its keys arrive.
    bool TurnTo(HWND hWnd) {
        return WaitUntil(
            [&] {
                if (GetForegroundWindow() != hWnd) SetForegroundWindow(hWnd);
                return GetForegroundWindow() == hWnd && InputOf(hWnd).hActive == hWnd;
            },
            10000);
    }

    // The script run to its end with that output, the log showing the line,
    // the main window put below, and every root of the log checked.
    void RunClientAndCheckRoots(const wchar_t* file, const std::string& script, const std::wstring& output,
                                const wchar_t* line) {
        client = std::make_unique<CScriptClient>();
        ASSERT_TRUE(client->Start(file, script));
        ASSERT_EQ(0u, client->Wait(120000));
        ASSERT_EQ(output, client->Output());
        ASSERT_TRUE(WaitUntil([&] { return zv.ButtonEnabled(kCmdReleaseMemory); }));
        ASSERT_NE(nullptr, zv.WaitForLine(line));
        SetWindowPos(zv.MainWindow(), HWND_BOTTOM, 560, 500, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
        for (HTREEITEM r = zv.Tree().Root(); r; r = zv.Tree().Next(r)) ToggleViewCheck(hView, r);
    }

    // The dialog of the log window's command, once it shows (null when none does).
    HWND OpenDialog(UINT id, const wchar_t* title, int x, int y) {
        DWORD_PTR r = 0;
        SendMessageTimeoutW(zv.LogFrame(), WM_COMMAND, MAKEWPARAM(id, 0), 0, SMTO_BLOCK, 30000, &r);
        HWND h = nullptr;
        WaitUntil([&] { return (h = TopWindowOf(zv.Pid(), title, L"#32770")) != nullptr; });
        if (h) SetWindowPos(h, HWND_TOP, x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
        return h;
    }

    // The find dialog opened at the right of the log window, with client and
    // label off and the condition "n >= 1" on the member n of the calls.
    void OpenFindWithNAtLeast1(HWND* phFind) {
        HWND hFind = *phFind = OpenDialog(ID_FIND_DIALOG, L"Find", 545, 0);
        ASSERT_NE(nullptr, hFind);
        SetCheck(hFind, IDC_FIND_CLIENT, false);
        SetCheck(hFind, IDC_FIND_LABEL, false);
        CRemoteTree members;
        ASSERT_TRUE(members.Attach(GetDlgItem(hFind, IDC_FIND_TREE), Process()));
        HTREEITEM hN = nullptr;
        ASSERT_TRUE(WaitUntil([&] { return (hN = MemberN1(members)) != nullptr; }));
        ToggleDialogTreeCheck(members.Window(), hN);
        ASSERT_TRUE(WaitUntil([&] { return IsWindowEnabled(GetDlgItem(hFind, IDC_FIND_VALUE1)) != FALSE; }));
        ASSERT_TRUE(SelectComboByData(hFind, IDC_FIND_OPERATOR1, kOpGreaterEqual));
        TypeComboText(hFind, IDC_FIND_VALUE1, L"1");
    }

    CZavetra zv;
    HWND hView = nullptr;
    std::unique_ptr<CScriptClient> client;

private:
    // A member item "(type) n = 1" (its number followed by the hex form) below a root.
    static HTREEITEM MemberN1(const CRemoteTree& t) {
        for (HTREEITEM r = t.Root(); r; r = t.Next(r))
            for (HTREEITEM c = t.Child(r); c; c = t.Next(c))
                if (t.Text(c).find(L") n = 1") != std::wstring::npos) return c;
        return nullptr;
    }
};
