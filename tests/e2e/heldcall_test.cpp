// A call held at a break while other clients come and go: the user opens a
// member of the held call below the captured levels, so the program reads
// the held client's objects, and COM delivers the other clients' creations,
// calls and releases in the middle of that read. The held call stays held
// and ReStart lets it go.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "GetterObject.h"
#include "LogWindow.h"
#include "ObjInfoWindow.h"
#include "StartZavetra.h"

namespace {

bool Contains(const std::wstring& s, const std::wstring& part) { return s.find(part) != std::wstring::npos; }

// What the objects of one chain share: whether reads are held, and the
// events of a held read.
struct ChainReads {
    std::atomic<bool> bHold{false};
    HANDLE hEntered = CreateEventW(nullptr, TRUE, FALSE, nullptr);   // a held read has begun
    HANDLE hGo = CreateEventW(nullptr, TRUE, FALSE, nullptr);        // held reads may return
    ~ChainReads() {
        CloseHandle(hEntered);
        CloseHandle(hGo);
    }
};

// Link n of a chain: the getters Depth and Next (link n + 1), deeper than
// the capture goes.
class CChainLink : public CGetterObject {
public:
    static constexpr int kLinks = 12;
    CChainLink(ITypeInfo* pInfo, ChainReads& reads, int depth) : CGetterObject(pInfo), m_reads(reads), m_depth(depth) {}

protected:
    HRESULT Get(DISPID id, VARIANT* r) override {
        if (m_reads.bHold) {
            SetEvent(m_reads.hEntered);
            WaitForSingleObject(m_reads.hGo, 60000);
        }
        if (id == 1) {
            V_VT(r) = VT_I4;
            V_I4(r) = m_depth;
            return S_OK;
        }
        if (id != 2) return DISP_E_MEMBERNOTFOUND;
        if (m_depth < kLinks) {
            V_VT(r) = VT_DISPATCH;
            V_DISPATCH(r) = new CChainLink(TypeInfo(), m_reads, m_depth + 1);
        }
        return S_OK;
    }

private:
    ChainReads& m_reads;
    int m_depth;
};

// Client A on a thread of this process: Br "a held" with the chain as "top".
struct HeldClient {
    ChainReads reads;
    HRESULT hr = E_PENDING;
    HANDLE hThread = nullptr;

    bool Start() {
        hThread = CreateThread(nullptr, 0, &HeldClient::Run, this, 0, nullptr);
        return hThread != nullptr;
    }
    // The thread's end, waited for; false when it is still running.
    bool Wait(DWORD ms) { return hThread && WaitForSingleObject(hThread, ms) == WAIT_OBJECT_0; }
    ~HeldClient() {
        SetEvent(reads.hGo);
        if (hThread) {
            WaitForSingleObject(hThread, 30000);
            CloseHandle(hThread);
        }
    }
    static DWORD WINAPI Run(LPVOID p) {
        auto* self = static_cast<HeldClient*>(p);
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        IConnect* c = nullptr;
        HRESULT hr = CoCreateInstance(CLSID_Connect, nullptr, CLSCTX_LOCAL_SERVER, IID_IConnect, reinterpret_cast<void**>(&c));
        ITypeInfo* pInfo = MakeGetterType(L"DChain", {{L"Depth", VT_I4}, {L"Next", VT_DISPATCH}});
        if (SUCCEEDED(hr) && pInfo) {
            auto* top = new CChainLink(pInfo, self->reads, 1);
            hr = TraceObject(c, L"a held", true, L"top", top);
            top->Release();
        }
        if (c) c->Release();
        if (pInfo) pInfo->Release();
        self->hr = hr;
        CoUninitialize();
        return 0;
    }
};

class HeldCall : public ZavetraWithClients {
protected:
    void TearDown() override {
        // A held call that the test could not let go would keep the program.
        if (zv.Running() && a.hThread && !a.Wait(0)) {
            SetEvent(a.reads.hGo);
            zv.Command(kCmdRestart);
            if (!a.Wait(5000)) {
                zv.Command(kCmdStop);
                zv.Command(kCmdStop);
                a.Wait(10000);
            }
        }
        ZavetraWithClients::TearDown();
    }

