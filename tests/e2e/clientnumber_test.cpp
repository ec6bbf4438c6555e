// A number names one client in a log, with real script clients: client A is
// held at a break and the log window is closed at once; a new client D makes
// three objects, which open a new log and are numbered 1 to 3 there; Release
// Memory is pressed (not offered: clients are connected), a connected client
// C is killed, Stop, Stop. A, still connected from the old log, is traced
// again with the next number of the new log, none that D's objects show.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LogWindow.h"
#include "RemoteBuffer.h"
#include "StartZavetra.h"

namespace {

bool Contains(const std::wstring& s, const std::wstring& part) { return s.find(part) != std::wstring::npos; }

struct HeldClient {
    const char* engine;
    const wchar_t* file;
    std::string (*script)(const std::wstring& go);
};

std::string VbsHeld(const std::wstring& go) {
    return "On Error Resume Next\n"
           "Set z = CreateObject(\"Zavetra.Connect\")\n"
           "z.Tr \"a before\", Empty\n"
           "z.Br \"a held\", Array(\"n\", 1)\n"
           "WScript.Echo \"held=\" & Hex(Err.Number)\n"
           "Err.Clear\n" +
           VbsWaitFor(go) +
           "z.Tr \"a again\", Empty\n"
           "WScript.Echo \"again=\" & Hex(Err.Number)\n";
}

std::string JsHeld(const std::wstring& go) {
    return "function Call(f) { try { f(); return \"0\"; } catch (e) { return (e.number >>> 0).toString(16).toUpperCase(); } }\n"
           "var z = new ActiveXObject(\"Zavetra.Connect\");\n"
           "z.Tr(\"a before\", null);\n"
           "WScript.Echo(\"held=\" + Call(function () { z.Br(\"a held\", [\"n\", 1]); }));\n" +
           JsWaitFor(go) +
           "WScript.Echo(\"again=\" + Call(function () { z.Tr(\"a again\", null); }));\n";
}

const HeldClient kHeld[] = {
    {"VBScript", L"clientnumber-a.vbs", &VbsHeld},
    {"JScript", L"clientnumber-a.js", &JsHeld},
};

class ClientNumber : public ZavetraWithClients, public ::testing::WithParamInterface<HeldClient> {};

TEST_P(ClientNumber, AClientOfTheOldLogShowsNoNumberOfTheNewLogsClients) {
    const HeldClient& h = GetParam();
    // C connects first (number 1) and stays until it is killed.
    const std::wstring never = SignalFile(L"clientnumber-never");
    CScriptClient& c = Client();
    ASSERT_TRUE(c.Start(L"clientnumber-c.vbs", VbsClient("z.Tr \"c here\", Empty\n" + VbsWaitFor(never))));
    ASSERT_NE(nullptr, zv.WaitForLine(L"c here", 30000));

    const std::wstring go = SignalFile(L"clientnumber-go");
    CScriptClient& a = Client();
    ASSERT_TRUE(a.Start(h.file, h.script(go)));
    ASSERT_NE(nullptr, zv.WaitForLine(L"a held"));
    const HWND hOldTree = zv.Tree().Window();
    PostMessageW(zv.LogFrame(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(hOldTree); }, 10000));
    ASSERT_TRUE(WaitUntil([&] { return Contains(a.Output(), L"held="); }, 15000)) << Narrow(a.Output());

    CScriptClient& d = Client();
    ASSERT_TRUE(d.Start(L"clientnumber-d.vbs", "On Error Resume Next\n"
                                               "Set d1 = CreateObject(\"Zavetra.Connect\")\n"
                                               "Set d2 = CreateObject(\"Zavetra.Connect\")\n"
                                               "Set d3 = CreateObject(\"Zavetra.Connect\")\n"
                                               "d1.Tr \"d one\", Empty\n"
                                               "d2.Tr \"d two\", Empty\n"
                                               "d3.Tr \"d three\", Empty\n"
                                               "WScript.Echo \"d=\" & Hex(Err.Number)\n"));
    EXPECT_EQ(0u, d.Wait(60000));
    EXPECT_EQ(L"d=0\r\n", d.Output());
    ASSERT_TRUE(zv.FindLogWindow(10000));
    ASSERT_NE(nullptr, zv.WaitForLine(L"d three", 10000));

    zv.Command(kCmdReleaseMemory);
    c.Kill();
    zv.Command(kCmdStop);
    zv.Command(kCmdStop);
    Sleep(500);

    Signal(go);
    EXPECT_EQ(0u, a.Wait(30000));
    EXPECT_EQ(L"held=80010108\r\nagain=0\r\n", a.Output());
    ASSERT_NE(nullptr, zv.WaitForLine(L"a again", 10000));
    const std::vector<std::wstring> lines = zv.AllCallLines();
    ASSERT_EQ(4u, lines.size()) << testing::PrintToString(lines);
    EXPECT_TRUE(Contains(lines[0], L"Client = 1   d one")) << testing::PrintToString(lines);
    EXPECT_TRUE(Contains(lines[1], L"Client = 2   d two")) << testing::PrintToString(lines);
    EXPECT_TRUE(Contains(lines[2], L"Client = 3   d three")) << testing::PrintToString(lines);
    EXPECT_TRUE(Contains(lines[3], L"Client = 4   a again")) << testing::PrintToString(lines);
}

INSTANTIATE_TEST_SUITE_P(Engines, ClientNumber, ::testing::ValuesIn(kHeld),
                         [](const ::testing::TestParamInfo<HeldClient>& info) {
                             return std::string(info.param.engine);
                         });

}  // namespace
