// Client numbers with real client objects in this process and the real main
// frame: a number names one client in a log. A client that was connected
// before the log was emptied (its log window closed at a break or outside a
// call) shows a number of the new log at its next call, none that a client
// of the new log already shows, also after a forced stop.
#include <gtest/gtest.h>

#include <windows.h>
#include <oleauto.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "mainframe_test.h"
#include "server/app/Connect.h"
#include "server/core/LogNode.h"

namespace {

using CClient = CComObject<CConnect>;

struct Emptying {
    const char* name;
    bool bAtABreak;  // the log window closed while the old client's call is held
};

const Emptying kEmptyings[] = {{"ClosedAtABreak", true}, {"ClosedOutsideACall", false}};

class ClientIds : public MainFrameTest, public ::testing::WithParamInterface<Emptying> {
protected:
    void TearDown() override {
        for (CClient* p : m_clients) p->Release();
        m_clients.clear();
        PumpMessages(20);
        MainFrameTest::TearDown();
    }
    CClient* NewClient() {
        CClient* p = nullptr;
        EXPECT_EQ(S_OK, CClient::CreateInstance(&p));
        if (p) {
            p->AddRef();
            m_clients.push_back(p);
        }
        return p;
    }
    static HRESULT Call(CClient* p, LPCWSTR pszLabel, bool bBreak = false) {
        BSTR label = ::SysAllocString(pszLabel);
        VARIANT empty;
        ::VariantInit(&empty);
        const HRESULT hr = bBreak ? p->Br(label, empty) : p->Tr(label, empty);
        ::SysFreeString(label);
        return hr;
    }
    // Label and client number of each line of the log, in order.
    static std::vector<std::pair<std::wstring, int>> Lines(CZavetraDoc* pDoc) {
        std::vector<std::pair<std::wstring, int>> lines;
        for (CLogNode* p = pDoc->GetHead(); p; p = p->m_pNext)
            lines.emplace_back(static_cast<LPCOLESTR>(p->m_pEntry->m_name), p->m_pEntry->ClientId());
        return lines;
    }
    std::vector<CClient*> m_clients;
};

TEST_P(ClientIds, AClientOfTheOldLogTakesANumberNoClientOfTheNewLogShows) {
    MainFrameHost host;
    ASSERT_TRUE(host.IsOpen());
    CClient* pC = NewClient();
    CClient* pA = NewClient();
    ASSERT_TRUE(pC && pA);
    ASSERT_EQ(2, pA->m_nClientId);
    ASSERT_EQ(S_OK, Call(pA, L"a before"));

    if (GetParam().bAtABreak) {
        // The user closes the log window while A's call is held.
        FakeLog::Get().onAddEntry = [](HWND, CLogNode*) {
            ::PostThreadMessageW(::GetCurrentThreadId(), FAKE_CLOSE_LOGWINDOW, 0, 0);
        };
        EXPECT_EQ(RPC_E_DISCONNECTED, Call(pA, L"a held", true));
        FakeLog::Get().onAddEntry = nullptr;
    } else {
        ASSERT_NO_FATAL_FAILURE(CloseLogWindowOutsideCall(host));
    }
    ASSERT_EQ(CMainFrame::STATE_NO_LOGWINDOW, host.Frame()->GetTraceState());

    // A new client opens a new log with three objects; Release Memory is not
    // offered (clients are connected), a client is killed, Stop twice.
    std::vector<CClient*> d;
    for (int i = 0; i < 3; ++i) d.push_back(NewClient());
    ASSERT_TRUE(d[0] && d[1] && d[2]);
    ASSERT_EQ(CMainFrame::STATE_READY, host.Frame()->GetTraceState());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(S_OK, Call(d[i], (L"d" + std::to_wstring(i + 1)).c_str()));
    ::PostMessageW(host.Hwnd(), UM_FORCED_STOP, 0, 0);
    PumpMessages(20);
    EXPECT_EQ(S_OK, Call(pA, L"a again"));
    EXPECT_EQ(S_OK, Call(d[0], L"d1 again"));
    EXPECT_EQ(S_OK, Call(pA, L"a last"));

    const auto lines = Lines(host.Doc());
    std::map<std::wstring, int> numberOf;
    for (const auto& [label, n] : lines) numberOf[label] = n;
    ASSERT_EQ(1u, numberOf.count(L"a again")) << testing::PrintToString(lines);
    // The new log's clients are numbered from the one that opened it.
    EXPECT_EQ(1, numberOf[L"d1"]);
    EXPECT_EQ(2, numberOf[L"d2"]);
    EXPECT_EQ(3, numberOf[L"d3"]);
    EXPECT_EQ(1, numberOf[L"d1 again"]);
    // A takes the next number and keeps it.
    EXPECT_EQ(4, numberOf[L"a again"]);
    EXPECT_EQ(4, numberOf[L"a last"]);
    EXPECT_EQ(4, pA->m_nClientId);
    // No number names two clients in the log.
    std::map<int, std::set<char>> clientsOf;
    for (const auto& [label, n] : lines) clientsOf[n].insert(static_cast<char>(label[0] == L'a' ? 'A' : label[1]));
    for (const auto& [n, clients] : clientsOf) EXPECT_EQ(1u, clients.size()) << "Client = " << n;
}

INSTANTIATE_TEST_SUITE_P(Emptyings, ClientIds, ::testing::ValuesIn(kEmptyings),
                         [](const ::testing::TestParamInfo<Emptying>& info) { return std::string(info.param.name); });

// A client that takes a new number when the ids are used up in the new log
// is refused with the message and keeps trying at its next call.
TEST_F(MainFrameTest, AClientOfTheOldLogIsRefusedWhenTheNewLogHasNoNumberLeft) {
    MainFrameHost host;
    ASSERT_TRUE(host.IsOpen());
    CClient* pA = nullptr;
    ASSERT_EQ(S_OK, CClient::CreateInstance(&pA));
    pA->AddRef();
    ASSERT_NO_FATAL_FAILURE(CloseLogWindowOutsideCall(host));
    CClient* pD = nullptr;
    ASSERT_EQ(S_OK, CClient::CreateInstance(&pD));
    pD->AddRef();
    boxes.TakeTexts();
    g_nClientId = 255;
    BSTR label = ::SysAllocString(L"a");
    VARIANT empty;
    ::VariantInit(&empty);
    EXPECT_EQ(RPC_E_DISCONNECTED, pA->Tr(label, empty));
    ASSERT_TRUE(boxes.WaitForTexts(1));
    EXPECT_EQ(L"The number of clients exceeds the maximum limit.\nRelease the memory.", Joined(boxes.TakeTexts()));
    EXPECT_EQ(nullptr, host.Doc()->GetHead()) << "a refused call joined the log";
    ::SysFreeString(label);
    pA->Release();
    pD->Release();
    PumpMessages(20);
}

}  // namespace
