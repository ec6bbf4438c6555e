/*
 * Stands in for the main frame's log side in tests, and hosts the real main frame and its message
 * boxes. A process-wide FakeLog records each message the fake log window or thread receives, and
 * lets a test choose how UM_ADD_ENTRY is answered. CFakeLogThread is created suspended by
 * CreateFakeLogThread and makes a hidden window whose procedure records the traffic; unless a hook
 * is set, it answers each added entry with UM_CONTINUE to the main window. MainFrameHost opens the
 * frame through a single-document template and sends it trace, connect and disconnect messages.
 * BoxWatcher polls on its own thread for message boxes, keeps their text and presses OK.
 */
#include "mainframe_fakes.h"

#include <algorithm>

#include "resources/resource.h"
#include "server/app/ZavetraView.h"
#include "server/core/Globals.h"
#include "server/core/Messages.h"

// --- the record of the stand-in log side --------------------------------------

FakeLog& FakeLog::Get() {
    // A function-local static, so the test thread and the fake log thread share one instance,
    // created on first use.
    static FakeLog log;
    return log;
}

// Restores every knob to its default, so one test case's hook or failure flag cannot leak into the
// next.
void FakeLog::Reset() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.clear();
    onAddEntry = nullptr;
    addEntryResult = 0;
    bFailLogWindow = false;
    mainVisibleAtAddEntry = false;
    threadsStarted = 0;
    threadsDeleted = 0;
}

void FakeLog::Record(const FakeLogEvent& e) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.push_back(e);
}

std::vector<FakeLogEvent> FakeLog::Events() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events;
}

int FakeLog::Count(UINT message) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(std::count_if(m_events.begin(), m_events.end(),
                                          [&](const FakeLogEvent& e) { return e.message == message; }));
}

// Scans newest first, so the copy is the most recent match; on no match *pEvent is left untouched,
// and pEvent must not be null.
bool FakeLog::Last(UINT message, FakeLogEvent* pEvent) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_events.rbegin(); it != m_events.rend(); ++it) {
        if (it->message == message) {
            *pEvent = *it;
            return true;
        }
    }
    return false;
}

// Polls every 5 ms because events are recorded on the log thread; it gives up only once more than
// ms milliseconds have passed.
bool FakeLog::WaitForCount(UINT message, int n, DWORD ms) const {
    ULONGLONG end = ::GetTickCount64() + ms;
    while (Count(message) < n) {
        if (::GetTickCount64() > end) return false;
        ::Sleep(5);
    }
    return true;
}

// --- the stand-in log thread and its log window -------------------------------

namespace {

constexpr wchar_t kFakeLogClass[] = L"ZvTestFakeLogFrame";

LRESULT CALLBACK FakeLogWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null until WM_NCCREATE stores the CFakeLogThread passed as the create parameter, hence the
    // null checks below.
    auto* pThread = reinterpret_cast<CFakeLogThread*>(::GetWindowLongPtrW(hWnd, GWLP_USERDATA));
    FakeLog& log = FakeLog::Get();
    switch (message) {
    case WM_NCCREATE:
        ::SetWindowLongPtrW(hWnd, GWLP_USERDATA,
                            reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
        break;
    case UM_ADD_ENTRY: {
        log.Record({message, wParam, lParam, false});
        HWND hMain = pThread ? pThread->m_hMainWnd : nullptr;
        // Records whether the main window was visible at the moment the entry arrived.
        log.mainVisibleAtAddEntry = hMain && ::IsWindowVisible(hMain);
        // Without a hook, the call is released at once with UM_CONTINUE; the return value becomes
        // the main frame's result for the added entry.
        if (log.onAddEntry) log.onAddEntry(hMain, reinterpret_cast<CLogNode*>(wParam));
        else PostToMain(hMain, UM_CONTINUE);
        return log.addEntryResult;
    }
    // These notifications are only recorded, and answered with 0.
    case UM_CONNECTED:
    case UM_DISCONNECTED:
    case UM_MEMBERS_LOADED:
    case UM_UPDATE_LOGVIEW_FONT:
    case UM_UPDATE_EXTRACTDIALOG_FONT:
        log.Record({message, wParam, lParam, false});
        return 0;
    case WM_DESTROY:
        // As the real log frame: the main frame learns that its log window is gone.
        if (pThread) {
            pThread->m_hLogWnd = nullptr;
            PostToMain(pThread->m_hMainWnd, UM_LOGVIEW_CLOSED);
        }
        log.hLogWindow = nullptr;
        // Breaking rather than returning lets DefWindowProcW still run for WM_DESTROY and
        // WM_NCCREATE.
        break;
    }
    return ::DefWindowProcW(hWnd, message, wParam, lParam);
}

}  // namespace

IMPLEMENT_DYNCREATE(CFakeLogThread, CWinThread)

CFakeLogThread::CFakeLogThread() { m_bAutoDelete = false; }

// With m_bAutoDelete false, MFC does not delete the object when its thread ends, so this runs only
// on an explicit delete, which threadsDeleted counts.
CFakeLogThread::~CFakeLogThread() { ++FakeLog::Get().threadsDeleted; }

