// The log window closed while a script client's call is held at a break:
// the held call gets its error, the log goes with the window, the clients
// that come after are numbered from 1 again, up to the 255th, and the held
// client is traced again in the new log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LogWindow.h"
#include "RemoteBuffer.h"
#include "StartZavetra.h"

namespace {

bool Contains(const std::wstring& s, const std::wstring& part) { return s.find(part) != std::wstring::npos; }

class HeldClose : public ZavetraWithClients {
protected:
    // The user closes the log window while held's call is held at the line
    // "held here"; waits until the window has gone and held has printed mark.
    void CloseTheLogWindowAtTheBreak(CScriptClient& held, const wchar_t* mark) {
        ASSERT_NE(nullptr, zv.WaitForLine(L"held here"));
        const HWND hOldTree = zv.Tree().Window();
        PostMessageW(zv.LogFrame(), WM_CLOSE, 0, 0);
        ASSERT_TRUE(WaitUntil([&] { return !IsWindow(hOldTree); }, 10000));
        ASSERT_TRUE(WaitUntil([&] { return Contains(held.Output(), mark); }, 15000)) << Narrow(held.Output());
    }
};

TEST_F(HeldClose, ClientsAfterTheLogWindowWasClosedAtABreakAreNumberedFromOne) {
    // The held client stays connected until the new clients are done.
    const std::wstring leave = SignalFile(L"heldclose-leave");
    CScriptClient& held = Client();
    ASSERT_TRUE(held.Start(L"heldclose.vbs", VbsClient("z.Tr \"before the break\", Empty\n"
                                                       "z.Br \"held here\", Array(\"n\", 1)\n"
                                                       "WScript.Echo \"after=\" & Hex(Err.Number)\n"
                                                       "Err.Clear\n" +
                                                       VbsWaitFor(leave))));
    ASSERT_NE(nullptr, zv.WaitForLine(L"held here"));
    EXPECT_EQ(static_cast<DWORD>(STILL_ACTIVE), held.Wait(500)) << "the break did not hold the client";
    ASSERT_NO_FATAL_FAILURE(CloseTheLogWindowAtTheBreak(held, L"after="));
    EXPECT_EQ(L"after=80010108\r\n", held.Output());

    // VBScript, JScript, VBScript; the last one then takes every id left.
    const char* kJs = "var z = new ActiveXObject(\"Zavetra.Connect\");\n"
                      "z.Tr(\"closed #2\", null);\n"
                      "z = null; CollectGarbage();\n"
                      "WScript.Echo(\"end\");\n";
    const std::string kRest = "Dim objs(255)\n"
                              "For i = 0 To 255\n"
                              "  Set objs(i) = CreateObject(\"Zavetra.Connect\")\n"
                              "  If Err.Number <> 0 Then Exit For\n"
                              "Next\n"
                              "WScript.Echo \"created=\" & i\n";
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        CScriptClient& c = Client();
        const std::string label = "closed #" + std::to_string(i);
        const std::string vbs = "z.Tr \"" + label + "\", Empty\n" + (i == 3 ? kRest : "");
        ASSERT_TRUE(i == 2 ? c.Start(L"heldclose2.js", kJs)
                           : c.Start(L"heldclose" + std::to_wstring(i) + L".vbs", VbsClient(vbs)));
        if (i == 3) {
            // The 256th client since the log went is refused with its message.
            std::wstring text;
            const HWND hBox = WaitForMessageBox(zv.Pid(), 120000, &text);
            ASSERT_NE(nullptr, hBox) << Narrow(c.Output());
            EXPECT_EQ(L"The number of clients exceeds the maximum limit.\nRelease the memory.", text);
            CloseMessageBox(hBox);
        }
        EXPECT_EQ(0u, c.Wait(60000));
        // Client 3's objects take ids 4 to 255: 252 of them.
        EXPECT_EQ(i == 3 ? L"created=252\r\nend\r\n" : L"end\r\n", c.Output());
        if (i == 1) {
            ASSERT_TRUE(zv.FindLogWindow(10000));
        }
        ASSERT_NE(nullptr, zv.WaitForLine(std::wstring(label.begin(), label.end()), 10000));
    }

    Signal(leave);
    EXPECT_EQ(0u, held.Wait(15000));
    EXPECT_EQ(L"after=80010108\r\nend\r\n", held.Output());
    ASSERT_TRUE(zv.WaitForNoClients());
    const std::vector<std::wstring> lines = zv.AllCallLines();
    ASSERT_EQ(3u, lines.size()) << testing::PrintToString(lines);
    for (int i = 1; i <= 3; ++i) {
        const std::wstring n = std::to_wstring(i);
        EXPECT_TRUE(Contains(lines[i - 1], L"Client = " + n + L"   closed #" + n)) << testing::PrintToString(lines);
    }
}

