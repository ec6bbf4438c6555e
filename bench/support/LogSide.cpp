// The log side of the log window benchmark, shared by its runs (see LogSide.h).
#include "bench/support/LogSide.h"

#include <algorithm>

#include "bench/support/LogNodes.h"
#include "bench/support/Timing.h"
#include "bench/support/Unmeasured.h"
#include "logwindows/LogTreeFrame.h"
#include "logwindows/LogTreeThread.h"
#include "server/core/LogNode.h"
#include "server/core/Messages.h"
#include "server/core/NodeAlgo.h"

// Returns as soon as the queue is empty, without TranslateMessage.
void Drain() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
}

// Builds a call of client 1 with four members: an object "dict" with two child members, then
// "count", "when" and "label". Each member is passed the previous sibling so they chain.
CLogNode* MakeCall(CLogNode* pPrev, DWORD nKey) {
    CLogNode* pCall = AllocNode();
    CLogEntry* e = pCall->m_pEntry;
    e->m_name = L"after load";
    e->SetKind(LOGK_CALL);
    e->SetClientId(1);
    e->m_key = nKey;
    CLogNode* m = Member(pCall, nullptr, L"dict", L"IDispatch*", L"IDictionary", LOGK_OBJECT, 0x1000);
    CLogNode* c = Member(m, nullptr, L"Count", L"LONG", L"2, 0x00000002", LOGK_MEMBER, 0);
    Member(m, c, L"CompareMode", L"LONG", L"0, 0x00000000", LOGK_MEMBER, 0);
    m = Member(pCall, m, L"count", L"LONG", L"2, 0x00000002", LOGK_MEMBER, 0);
    m = Member(pCall, m, L"when", L"DATE", L"12/10/2026 3:22:27 PM", LOGK_MEMBER, 0);
    Member(pCall, m, L"label", L"BSTR", L"some text", LOGK_MEMBER, 0);
    e->SetFlags(LOGF_MEMBER_TREE);
    if (pPrev) {
        pPrev->m_pNext = pCall;
        pCall->m_pBack = pPrev;
    }
    return pCall;
}

bool StartLog(CLogSide& s) {
    // The drop window is a message-only window (parent HWND_MESSAGE), so it gets posted messages
    // but is never shown.
    s.hDrop = ::CreateWindowExW(0, L"ZvBenchDrop", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                ::GetModuleHandleW(nullptr), nullptr);
    s.pThread = dynamic_cast<CLogTreeThread*>(CLogTreeThread::CreateForMainFrame(s.hDrop));
    // On failure false is returned and hDrop is left created.
    if (!s.pThread) return false;
    // The loop below polls every 10 ms with no limit until the frame exists and is visible, so a
    // log thread that never shows its frame blocks here.
    s.pThread->ResumeThread();
    while (!s.pThread->m_pLogFrame || !::IsWindowVisible(s.pThread->m_pLogFrame->m_hWnd)) ::Sleep(10);
    Drain();
    s.pFrame = s.pThread->m_pLogFrame;
    s.hLog = s.pFrame->m_hWnd;
    ::MoveWindow(s.hLog, 0, 0, 800, 600, TRUE);
    return true;
}

void StopLog(CLogSide& s) {
    // Waiting on the thread's handle before the delete makes sure the thread has ended before its
    // object is freed. The drop window and the node pools go only after that.
    s.pThread->PostThreadMessage(UM_LOGTHREAD_QUIT, 0, 0);
    ::WaitForSingleObject(s.pThread->m_hThread, INFINITE);
    delete s.pThread;
    ::DestroyWindow(s.hDrop);
    Drain();
    ReleaseNodePools();
}

double HandOver(const CLogSide& s, CLogNode* pNode, DWORD msLimit, bool& bTimedOut) {
    const double t0 = Now();
    DWORD_PTR r = 0;
    // SendMessageTimeoutW returns 0 both on timeout and on failure, and both count as timed out.
    // bTimedOut is only ever set, never cleared, so it must start false and stays set across later
    // calls.
    if (!::SendMessageTimeoutW(s.hLog, UM_ADD_ENTRY, reinterpret_cast<WPARAM>(pNode), 0, SMTO_NORMAL, msLimit, &r)) {
        bTimedOut = true;
        return Now() - t0;
    }
    for (;;) {
        MSG msg;
        // Only UM_CONTINUE for hDrop is taken off the queue; other messages stay queued.
        if (::PeekMessageW(&msg, s.hDrop, UM_CONTINUE, UM_CONTINUE, PM_REMOVE)) break;
        const double waited = Now() - t0;
        if (waited * 1000 >= msLimit) {
            bTimedOut = true;
            return waited;
        }
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, msLimit - static_cast<DWORD>(waited * 1000), QS_POSTMESSAGE);
    }
    return Now() - t0;
}

// Keeps handing over after a timeout, while bTimedOut stays set. With nKey 0 and n 300, the keys
// used are 0..299 and nKey ends at 300.
CLogNode* HandOverCalls(const CLogSide& s, int n, DWORD& nKey, DWORD msLimit, bool& bTimedOut) {
    CLogNode* pLast = nullptr;
    for (int i = 0; i < n; ++i) {
        pLast = MakeCall(pLast, nKey++);
        HandOver(s, pLast, msLimit, bTimedOut);
    }
    return pLast;
}

// Prints nothing for a case that ran and did not time out.
void TellBounded(const std::string& name, bool bRun, bool bTimedOut, double dBound) {
    if (!bRun)
        CaseMeasuredNothing(name, "not run: a case before it left the log thread busy");
    else if (bTimedOut)
        CaseMeasuredNothing(name, "bounded: the log thread was still busy after %.0f s", dBound);
}

// Both the track and the position carry nTrack. The remaining time to the deadline becomes the
// timeout, at least 1 ms: 0.25 s left gives 250 ms, and a passed deadline gives 1 ms.
bool ScrollBounded(HWND hLog, UINT nCode, int nTrack, double deadline) {
    SCROLLINFO si{sizeof(si), SIF_ALL};
    si.nTrackPos = nTrack;
    si.nPos = nTrack;
    const double ms = std::max((deadline - Now()) * 1000, 1.0);
    DWORD_PTR r = 0;
    return ::SendMessageTimeoutW(hLog, UM_SCROLLBAR, nCode, reinterpret_cast<LPARAM>(&si), SMTO_NORMAL,
                                 static_cast<UINT>(ms), &r) != 0;
}

bool KeyBounded(HWND hView, UINT vk, double deadline) {
    // Same conversion as ScrollBounded: the time left to the deadline in ms, at least 1.
    const double ms = std::max((deadline - Now()) * 1000, 1.0);
    DWORD_PTR r = 0;
    return ::SendMessageTimeoutW(hView, WM_KEYDOWN, vk, 0, SMTO_NORMAL, static_cast<UINT>(ms), &r) != 0;
}