    // Starts A and waits until its call is held.
    void HoldA() {
        ASSERT_TRUE(a.Start());
        held = zv.WaitForLine(L"a held");
        ASSERT_NE(nullptr, held) << "A's call is not shown";
        EXPECT_FALSE(a.Wait(500)) << "A's call was not held: " << std::hex << a.hr;
        EXPECT_TRUE(zv.ButtonEnabled(kCmdRestart));
    }

    // Opens the links of the held chain one below the other, down to the
    // first one whose members were not captured; the program reads them
    // from A. Returns that link's item (its members load as it opens).
    HTREEITEM OpenBelowTheCapturedLevels() {
        CRemoteTree& tree = zv.Tree();
        HTREEITEM link = FindChildEndingWith(tree, held, L" top");
        for (int i = 0; link && i < CChainLink::kLinks; ++i) {
            SendMessageW(tree.Window(), TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(link));
            HTREEITEM next = FindChildEndingWith(tree, link, L" Next");
            if (!next) return nullptr;
            if (!tree.Child(next)) return next;   // not captured: the expansion above asked for it
            link = next;
        }
        return nullptr;
    }

    // The held call is still held and offers what a held call offers; ReStart
    // lets it go with S_OK.
    void ExpectHeldAndRestartLetsItGo() {
        EXPECT_TRUE(zv.ButtonEnabled(kCmdRestart)) << "ReStart is not offered for the held call";
        EXPECT_TRUE(zv.ButtonEnabled(kCmdStepOver));
        EXPECT_FALSE(zv.ButtonEnabled(kCmdBreak));
        EXPECT_TRUE(zv.ButtonEnabled(kCmdStop));
        EXPECT_TRUE(IsWindowEnabled(zv.Tree().Window())) << "the held call's tree takes no input";
        EXPECT_FALSE(a.Wait(0)) << "A's call ended: " << std::hex << a.hr;
        zv.Command(kCmdRestart);
        ASSERT_TRUE(a.Wait(15000)) << "ReStart did not let A's call go";
        EXPECT_EQ(S_OK, a.hr) << std::hex << a.hr;
    }

    HeldClient a;
    HTREEITEM held = nullptr;
};

bool HasLine(const std::vector<std::wstring>& lines, const std::wstring& part) {
    for (const std::wstring& s : lines)
        if (Contains(s, part)) return true;
    return false;
}

// B traces once and ends while A is held: its release waits until the
// program reads A's objects, and comes in the middle of that read.
TEST_F(HeldCall, ClientLeavingWhileTheHeldCallsMembersLoadChangesNothingOfIt) {
    const std::wstring endB = SignalFile(L"end-b");
    CScriptClient& b = Client();
    ASSERT_TRUE(b.Start(L"leaving-b.vbs", VbsClient("z.Tr \"b traced\", Array(\"n\", 1)\n"
                                                     "WScript.Echo \"b=\" & Hex(Err.Number)\n" +
                                                     VbsWaitFor(endB))));
    ASSERT_NE(nullptr, zv.WaitForLine(L"b traced"));
    ASSERT_NO_FATAL_FAILURE(HoldA());
    Signal(endB);
    ASSERT_TRUE(WaitUntil([&] { return Contains(b.Output(), L"end"); }, 30000)) << Narrow(b.Output());
    EXPECT_EQ(L"b=0\r\nend\r\n", b.Output());
    Sleep(500);   // its release is on its way

    HTREEITEM member = OpenBelowTheCapturedLevels();
    ASSERT_NE(nullptr, member) << "no member below the captured levels";
    EXPECT_TRUE(WaitUntil([&] { return zv.Tree().Child(member) != nullptr; }, 15000)) << "the members did not load";
    EXPECT_EQ(0u, b.Wait(15000)) << "B's release was not taken";

    ExpectHeldAndRestartLetsItGo();
    ASSERT_TRUE(zv.WaitForNoClients());
    const std::vector<std::wstring> lines = zv.AllCallLines();
    EXPECT_TRUE(HasLine(lines, L"b traced")) << testing::PrintToString(lines);
    EXPECT_TRUE(HasLine(lines, L"a held")) << testing::PrintToString(lines);
}

// B connects, traces and ends while a getter of A is still reading for the
// member load: its call cannot be taken during the read and is refused.
TEST_F(HeldCall, ClientComingAndGoingDuringASlowMemberLoadChangesNothingOfIt) {
    ASSERT_NO_FATAL_FAILURE(HoldA());
    a.reads.bHold = true;
    HTREEITEM member = OpenBelowTheCapturedLevels();
    ASSERT_NE(nullptr, member) << "no member below the captured levels";
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(a.reads.hEntered, 15000)) << "the member load read nothing of A";

