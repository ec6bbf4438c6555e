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
    ASSERT_TRUE(js.Start(L"long-call.js", JsCallClient("long call", c.build)));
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
                         [](const ::testing::TestParamInfo<LongCall>& info) { return TestNameOf(info.param.label); });

}  // namespace
