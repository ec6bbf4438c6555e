/*
 * Sets up what the log-window tests run on. LogHost opens the real main frame and document through
 * an MFC single-document template. RunOnThreadOf runs a function on another window's thread
 * through a hook on a sent message, and Recorder is a message-only window that keeps application
 * messages. Free helpers build and chain call and member nodes and read tree controls.
 * ResultSlotScope swaps the log thread's result-window slot for one made of the base classes. The
 * waiting helpers all rest on PumpFor, which dispatches this thread's queue and drops WM_QUIT so a
 * closing frame never stops later pumping.
 */
#include "logwin_host.h"

#include <commctrl.h>


#include "resources/resource.h"
#include "server/app/ZavetraView.h"
#include "server/core/Messages.h"
#include "resources/LogWindowRes.h"
#include "framework/ToolBar.h"
#include <algorithm>

namespace {

// Registered by name at static initialisation, so the hook on the other thread sees the same
// message id.
const UINT kRunMessage = ::RegisterWindowMessageW(L"ZvTestRunOnThread");

// Runs on the target thread before the window procedure gets the message. The lParam tag must
// match what RunOnThreadOf sends, so another sender of the message is not read as carrying a
// function pointer.
LRESULT CALLBACK RunHook(int nCode, WPARAM wParam, LPARAM lParam) {
    auto* cwp = reinterpret_cast<CWPSTRUCT*>(lParam);
    if (nCode == HC_ACTION && cwp->message == kRunMessage && cwp->lParam == 0x5a5a)
        (*reinterpret_cast<const std::function<void()>*>(cwp->wParam))();
    return ::CallNextHookEx(nullptr, nCode, wParam, lParam);
}

}  // namespace

void RunOnThreadOf(HWND hWnd, const std::function<void()>& f) {
    DWORD tid = ::GetWindowThreadProcessId(hWnd, nullptr);
    // On the window's own thread no hook or message is needed.
    if (tid == ::GetCurrentThreadId()) {
        f();
        return;
    }
    // The hook covers only the target thread and is removed as soon as SendMessageW returns, so it
    // lives for this one call.
    HHOOK hook = ::SetWindowsHookExW(WH_CALLWNDPROC, RunHook, nullptr, tid);
    ::SendMessageW(hWnd, kRunMessage, reinterpret_cast<WPARAM>(&f), 0x5a5a);
    ::UnhookWindowsHookEx(hook);
}

// Pumps at least once, so PumpFor(0) dispatches what is already queued and returns; PumpFor(20)
// pumps about every 5 ms until the deadline.
void PumpFor(DWORD ms) {
    ULONGLONG end = ::GetTickCount64() + ms;
    for (;;) {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) continue;
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        if (::GetTickCount64() >= end) return;
        ::Sleep(5);
    }
}

LogHost::LogHost() {
    // OpenDocumentFile(nullptr) creates the document, frame and view as the application does at
    // start; the frame becomes the main window, so it is read back through AfxGetMainWnd.
    m_pTemplate = new CSingleDocTemplate(IDR_MAINFRAME, RUNTIME_CLASS(CZavetraDoc), RUNTIME_CLASS(CMainFrame),
                                         RUNTIME_CLASS(CZavetraView));
    m_pDoc = dynamic_cast<CZavetraDoc*>(m_pTemplate->OpenDocumentFile(nullptr));
    m_pFrame = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    m_hWnd = m_pFrame ? m_pFrame->m_hWnd : nullptr;
}

void LogHost::Close() {
    // A null handle (no frame was made) makes Close do nothing; the pump then handles what closing
    // posted.
    if (m_hWnd && ::IsWindow(m_hWnd)) ::SendMessageW(m_hWnd, WM_CLOSE, 0, 0);
    m_hWnd = nullptr;
    PumpFor(0);
}

// The frame closes before the template is deleted; a leftover WM_QUIT is dropped and the app's
// main-window pointer cleared, so the next LogHost does not see the destroyed frame.
LogHost::~LogHost() {
    Close();
    delete m_pTemplate;
    PumpFor(0);
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    if (CWinApp* app = AfxGetApp()) app->m_pMainWnd = nullptr;
}

Recorder::Recorder() {
    // The class is registered once per process through the local static; later recorders reuse it.
    static const ATOM atom = [] {
        WNDCLASSEXW wc{sizeof(wc)};
        wc.lpfnWndProc = Proc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = L"ZvTestRecorder";
        // One pointer of window bytes holds the Recorder; it is set only after creation, so
        // earlier messages fall to DefWindowProcW.
        wc.cbWndExtra = sizeof(void*);
        return ::RegisterClassExW(&wc);
    }();
    (void)atom;
    m_hWnd = ::CreateWindowExW(0, L"ZvTestRecorder", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               ::GetModuleHandleW(nullptr), nullptr);
    ::SetWindowLongPtrW(m_hWnd, 0, reinterpret_cast<LONG_PTR>(this));
}