    CScriptClient& b = Client();
    ASSERT_TRUE(b.Start(L"passing-b.vbs", VbsClient("z.Tr \"b during the read\", Array(\"n\", 1)\n"
                                                     "WScript.Echo \"b=\" & Hex(Err.Number)")));
    EXPECT_EQ(0u, b.Wait(30000)) << "B was not served during the read";
    EXPECT_EQ(L"b=80010108\r\nend\r\n", b.Output());
    a.reads.bHold = false;
    SetEvent(a.reads.hGo);
    EXPECT_TRUE(WaitUntil([&] { return zv.Tree().Child(member) != nullptr; }, 15000)) << "the members did not load";

    ExpectHeldAndRestartLetsItGo();
    // The refused call comes into the log once the held client has gone.
    EXPECT_NE(nullptr, zv.WaitForLine(L"b during the read", 15000));
    ASSERT_TRUE(zv.WaitForNoClients());
}

// B ends while A's call is held and nothing of A is read: its release
// waits until the break ends, and so does its process.
TEST_F(HeldCall, ClientEndingWhileAnotherIsHeldWaitsUntilTheBreakEnds) {
    const std::wstring endB = SignalFile(L"end-b");
    CScriptClient& b = Client();
    ASSERT_TRUE(b.Start(L"ending-b.vbs", VbsClient("WScript.Echo \"connected\"\n" + VbsWaitFor(endB))));
    ASSERT_TRUE(WaitUntil([&] { return Contains(b.Output(), L"connected"); }, 30000)) << Narrow(b.Output());
    ASSERT_NO_FATAL_FAILURE(HoldA());
    Signal(endB);
    ASSERT_TRUE(WaitUntil([&] { return Contains(b.Output(), L"end"); }, 30000)) << Narrow(b.Output());
    EXPECT_EQ(static_cast<DWORD>(STILL_ACTIVE), b.Wait(3000)) << "B ended during the break";
    ExpectHeldAndRestartLetsItGo();
    EXPECT_EQ(0u, b.Wait(30000)) << "B's release was not taken after the break";
    EXPECT_TRUE(zv.WaitForNoClients());
}

// Killed while its release waits for the break, B stays counted, as a
// client that died while connected.
TEST_F(HeldCall, ClientKilledWhileItsEndWaitsForTheBreakCountsAsDead) {
    const std::wstring endB = SignalFile(L"end-b");
    CScriptClient& b = Client();
    ASSERT_TRUE(b.Start(L"killed-b.vbs", VbsClient("WScript.Echo \"connected\"\n" + VbsWaitFor(endB))));
    ASSERT_TRUE(WaitUntil([&] { return Contains(b.Output(), L"connected"); }, 30000)) << Narrow(b.Output());
    ASSERT_NO_FATAL_FAILURE(HoldA());
    Signal(endB);
    ASSERT_TRUE(WaitUntil([&] { return Contains(b.Output(), L"end"); }, 30000)) << Narrow(b.Output());
    ASSERT_EQ(static_cast<DWORD>(STILL_ACTIVE), b.Wait(1000)) << "B ended during the break";
    b.Kill();
    ExpectHeldAndRestartLetsItGo();
    // A's thread has ended, so its release has been taken, and the log
    // window's buttons followed the count then: Release Memory would be
    // offered if B were not counted.
    EXPECT_FALSE(zv.ButtonEnabled(kCmdReleaseMemory)) << "the killed client was not counted";
    EXPECT_FALSE(IsWindowVisible(zv.MainWindow()));
    EXPECT_FALSE(IsWindowEnabled(zv.Tree().Window()));
}

}  // namespace
