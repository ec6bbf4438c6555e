// A JScript client killed while Zavetra reads the arguments of its call: a
// pair list with a hole early, 100,000 named members and length 2^32 - 1, or
// an object of 100,000 members (read through its type information, or walked
// when the engine gives none). Every call into the dead client would fail:
// the first one ends the read, the call is logged with what was read and,
// last, the answer that said the client is gone, and the next client is
// served within seconds, without Stop.
#include <gtest/gtest.h>

#include <string>

#include "LogWindow.h"
#include "RemoteBuffer.h"
#include "StartZavetra.h"

namespace {

bool Contains(const std::wstring& s, const std::wstring& part) { return s.find(part) != std::wstring::npos; }

// Whether the label shows an answer that says the client or its object is
// gone, as the value of a pair without a name.
bool ShowsGoneAnswer(const std::wstring& label) {
    static const wchar_t* const kCodes[] = {L"0x800706ba", L"0x800706be", L"0x800706bf", L"0x8007071c",
                                            L"0x80010108", L"0x80010007", L"0x80010012", L"0x80010008",
                                            L"0x80010006", L"0x80010114", L"0x800401fd", L"0x80080008"};
    if (!Contains(label, L"(? )")) return false;
    for (const wchar_t* code : kCodes)
        if (Contains(label, code)) return true;
    return false;
}

struct GoneCall {
    const char* label;
    const char* build;   // JScript that makes arg, the ObjectArray
    const wchar_t* first;   // what the first line below the call shows, read before the kill
};

const GoneCall kCalls[] = {
    {"pair list of length 2^32 - 1",
     "var arg = [\"a\", 1];\narg[4] = \"b\"; arg[5] = 2;\n"
     "for (var i = 0; i < 100000; i++) arg[\"m\" + i] = i;\narg[4294967294] = \"last\";\n", L"a = 1"},
    {"object", "var o = {};\nfor (var i = 0; i < 100000; i++) o[\"m\" + i] = i;\nvar arg = [\"o\", o];\n", L") o"},
    {"object without type information",
     "var o = {d: new ActiveXObject(\"Scripting.Dictionary\")};\n"
     "for (var i = 0; i < 100000; i++) o[\"m\" + i] = i;\nvar arg = [\"o\", o];\n", L") o"},
};

class ClientGone : public ZavetraWithClients, public ::testing::WithParamInterface<GoneCall> {};

TEST_P(ClientGone, KilledClientEndsTheReadOfItsCallAndTheNextClientIsServed) {
    const GoneCall& c = GetParam();
    CScriptClient& js = Client();
    ASSERT_TRUE(js.Start(L"gone-call.js", JsCallClient("gone call", c.build)));
    ASSERT_TRUE(WaitUntil([&] { return Contains(js.Output(), L"calling"); }, 60000)) << Narrow(js.Output());
    ASSERT_TRUE(WaitUntilTheCaptureRuns(zv, js)) << "no read was seen running: " << Narrow(js.Output());
    Sleep(1000);
    ASSERT_FALSE(Contains(js.Output(), L"r=")) << "the read ended before the client was killed";
    js.Kill();
    ASSERT_FALSE(js.Running());

    // The next client is served at once: no Stop is pressed.
    CScriptClient& next = Client();
    ASSERT_TRUE(next.Start(L"after-gone.vbs", VbsClient("z.Tr \"after gone\", Array(\"n\", 1)\n"
                                                        "WScript.Echo \"r=\" & Hex(Err.Number)")));
    EXPECT_EQ(0u, next.Wait(15000)) << "the next client was not served: " << Narrow(next.Output());
    EXPECT_EQ(L"r=0\r\nend\r\n", next.Output());
    EXPECT_NE(nullptr, zv.WaitForLine(L"after gone", 10000));

    // The killed client's call is logged: what was read, and last the answer
    // that ended the read.
    HTREEITEM line = zv.WaitForLine(L"gone call", 10000);
    ASSERT_NE(nullptr, line);
    const std::vector<std::wstring> members = zv.Tree().ChildLabels(line);
    ASSERT_FALSE(members.empty());
    EXPECT_TRUE(ShowsGoneAnswer(members.back())) << testing::PrintToString(members);
    int nShowing = 0;
    for (const std::wstring& m : members) nShowing += ShowsGoneAnswer(m) ? 1 : 0;
    EXPECT_EQ(1, nShowing) << testing::PrintToString(members);
    ASSERT_GE(members.size(), 2u) << testing::PrintToString(members);
    EXPECT_TRUE(Contains(members[0], c.first)) << testing::PrintToString(members);
}

INSTANTIATE_TEST_SUITE_P(GoneCalls, ClientGone, ::testing::ValuesIn(kCalls),
                         [](const ::testing::TestParamInfo<GoneCall>& info) { return TestNameOf(info.param.label); });

}  // namespace