Recorder::~Recorder() {
    if (m_hWnd) ::DestroyWindow(m_hWnd);
}

LRESULT CALLBACK Recorder::Proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    // Only WM_APP up to just below the registered-message range (0xC000) is kept; system messages
    // go to DefWindowProcW.
    if (m >= WM_APP && m < 0xC000) {
        if (auto* self = reinterpret_cast<Recorder*>(::GetWindowLongPtrW(h, 0))) {
            self->m_msgs.push_back(MSG{h, m, wp, lp, 0, {}});
            return 0;
        }
    }
    return ::DefWindowProcW(h, m, wp, lp);
}

// Pumps first so posted messages reach Proc, then returns the ids in arrival order and empties the
// store, so each call sees only newer messages.
std::vector<UINT> Recorder::Take() {
    PumpFor(0);
    std::vector<UINT> ids;
    for (const MSG& m : m_msgs) ids.push_back(m.message);
    m_msgs.clear();
    return ids;
}

// Members are named m0, m1 and so on; with bObjects the third member m2 gets key 0x1002 and the
// loadable flag. The member-tree flag is set only when nMembers is above zero.
CLogNode* MakeCall(LPCWSTR pszLabel, int nClient, DWORD nKey, bool bBreak, int nMembers, bool bObjects) {
    CLogNode* pCall = AllocNode();
    pCall->m_pEntry->m_name = pszLabel;
    pCall->m_pEntry->SetKind(LOGK_CALL);
    pCall->m_pEntry->SetClientId(nClient);
    pCall->m_pEntry->m_key = nKey;
    if (bBreak) pCall->m_pEntry->SetFlags(LOGF_BREAK);
    std::vector<CLogNode*> members;
    for (int i = 0; i < nMembers; ++i) {
        CLogNode* pMember = AllocNode();
        wchar_t name[16];
        wsprintfW(name, L"m%d", i);
        pMember->m_pEntry->m_name = name;
        pMember->m_pEntry->m_type = bObjects ? L"VT_DISPATCH" : L"VT_I4";
        pMember->m_pEntry->m_value = bObjects ? L"Object" : L"1";
        if (bObjects) {
            pMember->m_pEntry->SetKind(LOGK_OBJECT);
            pMember->m_pEntry->m_key = 0x1000 + i;
            pMember->m_pEntry->SetFlags(LOGF_LOADABLE);
        }
        members.push_back(pMember);
    }
    LinkMembers(pCall, members);
    if (nMembers) pCall->m_pEntry->SetFlags(LOGF_MEMBER_TREE);
    return pCall;
}

// With a null pPrev the call is returned unlinked and starts a new list.
CLogNode* LinkAfter(CLogNode* pPrev, CLogNode* pCall) {
    if (pPrev) {
        pPrev->m_pNext = pCall;
        pCall->m_pBack = pPrev;
    }
    return pCall;
}

// The first member hangs under the parent through m_pChildren, with its m_pBack pointing at the
// parent; the rest chain as siblings. An empty vector leaves the parent unchanged.
void LinkMembers(CLogNode* pParent, const std::vector<CLogNode*>& members) {
    CLogNode* pPrev = nullptr;
    for (CLogNode* p : members) {
        if (pPrev) {
            pPrev->m_pNext = p;
            p->m_pBack = pPrev;
        } else {
            pParent->m_pChildren = p;
            p->m_pBack = pParent;
        }
        pPrev = p;
    }
}

std::vector<HTREEITEM> VisibleItems(HWND hTree) {
    std::vector<HTREEITEM> items;
    // Next-visible skips the children of collapsed items.
    for (HTREEITEM h = TreeView_GetRoot(hTree); h; h = TreeView_GetNextVisible(hTree, h)) items.push_back(h);
    return items;
}

int ItemCount(HWND hTree) { return static_cast<int>(TreeView_GetCount(hTree)); }

