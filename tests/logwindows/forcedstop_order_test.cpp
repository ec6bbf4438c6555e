// A forced stop (Stop twice, as the keys give it: accelerator commands on
// the log thread) with the real main frame and the real log window, in every
// order in which the two Stops, the calls of a client that still traces and
// the end of a break can reach the two threads. Whatever the order, once the
// forced stop has been taken no stop outlives it: the log window holds no
// Stop, Break or pause, the main frame is ready, the forced-stop flag is
// down, Stop is offered only while a client is counted, and the next calls
// are traced.
#include <gtest/gtest.h>

#include "logwin_host.h"

#include <commctrl.h>

#include <string>
#include <thread>
#include <vector>

#include "resources/LogWindowRes.h"
#include "server/core/Globals.h"
#include "server/core/Messages.h"

namespace {

// One step of an order:
//   S  Stop pressed (the key's accelerator command), on the log thread; what
//      it posts to the main thread waits there until the main thread takes it
//   K  Stop pressed so that the log thread takes the key while the next call
//      is on its way: its capture is done, its hand-over not yet handled
//   B  Break pressed
//   C  a call of the client that still traces, handed over by the main
//      thread (which takes the wait loop's messages queued so far first)
//   P  the main thread takes what is queued for it (its message loop)
//   H  a call held at its break; while it is held the keys in `held` are
//      pressed on the log thread (R ReStart, S Stop), then the main thread
//      takes them in its wait loop
struct Order {
    const char* name;
    const char* steps;
    const char* held;               // keys pressed during the H step
    std::vector<UINT> codes;        // the codes of the C and H calls, in order
    size_t nBoxes;                  // "Forced stop" boxes shown
};

const Order kOrders[] = {
    // Both Stops are taken before anything else comes: the baseline.
    {"StopStopThenCalls", "SSPCC", "", {0, 0}, 0},
    // The second Stop reaches the log thread while a call is handed over:
    // the forced stop ends that call, and the answer the log window gave it
    // (ended as stopped) is no answer to the call after.
    {"StopStopDuringAHandOver", "SKCC", "", {3, 0}, 0},
    {"BreakStopStopDuringAHandOver", "BSKCC", "", {3, 0}, 0},
    {"StopStopDuringAHandOverThenPump", "SKCPC", "", {3, 0}, 0},
    // Both Stops before the calls come: the first call's capture gives up
    // (its box lets the main thread take the forced stop); the next are traced.
    {"StopStopThenCallsBeforeTheForcedStopIsTaken", "SSCCC", "", {3, 0, 0}, 1},
    // The first Stop ends a call; the second one comes outside any call.
    {"StopCallStopCall", "SCSPC", "", {2, 0}, 0},
    // Before the main thread takes the forced stop, the next call's capture
    // gives up.
    {"StopCallStopCallNoPump", "SCSC", "", {2, 3}, 1},
    // Both keys while a call is held: the first ends it, the second forces.
    {"HeldStopStopCall", "HPC", "SS", {2, 0}, 0},
    {"HeldStopStopCallNoPump", "HC", "SS", {2, 3}, 1},
    // The break ends first (ReStart), then both Stops.
    {"HeldRestartStopStopCall", "HPC", "RSS", {0, 0}, 0},
    {"HeldRestartStopStopCallsNoPump", "HCC", "RSS", {0, 3, 0}, 1},
    {"HeldRestartStopStopDuringAHandOver", "HKCC", "RS", {0, 3, 0}, 0},
};

// The key of step K: a hook on the log thread presses Stop there when the
// next hand-over arrives, before the log window handles it.
HWND g_hKeyLog = nullptr;
LRESULT CALLBACK KeyBeforeHandOver(int nCode, WPARAM wParam, LPARAM lParam) {
    auto* cwp = reinterpret_cast<CWPSTRUCT*>(lParam);
    if (nCode == HC_ACTION && g_hKeyLog && cwp->hwnd == g_hKeyLog && cwp->message == UM_ADD_ENTRY) {
        const HWND hLog = g_hKeyLog;
        g_hKeyLog = nullptr;
        ::SendMessageW(hLog, WM_COMMAND, MAKEWPARAM(ID_TRACE_STOP, 1), 0);
    }
    return ::CallNextHookEx(nullptr, nCode, wParam, lParam);
}

class ForcedStopOrder : public ::testing::TestWithParam<Order> {
protected:
    void SetUp() override {
        g_nClients = 0;
        g_bForcedStop = 0;
        m_host = std::make_unique<LogHost>();
        ASSERT_NE(nullptr, m_host->LogFrame());
        m_hMain = m_host->Main()->m_hWnd;
        // A client that no longer calls (killed, say) stays counted.
        ASSERT_EQ(0, ::SendMessageW(m_hMain, UM_CLIENT_CONNECT, 0, 0));
        ::VariantInit(&m_empty);
        m_hHook = ::SetWindowsHookExW(WH_CALLWNDPROC, KeyBeforeHandOver, nullptr,
                                      ::GetWindowThreadProcessId(m_host->LogWnd(), nullptr));
        ASSERT_NE(nullptr, m_hHook);
    }
    void TearDown() override {
        if (m_hHook) ::UnhookWindowsHookEx(m_hHook);
        g_hKeyLog = nullptr;
        m_host.reset();
        g_nClients = 0;
        g_bForcedStop = 0;
    }