BOOL CFakeLogThread::InitInstance() {
    FakeLog& log = FakeLog::Get();
    ++log.threadsStarted;
    // A failed start still announces itself, with a null window, so the main frame learns that no
    // log window exists.
    if (log.bFailLogWindow) {
        PostToMain(m_hMainWnd, UM_LOGVIEW_CREATED, 0);
        return FALSE;
    }
    // The static lambda registers the window class once per process, whichever thread starts
    // first.
    static const ATOM atom = [] {
        WNDCLASSEXW wc{sizeof(wc)};
        wc.lpfnWndProc = FakeLogWndProc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = kFakeLogClass;
        return ::RegisterClassExW(&wc);
    }();
    (void)atom;
    m_hLogWnd = ::CreateWindowExW(0, kFakeLogClass, L"LogView", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr,
                                  ::GetModuleHandleW(nullptr), this);
    log.hLogWindow = m_hLogWnd;
    PostToMain(m_hMainWnd, UM_LOGVIEW_CREATED, reinterpret_cast<WPARAM>(m_hLogWnd));
    // If creation failed, a null handle has already been posted, and returning FALSE ends the
    // thread.
    return m_hLogWnd != nullptr;
}

// Every thread message is recorded with bThread true. Both quit cases destroy the window, which
// posts UM_LOGVIEW_CLOSED, and end the loop; FAKE_CLOSE_LOGWINDOW leaves the thread running.
bool CFakeLogThread::OnThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    FakeLog::Get().Record({message, wParam, lParam, true});
    switch (message) {
    case UM_LOGTHREAD_QUIT:
        if (m_hLogWnd) ::DestroyWindow(m_hLogWnd);
        ::PostQuitMessage(0);
        return true;
    case FAKE_CLOSE_LOGWINDOW:
        if (m_hLogWnd) ::DestroyWindow(m_hLogWnd);
        return true;
    case FAKE_CLOSE_AND_END:
        if (m_hLogWnd) ::DestroyWindow(m_hLogWnd);
        ::PostQuitMessage(0);
        return true;
    }
    // Any other message at or above WM_APP is reported as handled.
    return message >= WM_APP;
}

// Starting suspended lets m_hMainWnd be set before InitInstance reads it; the caller must resume
// the thread. The result is null if the thread cannot be begun.
CWinThread* CreateFakeLogThread(HWND hMainWnd) {
    // At normal priority: lowering it is the main frame's business.
    auto* pThread = dynamic_cast<CFakeLogThread*>(
        AfxBeginThread(RUNTIME_CLASS(CFakeLogThread), THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED));
    if (!pThread) return nullptr;
    pThread->m_hMainWnd = hMainWnd;
    return pThread;
}

// A null main window handle means nothing is posted.
void PostToMain(HWND hMain, UINT message, WPARAM wParam, LPARAM lParam) {
    if (hMain) ::PostMessageW(hMain, message, wParam, lParam);
}