std::wstring ItemTextOf(HWND hTree, HTREEITEM h) {
    // Text longer than 255 characters comes back cut to the buffer.
    wchar_t buf[256] = {};
    TVITEMW it{};
    it.mask = TVIF_TEXT;
    it.hItem = h;
    it.pszText = buf;
    it.cchTextMax = 256;
    ::SendMessageW(hTree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
    return buf;
}

bool BoxCloser::WaitFor(size_t n, DWORD ms) {
    return PumpUntil([&] { return Texts().size() >= n; }, ms);
}

// A predicate that already holds returns true even with ms 0; the deadline is checked only after a
// failed test.
bool PumpUntil(const std::function<bool()>& pred, DWORD ms) {
    ULONGLONG end = ::GetTickCount64() + ms;
    while (!pred()) {
        if (::GetTickCount64() > end) return false;
        PumpFor(5);
    }
    return true;
}

bool RoundTrip(const LogHost& host, DWORD ms) {
    CLogTreeView* pView = host.LogView();
    if (!pView) return false;
    const HWND hTree = pView->m_hWnd;
    // The colour of the log view's insertion mark, never shown, carries the
    // marker through the log thread's queue.
    auto flushLog = [&] {
        // Shared across calls and advanced by one per flush, wrapped to 24 bits, so a colour left
        // by an earlier flush never matches.
        static COLORREF s_marker = RGB(0, 0, 0x5A);
        s_marker = (s_marker + 1) & 0xFFFFFF;
        const COLORREF marker = s_marker;
        if (!::PostMessageW(hTree, TVM_SETINSERTMARKCOLOR, 0, marker)) return false;
        // SendMessageW waits for the log thread, and the colour only matches once the posted set,
        // and all posted before it, has been handled.
        return PumpUntil([&] { return static_cast<COLORREF>(::SendMessageW(hTree, TVM_GETINSERTMARKCOLOR, 0, 0)) == marker; },
                         ms);
    };
    // First the log queue drains, then this thread handles what the log posted, then a second
    // flush drains what those handlers posted back.
    if (!flushLog()) return false;
    PumpFor(0);
    return flushLog();
}

// --- a result window of the bases -------------------------------------------------

namespace {

class CTestResultDoc : public CTreeDocEx {
    DECLARE_DYNCREATE(CTestResultDoc)
};
IMPLEMENT_DYNCREATE(CTestResultDoc, CTreeDocEx)

class CTestResultFrame : public CTreeFrameEx {
    DECLARE_DYNCREATE(CTestResultFrame)
public:
    // The toolbar exists before OnCreate so the base frame finds m_pToolBar; returning -1 cancels
    // creation.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_CREATE) {
            if (!m_wndToolBar.CreateEx(this) || !m_wndToolBar.LoadToolBar(IDR_LOGWINDOW)) return -1;
            m_pToolBar = &m_wndToolBar;
            return OnCreate(reinterpret_cast<LPCREATESTRUCT>(lParam));
        }
        if (message == WM_DESTROY) {
            int n = 0;
            // View index 0 when there is no active document; the notice goes to the destroying
            // thread.
            if (auto* pDoc = dynamic_cast<CTreeDocEx*>(GetActiveDocument())) n = pDoc->GetViewIndex();
            if (CWinThread* t = AfxGetThread()) t->PostThreadMessage(UM_RESULTVIEW_CLOSED, n, 0);
        }
        return CTreeFrameEx::WindowProc(message, wParam, lParam);
    }
    CToolBar m_wndToolBar;
};
IMPLEMENT_DYNCREATE(CTestResultFrame, CTreeFrameEx)

class CTestResultView : public CTreeViewEx {
    DECLARE_DYNCREATE(CTestResultView)
public:
    void OnCheckChanged(CLogNode*) override {}
    CBrush* IsMarkedItem(HTREEITEM) override { return nullptr; }
};
IMPLEMENT_DYNCREATE(CTestResultView, CTreeViewEx)

void TestSetTree(CTreeDocEx* pDoc, CLogNode* pTree) {
    ++ResultSlotScope::s_nSetTree;
    pDoc->m_pFirstNode = pTree;
    pDoc->m_pLastNode = pTree;
    pDoc->m_nNodeCount = pTree ? 1 : 0;
}

const CResultWindowSlot kTestResultSlot = {
    const_cast<CRuntimeClass*>(RUNTIME_CLASS(CTestResultDoc)),
    const_cast<CRuntimeClass*>(RUNTIME_CLASS(CTestResultFrame)),
    const_cast<CRuntimeClass*>(RUNTIME_CLASS(CTestResultView)),
    &TestSetTree,
    nullptr,
    nullptr,
};

}  // namespace

int ResultSlotScope::s_nSetTree = 0;

// The counter is reset so each scope counts only its own SetTree calls.
ResultSlotScope::ResultSlotScope(bool bTestWindow) : m_pOld(CLogTreeThread::s_pResultWindow) {
    s_nSetTree = 0;
    CLogTreeThread::s_pResultWindow = bTestWindow ? &kTestResultSlot : nullptr;
}

ResultSlotScope::~ResultSlotScope() { CLogTreeThread::s_pResultWindow = m_pOld; }