    UINT Trace(LPCWSTR pszLabel, bool bBreak) {
        return static_cast<UINT>(::SendMessageW(m_hMain, UM_TRACE,
                                                reinterpret_cast<WPARAM>(MakeCall(pszLabel, 2, 0, bBreak)),
                                                reinterpret_cast<LPARAM>(&m_empty)));
    }
    // A key of the log window as its accelerator gives it.
    static void Key(HWND hLog, UINT nID) { ::SendMessageW(hLog, WM_COMMAND, MAKEWPARAM(nID, 1), 0); }

    // A call held at its break while another thread presses the keys.
    UINT HeldCall(const char* keys) {
        CLogTreeFrame* pFrame = m_host->LogFrame();
        const HWND hLog = m_host->LogWnd();
        std::thread user([=] {
            const ULONGLONG end = ::GetTickCount64() + 5000;
            while (!pFrame->IsPaused() && ::GetTickCount64() < end) ::Sleep(5);
            for (const char* k = keys; *k; ++k) Key(hLog, *k == 'R' ? ID_TRACE_RESTART : ID_TRACE_STOP);
            // Nothing was held, or the keys left it held: let it go.
            if (pFrame->IsPaused()) Key(hLog, ID_TRACE_RESTART);
        });
        const UINT nCode = Trace(L"held", true);
        user.join();
        return nCode;
    }

    // The Stop button once the log window's idle update has run.
    bool StopOffered() {
        ::PostMessageW(m_host->LogWnd(), WM_NULL, 0, 0);
        ::Sleep(100);
        bool bOn = false;
        m_host->OnLog([&] {
            bOn = ::SendMessageW(m_host->LogFrame()->GetToolBar().m_hWnd, TB_ISBUTTONENABLED, ID_TRACE_STOP, 0) != 0;
        });
        return bOn;
    }

    BoxCloser m_boxes;
    HHOOK m_hHook = nullptr;
    std::unique_ptr<LogHost> m_host;
    HWND m_hMain = nullptr;
    VARIANT m_empty;
};

TEST_P(ForcedStopOrder, NoStopOutlivesTheForcedStop) {
    const Order& o = GetParam();
    const HWND hLog = m_host->LogWnd();
    std::vector<UINT> codes;
    for (const char* s = o.steps; *s; ++s) {
        switch (*s) {
        case 'S': Key(hLog, ID_TRACE_STOP); break;
        case 'K': g_hKeyLog = hLog; break;
        case 'B': Key(hLog, ID_TRACE_BREAK); break;
        case 'C': codes.push_back(Trace((L"call " + std::to_wstring(codes.size())).c_str(), false)); break;
        case 'P': PumpFor(50); break;
        case 'H': codes.push_back(HeldCall(o.held)); break;
        }
    }
    EXPECT_EQ(o.codes, codes);
    EXPECT_EQ(nullptr, g_hKeyLog) << "no call came for the key";
    g_hKeyLog = nullptr;
    PumpFor(50);
    EXPECT_EQ(o.nBoxes, m_boxes.Texts().size()) << testing::PrintToString(m_boxes.Texts());
    PumpFor(50);

    CMainFrame* pMain = m_host->Main();
    CLogTreeFrame* pFrame = m_host->LogFrame();
    m_host->OnLog([&] {
        EXPECT_FALSE(pFrame->IsStopRequested());
        EXPECT_FALSE(pFrame->IsBreakRequested());
        EXPECT_FALSE(pFrame->IsPaused());
    });
    EXPECT_EQ(CMainFrame::STATE_READY, pMain->GetTraceState());
    EXPECT_EQ(0, g_bForcedStop);
    EXPECT_EQ(g_nClients != 0, StopOffered());

    // The clients that come now are traced, and so is the one still tracing.
    ASSERT_EQ(0, ::SendMessageW(m_hMain, UM_CLIENT_CONNECT, 0, 0));
    EXPECT_EQ(0u, Trace(L"new client", false));
    EXPECT_EQ(0u, Trace(L"again", false));
    EXPECT_TRUE(StopOffered());
    // A Stop now stops the next call, and only that one's client's calls.
    Key(hLog, ID_TRACE_STOP);
    EXPECT_EQ(2u, Trace(L"stopped", false));
}

INSTANTIATE_TEST_SUITE_P(Orders, ForcedStopOrder, ::testing::ValuesIn(kOrders),
                         [](const ::testing::TestParamInfo<Order>& info) { return std::string(info.param.name); });

}  // namespace