// The client whose call was held when the log window closed stays
// connected: its calls get RPC_E_DISCONNECTED while there is no log window;
// a new client opens a new log, and from then on the held client's calls
// are traced again, the first one too. The scripts wait as a user's script
// would: VBScript with WScript.Sleep, which Wine's cscript does not have
// (error 445, which stays in Err until Err.Clear: a check of the next call
// without it sees 445 although the call succeeded), JScript by catching the
// same error.
struct StayingClient {
    const char* engine;
    const wchar_t* file;
    std::string (*script)(const std::wstring& go);
};

std::string VbsStaying(const std::wstring& go) {
    return "On Error Resume Next\n"
           "Set z = CreateObject(\"Zavetra.Connect\")\n"
           "z.Br \"held here\", Array(\"n\", 1)\n"
           "WScript.Echo \"held=\" & Hex(Err.Number)\n"
           "Err.Clear\n"
           "z.Tr \"no log window\", Empty\n"
           "WScript.Echo \"refused=\" & Hex(Err.Number)\n"
           "Err.Clear\n"
           "Set fso = CreateObject(\"Scripting.FileSystemObject\")\n"
           "Do While Not fso.FileExists(\"" + Narrow(go) + "\") : WScript.Sleep 20 : Loop\n"
           "WScript.Echo \"waited=\" & Err.Number\n"
           "Err.Clear\n"
           "z.Tr \"again 1\", Empty\n"
           "WScript.Echo \"again1=\" & Hex(Err.Number)\n"
           "Err.Clear\n"
           "z.Tr \"again 2\", Empty\n"
           "WScript.Echo \"again2=\" & Hex(Err.Number)\n";
}

std::string JsStaying(const std::wstring& go) {
    return "function Call(f) { try { f(); return \"0\"; } catch (e) { return (e.number >>> 0).toString(16); } }\n"
           "var z = new ActiveXObject(\"Zavetra.Connect\");\n"
           "WScript.Echo(\"held=\" + Call(function () { z.Br(\"held here\", [\"n\", 1]); }));\n"
           "WScript.Echo(\"refused=\" + Call(function () { z.Tr(\"no log window\", null); }));\n"
           + JsWaitFor(go) +
           "WScript.Echo(\"again1=\" + Call(function () { z.Tr(\"again 1\", null); }));\n"
           "WScript.Echo(\"again2=\" + Call(function () { z.Tr(\"again 2\", null); }));\n";
}

const StayingClient kStaying[] = {
    {"VBScript", L"staying.vbs", &VbsStaying},
    {"JScript", L"staying.js", &JsStaying},
};

class HeldCloseStaying : public HeldClose, public ::testing::WithParamInterface<StayingClient> {};

TEST_P(HeldCloseStaying, TheHeldClientIsTracedAgainOnceANewClientOpensTheLog) {
    const StayingClient& s = GetParam();
    const std::wstring go = SignalFile(L"heldclose-go");
    CScriptClient& held = Client();
    ASSERT_TRUE(held.Start(s.file, s.script(go)));
    // Until another client comes, its calls are refused (no log window).
    ASSERT_NO_FATAL_FAILURE(CloseTheLogWindowAtTheBreak(held, L"refused="));

    // Another client comes back: a new log window, its call traced.
    CScriptClient& next = Client();
    ASSERT_TRUE(next.Start(L"comesback.vbs", VbsClient("z.Tr \"came back\", Empty\n"
                                                       "WScript.Echo \"r=\" & Hex(Err.Number)")));
    EXPECT_EQ(0u, next.Wait(60000));
    EXPECT_EQ(L"r=0\r\nend\r\n", next.Output());
    ASSERT_TRUE(zv.FindLogWindow(10000));
    ASSERT_NE(nullptr, zv.WaitForLine(L"came back", 10000));

    Signal(go);
    EXPECT_EQ(0u, held.Wait(30000));
    const std::wstring waited = s.engine[0] == 'V' ? L"waited=445\r\n" : L"";
    EXPECT_EQ(L"held=80010108\r\nrefused=80010108\r\n" + waited + L"again1=0\r\nagain2=0\r\n", held.Output());
    EXPECT_NE(nullptr, zv.WaitForLine(L"again 1", 10000));
    EXPECT_NE(nullptr, zv.WaitForLine(L"again 2", 10000));
}

INSTANTIATE_TEST_SUITE_P(Engines, HeldCloseStaying, ::testing::ValuesIn(kStaying),
                         [](const ::testing::TestParamInfo<StayingClient>& info) {
                             return std::string(info.param.engine);
                         });

}  // namespace