// Dispatches this thread's queue until ms have elapsed, always making at least one pass; a WM_QUIT
// taken here is dropped rather than ending the loop.
void PumpMessages(DWORD ms) {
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

void ResetGlobals() {
    g_nClients = 0;
    g_nLiveClients = 0;
    g_bForcedStop = 0;
    g_nClientId = 0;
}

// --- the real main window -------------------------------------------------------

MainFrameHost::MainFrameHost(bool bWithLog) {
    // Set before the frame exists, so the frame sees it when it starts; with false, the frame gets
    // no log thread.
    CMainFrame::s_pfnCreateLogThread = bWithLog ? &CreateFakeLogThread : nullptr;
    m_pTemplate = new CSingleDocTemplate(IDR_MAINFRAME, RUNTIME_CLASS(CZavetraDoc), RUNTIME_CLASS(CMainFrame),
                                         RUNTIME_CLASS(CZavetraView));
    // Creates the document, frame and view, and the frame becomes the main window; if that fails,
    // the pointers and m_hWnd stay null.
    m_pDoc = dynamic_cast<CZavetraDoc*>(m_pTemplate->OpenDocumentFile(nullptr));
    CWnd* pMain = AfxGetMainWnd();
    m_pFrame = dynamic_cast<CMainFrame*>(pMain);
    m_hWnd = m_pFrame ? m_pFrame->m_hWnd : nullptr;
}

MainFrameHost::~MainFrameHost() {
    // Closing first, then pumping, lets the messages posted by the closing frame and log thread
    // run before the quit message is discarded and the globals are zeroed.
    Close();
    delete m_pTemplate;
    CMainFrame::s_pfnCreateLogThread = nullptr;
    // The last main window going posts the quit message: it is not the tests'.
    PumpMessages();
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    ResetGlobals();
}

void MainFrameHost::Close() {
    // WM_CLOSE runs the frame's normal close path; DestroyWindow forces the window closed only if
    // it is still open after that.
    if (IsOpen()) ::SendMessageW(m_hWnd, WM_CLOSE, 0, 0);
    if (IsOpen()) ::DestroyWindow(m_hWnd);
    m_pFrame = nullptr;
    m_pDoc = nullptr;
    m_hWnd = nullptr;
}

// Builds a call node for client 1 and sends UM_TRACE synchronously, with an empty VARIANT when no
// arguments are given. The return is the frame's code, for example 2 when the log side answers
// UM_STOP.
UINT MainFrameHost::Trace(LPCWSTR pszLabel, const VARIANT* pArgs, bool bBreak) {
    VARIANT empty;
    ::VariantInit(&empty);
    CLogNode* pNode = AllocNode();
    pNode->m_pEntry->m_name = pszLabel;
    pNode->m_pEntry->SetKind(LOGK_CALL);
    pNode->m_pEntry->SetClientId(1);
    if (bBreak) pNode->m_pEntry->SetFlags(LOGF_BREAK);
    return static_cast<UINT>(::SendMessageW(m_hWnd, UM_TRACE, reinterpret_cast<WPARAM>(pNode),
                                            reinterpret_cast<LPARAM>(pArgs ? pArgs : &empty)));
}

UINT MainFrameHost::Connect() { return static_cast<UINT>(::SendMessageW(m_hWnd, UM_CLIENT_CONNECT, 0, 0)); }

UINT MainFrameHost::Disconnect() { return static_cast<UINT>(::SendMessageW(m_hWnd, UM_CLIENT_DISCONNECT, 0, 0)); }

// --- the message-box watcher ----------------------------------------------------

BoxWatcher::BoxWatcher() { m_hThread = ::CreateThread(nullptr, 0, &BoxWatcher::Run, this, 0, nullptr); }

// Joins the thread, which sees m_bStop after at most one more scan and a 20 ms sleep.
BoxWatcher::~BoxWatcher() {
    m_bStop = true;
    if (m_hThread) {
        ::WaitForSingleObject(m_hThread, INFINITE);
        ::CloseHandle(m_hThread);
    }
}

DWORD WINAPI BoxWatcher::Run(LPVOID p) {
    auto* self = static_cast<BoxWatcher*>(p);
    while (!self->m_bStop) {
        self->Scan();
        ::Sleep(20);
    }
    return 0;
}

namespace {
struct BoxScan {
    std::vector<HWND> boxes;
};

// Keeps only visible dialog-class windows of this process that carry the caption Zavetra.
// InternalGetWindowText reads the text without sending a message, so a busy UI thread cannot block
// the scan.
BOOL CALLBACK CollectBoxes(HWND hWnd, LPARAM lParam) {
    DWORD pid = 0;
    ::GetWindowThreadProcessId(hWnd, &pid);
    if (pid != ::GetCurrentProcessId() || !::IsWindowVisible(hWnd)) return TRUE;
    wchar_t cls[32] = {}, caption[64] = {};
    ::GetClassNameW(hWnd, cls, 32);
    ::InternalGetWindowText(hWnd, caption, 64);  // sends nothing to a busy thread
    if (wcscmp(cls, L"#32770") == 0 && wcscmp(caption, L"Zavetra") == 0)
        reinterpret_cast<BoxScan*>(lParam)->boxes.push_back(hWnd);
    return TRUE;
}
}  // namespace

// Each box is recorded once. The lock is dropped while its text is read, and OK is posted rather
// than sent, so a busy dialog never stalls the watcher.
void BoxWatcher::Scan() {
    BoxScan scan;
    ::EnumWindows(CollectBoxes, reinterpret_cast<LPARAM>(&scan));
    for (HWND hBox : scan.boxes) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (std::find(m_seen.begin(), m_seen.end(), hBox) != m_seen.end()) continue;
            m_seen.push_back(hBox);
        }
        wchar_t text[512] = {};
        // If the box has no child with that id, an empty string is recorded.
        if (HWND hText = ::GetDlgItem(hBox, 0xFFFF)) ::InternalGetWindowText(hText, text, 512);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_texts.push_back(text);
        }
        ::PostMessageW(hBox, WM_COMMAND, IDOK, 0);
    }
    // Forget boxes that are gone, so that a reused handle counts again.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_seen.erase(std::remove_if(m_seen.begin(), m_seen.end(), [](HWND h) { return !::IsWindow(h); }),
                 m_seen.end());
}

std::vector<std::wstring> BoxWatcher::Texts() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_texts;
}

// Swapping leaves the store empty, so the next test case counts only its own boxes.
std::vector<std::wstring> BoxWatcher::TakeTexts() {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::wstring> texts;
    texts.swap(m_texts);
    return texts;
}

// Polls every 10 ms until at least n texts are held, or returns false once more than ms
// milliseconds have passed.
bool BoxWatcher::WaitForTexts(size_t n, DWORD ms) const {
    ULONGLONG end = ::GetTickCount64() + ms;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_texts.size() >= n) return true;
        }
        if (::GetTickCount64() > end) return false;
        ::Sleep(10);
    }
}
