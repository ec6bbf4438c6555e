// Stop, Stop in the middle of a long capture of a JScript client's call: a
// pair list of 50,000 elements (every pair is read; with a hole, its members
// are walked) and objects of 20,000
// members (read through their type information, or walked when the engine
// gives none). The call ends soon after the stop, and the program takes the
// next client.
#include <gtest/gtest.h>

#include <string>

#include "LogWindow.h"
#include "RemoteBuffer.h"
#include "StartZavetra.h"

namespace {

bool Contains(const std::wstring& s, const std::wstring& part) { return s.find(part) != std::wstring::npos; }

// The time the thread has run so far (user and kernel), in 100 ns units; -1
// when it cannot be read.
LONGLONG RunTime(DWORD tid) {
    HANDLE h = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, tid);
    if (!h) return -1;
    FILETIME created, ended, kernel, user;
    const BOOL ok = GetThreadTimes(h, &created, &ended, &kernel, &user);
    CloseHandle(h);
    if (!ok) return -1;
    auto ticks = [](const FILETIME& t) { return static_cast<LONGLONG>(t.dwHighDateTime) << 32 | t.dwLowDateTime; };
    return ticks(kernel) + ticks(user);
}

// Once the client has said that it calls, the call is being captured when
// Zavetra's main thread, idle until the call comes, has worked on it for
// 50 ms of its own time: the capture reads the client's objects there, and
// the call's coming in takes a few milliseconds at most. Time the thread ran,
// not time waited, so a loaded machine does not change it. False when the
// call ended first, or no such work was seen in 60 s.
bool WaitUntilTheCaptureRuns(const CZavetra& zv, CScriptClient& js) {
    const DWORD tid = GetWindowThreadProcessId(zv.MainWindow(), nullptr);
    const LONGLONG start = RunTime(tid);
    if (start < 0) return false;
    return WaitUntil([&] { return RunTime(tid) - start >= 50 * 10000 || Contains(js.Output(), L"r="); }, 60000) &&
           !Contains(js.Output(), L"r=");
}

struct LongCall {
    const char* label;
    const char* build;   // JScript that makes arg, the ObjectArray
};

const LongCall kCalls[] = {
    {"pair list", "var arg = [];\nfor (var i = 0; i < 50000; i += 2) { arg[i] = \"n\" + i; arg[i + 1] = i; }\n"},
    // A hole: from there on the elements are found by walking the members.
    {"pair list with a hole",
     "var arg = [];\nfor (var i = 0; i < 50000; i += 2) { arg[i] = \"n\" + i; arg[i + 1] = i; }\ndelete arg[3];\n"},
    {"object", "var o = {};\nfor (var i = 0; i < 20000; i++) o[\"m\" + i] = i;\nvar arg = [\"o\", o];\n"},
    // An object that holds an object of another kind has no type
    // information from the engine: its members are walked.
    {"object without type information",
     "var o = {d: new ActiveXObject(\"Scripting.Dictionary\")};\n"
     "for (var i = 0; i < 20000; i++) o[\"m\" + i] = i;\nvar arg = [\"o\", o];\n"},
};

class ScriptStop : public ZavetraWithClients, public ::testing::WithParamInterface<LongCall> {};

TEST_P(ScriptStop, SecondStopEndsTheCallAtOnceAndTheNextClientIsServed) {
    const LongCall& c = GetParam();
    CScriptClient& js = Client();
    ASSERT_TRUE(js.Start(L"long-call.js",
                         std::string("WScript.Echo(\"began\");\n"
                                     "var z = new ActiveXObject(\"Zavetra.Connect\");\n") +
                             c.build +
                             "WScript.Echo(\"calling\");\n"
                             "try { z.Tr(\"long call\", arg); WScript.Echo(\"r=0\"); }\n"
                             "catch (e) { WScript.Echo(\"r=\" + (e.number >>> 0).toString(16)); }\n"
                             "WScript.Echo(\"end\");\n"));
    ASSERT_TRUE(WaitUntil([&] { return Contains(js.Output(), L"calling"); }, 60000)) << Narrow(js.Output());
    // The user presses while the capture runs.
    ASSERT_TRUE(WaitUntilTheCaptureRuns(zv, js)) << "no capture was seen running: " << Narrow(js.Output());

    zv.Command(kCmdStop);
    zv.Command(kCmdStop);
    const ULONGLONG stopped = GetTickCount64();
    // The program reports the forced stop in a box; pressing it away lets the call return.
    std::wstring text;
    HWND box = WaitForMessageBox(zv.Pid(), 20000, &text);
    ASSERT_NE(nullptr, box) << "no \"Forced stop\" box";
    EXPECT_EQ(L"Forced stop", text);
    CloseMessageBox(box);
    ASSERT_TRUE(WaitUntil([&] { return Contains(js.Output(), L"end"); }, 60000)) << Narrow(js.Output());
    const ULONGLONG returned = GetTickCount64();
    EXPECT_LT(returned - stopped, 2000u) << "the call returned " << (returned - stopped) << " ms after the stop";
    EXPECT_TRUE(Contains(js.Output(), L"r=80010108")) << Narrow(js.Output());
    EXPECT_EQ(0u, js.Wait(15000));

    CScriptClient& next = Client();
    ASSERT_TRUE(next.Start(L"after-stop.vbs", VbsClient("z.Tr \"after stop\", Array(\"n\", 1)\n"
                                                        "WScript.Echo \"r=\" & Hex(Err.Number)")));
    EXPECT_EQ(0u, next.Wait(30000));
    EXPECT_EQ(L"r=0\r\nend\r\n", next.Output());
    EXPECT_NE(nullptr, zv.WaitForLine(L"after stop"));
}

INSTANTIATE_TEST_SUITE_P(LongCalls, ScriptStop, ::testing::ValuesIn(kCalls),
                         [](const ::testing::TestParamInfo<LongCall>& info) {
                             std::string name;
                             for (const char* p = info.param.label; *p; ++p)
                                 if (isalnum(static_cast<unsigned char>(*p))) name += *p;
                             return name;
                         });

}  // namespace
