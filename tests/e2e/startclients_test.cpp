// The answers to Wine's start flakes, with stand-ins. StartClientsAtOnce: a
// script that leaves without a word on its first run (as a cscript.exe that
// never ran its script does) is started again; one that printed anything is
// not; one that never prints is given up after the restarts.
// StartProcessRetrying (CProcess's start): a program that CreateProcessW
// cannot start at the first try is started again.
#include <gtest/gtest.h>

#include <string>

#include "LogWindow.h"
#include "common/StartProcess.h"

namespace {

TEST(StartClientsAtOnce, StartsAgainOnlyAClientThatPrintedNothing) {
    const std::wstring mark = SignalFile(L"silent-once.mark");
    const std::string silentOnce =
        "Set fso = CreateObject(\"Scripting.FileSystemObject\")\n"
        "If Not fso.FileExists(\"" + Narrow(mark) + "\") Then fso.CreateTextFile(\"" + Narrow(mark) +
        "\").Close : WScript.Quit 0\n" + kVbsBegins + "WScript.Echo \"done\"\n";
    const std::string beganThenFailed = std::string(kVbsBegins) + "WScript.Quit 3\n";
    CScriptClient a, b;
    std::string why;
    ASSERT_TRUE(StartClientsAtOnce({&a, &b}, {{L"silent-once.vbs", silentOnce}, {L"began-failed.vbs", beganThenFailed}},
                                   &why))
        << why;
    EXPECT_EQ(0u, a.Wait(30000));
    EXPECT_EQ(std::wstring(kBeganLine) + L"done\r\n", a.Output());
    EXPECT_EQ(3u, b.Wait(30000));
    EXPECT_EQ(kBeganLine, b.Output());

    CScriptClient silent;
    EXPECT_FALSE(StartClientsAtOnce({&silent}, {{L"never-prints.vbs", std::string("WScript.Quit 0\n") + kVbsBegins}},
                                    &why));
    EXPECT_EQ("never-prints.vbs never began, started " + std::to_string(kClientRestarts + 1) + " times", why);
}

// The program is not there at the first try (this test program, copied
// aside and moved into place once the first try has failed).
TEST(ProcessStart, AProgramThatCouldNotBeStartedIsStartedAgain) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::wstring aside = SignalFile(L"late-start.tmp"), late = SignalFile(L"late-start.exe");
    DeleteFileW(late.c_str());
    ASSERT_TRUE(CopyFileW(self, aside.c_str(), FALSE));
    int nFailed = 0;
    auto moveIntoPlace = [&](const std::wstring& cmdLine, DWORD error) {
        TellFailedStart(cmdLine, error);
        if (++nFailed == 1) MoveFileW(aside.c_str(), late.c_str());
    };
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(StartProcessRetrying(L"\"" + late + L"\" --gtest_filter=-*", late + L".out", &pi, moveIntoPlace));
    EXPECT_EQ(1, nFailed);
    DWORD code = STILL_ACTIVE;
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(pi.hProcess, 60000));
    GetExitCodeProcess(pi.hProcess, &code);
    EXPECT_EQ(0u, code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

}  // namespace
