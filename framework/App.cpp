// Threads, the application object, the command line and message boxes.
#include "framework/App.h"
#include "framework/DocView.h"
#include <shellapi.h>
#include <algorithm>

namespace {

// The process's application object. The first CWinApp constructed sets it, its destructor clears
// it, and AfxGetApp returns it.
CWinApp* g_pApp = nullptr;
// The calling thread's thread object. ThreadEntry and the CWinApp constructor set it; it is
// cleared when the thread procedure finishes or that object is destroyed. AfxGetThread reads it.
thread_local CWinThread* t_pThread = nullptr;
// Frames of the calling thread, returned by reference from ThreadFrames. Each thread has its own
// list, which FramesAllHidden and OnIdle walk.
thread_local std::vector<CFrameWnd*> t_frames;

// Window class of every thread's message-only window; CreateMessageWindow registers it once per
// process.
constexpr wchar_t kMsgWndClass[] = L"ZvThreadMessages";

// Window procedure of the message-only window. Messages at or above WM_USER go to the owning
// thread's OnThreadMessage; lower messages, and any it does not handle, go to DefWindowProcW.
LRESULT CALLBACK ThreadMsgWndProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    // WM_NCCREATE carries the create parameters, so the CWinThread pointer passed to
    // CreateWindowExW is stored here in the window's extra slot for later messages.
    if (m == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
        ::SetWindowLongPtrW(h, 0, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    // Null before WM_NCCREATE and after DestroyMessageWindow clears the slot, so such messages
    // skip the hook.
    auto* t = reinterpret_cast<CWinThread*>(::GetWindowLongPtrW(h, 0));
    if (t && m >= WM_USER) {
        // Exceptions must not unwind through the system's dispatch. They are caught and handed to
        // ProcessWndProcException with a MSG rebuilt from the arguments.
        try {
            if (t->OnThreadMessage(m, wp, lp)) return 0;
        } catch (...) {
            MSG msg{h, m, wp, lp, 0, {}};
            try { t->ProcessWndProcException(std::current_exception(), &msg); } catch (...) {}
            return 0;
        }
    }
    return ::DefWindowProcW(h, m, wp, lp);
}

// Compares two null-terminated strings, folding only ASCII A-Z to lower case; "EMBEDDING" matches
// "Embedding". Both pointers must be non-null.
bool EqualNoCase(LPCWSTR a, LPCWSTR b) {
    for (;; ++a, ++b) {
        wchar_t x = *a, y = *b;
        if (x >= L'A' && x <= L'Z') x = x - L'A' + L'a';
        if (y >= L'A' && y <= L'Z') y = y - L'A' + L'a';
        if (x != y) return false;
        // Reached only when both characters are equal, so a terminator here means both strings
        // ended together.
        if (!x) return true;
    }
}

// Converts UTF-8 to UTF-16. Null input or a failed size query gives an empty string.
std::wstring Narrow2Wide(const char* s) {
    if (!s) return {};
    // With length -1 the count includes the terminator ("abc" gives 4), so the buffer has n
    // characters and is trimmed to n-1 afterwards.
    int n = ::MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
    if (n <= 0) return {};
    std::wstring w(n, L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, s, -1, w.data(), n);
    w.resize(n - 1);
    return w;
}

// A thread that runs one function.
class CWorkerThread : public CWinThread {
public:
    // Wraps a plain function as a thread object. InitInstance always succeeds, so ThreadEntry goes
    // straight to Run, whose result becomes the thread's exit code.
    CWorkerThread(UINT (*fn)(LPVOID), LPVOID param) : m_fn(fn), m_param(param) {}
    BOOL InitInstance() override { return TRUE; }
    int Run() override { return static_cast<int>(m_fn(m_param)); }
private:
    UINT (*m_fn)(LPVOID);
    LPVOID m_param;
};

}  // namespace

// --- CWinThread --------------------------------------------------------------

IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)

CWinThread::CWinThread() = default;

// t_pThread is cleared only when the object being destroyed is the calling thread's current one.
CWinThread::~CWinThread() {
    if (m_hThread) ::CloseHandle(m_hThread);
    if (t_pThread == this) t_pThread = nullptr;
}

std::vector<CFrameWnd*>& CWinThread::ThreadFrames() { return t_frames; }

BOOL CWinThread::CreateThread(DWORD dwCreateFlags, UINT nStackSize, LPSECURITY_ATTRIBUTES lpSecurityAttrs) {
    // An object that already has a thread handle fails, so each object starts at most one thread.
    if (m_hThread) return FALSE;
    // Always start suspended, so that the handle and id are stored before the thread runs.
    DWORD id = 0;
    HANDLE h = ::CreateThread(lpSecurityAttrs, nStackSize, ThreadEntry, this, CREATE_SUSPENDED, &id);
    if (!h) return FALSE;
    m_hThread = h;
    m_nThreadID = id;
    // Of dwCreateFlags only CREATE_SUSPENDED is looked at.
    if (!(dwCreateFlags & CREATE_SUSPENDED)) ::ResumeThread(h);
    return TRUE;
}

// Runs on the new thread. It registers the object as the thread's current one, makes its queue and
// message-only window, then runs InitInstance and either Run or ExitInstance, and finally cleans
// up. The returned code is the thread's exit code.
DWORD WINAPI CWinThread::ThreadEntry(LPVOID p) {
    auto* t = static_cast<CWinThread*>(p);
    t_pThread = t;
    MSG msg;
    ::PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // the thread's queue
    int code = 0;
    // An exception escaping init or the loop is reported through ProcessWndProcException and makes
    // the exit code -1. An exception from the reporter itself is swallowed.
    try {
        t->CreateMessageWindow();
        if (t->InitInstance()) {
            code = t->Run();
        } else {
            // When InitInstance fails, a main window it may have made is destroyed before
            // ExitInstance computes the exit code.
            if (t->m_pMainWnd && t->m_pMainWnd->m_hWnd) t->m_pMainWnd->DestroyWindow();
            code = t->ExitInstance();
        }
    } catch (...) {
        try { t->ProcessWndProcException(std::current_exception(), nullptr); } catch (...) {}
        code = -1;
    }
    // The message window is destroyed and t_pThread cleared before the object may be deleted, so
    // neither still refers to it afterwards.
    t->DestroyMessageWindow();
    t_pThread = nullptr;
    // With m_bAutoDelete set, the object ends with its thread; a pointer obtained from
    // AfxBeginThread is no longer valid once the thread has finished.
    if (t->m_bAutoDelete) delete t;
    return static_cast<DWORD>(code);
}

BOOL CWinThread::CreateMessageWindow() {
    // A second call returns TRUE without making another window.
    if (m_hMsgWnd) return TRUE;
    // The static initializer registers the class once per process on first use; the returned ATOM
    // is not used afterwards.
    static const ATOM atom = [] {
        WNDCLASSEXW wc{sizeof(wc)};
        wc.lpfnWndProc = ThreadMsgWndProc;
        // One pointer-sized extra slot holds the owning CWinThread, set at WM_NCCREATE.
        wc.cbWndExtra = sizeof(void*);
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = kMsgWndClass;
        return ::RegisterClassExW(&wc);
    }();
    (void)atom;
    // HWND_MESSAGE makes an invisible message-only window that can still receive posted messages;
    // this is passed as the create parameter.
    m_hMsgWnd = ::CreateWindowExW(0, kMsgWndClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  ::GetModuleHandleW(nullptr), this);
    // The main thread never went through CreateThread, so its id is taken from the calling thread
    // here.
    if (!m_nThreadID) m_nThreadID = ::GetCurrentThreadId();
    return m_hMsgWnd != nullptr;
}

void CWinThread::DestroyMessageWindow() {
    // Clearing the slot first means messages that arrive during destruction find no thread and go
    // to DefWindowProcW.
    if (m_hMsgWnd) {
        ::SetWindowLongPtrW(m_hMsgWnd, 0, 0);
        ::DestroyWindow(m_hMsgWnd);
        m_hMsgWnd = nullptr;
    }
}

// Posting to the window lets the message reach OnThreadMessage through ThreadMsgWndProc even
// inside a modal loop. WM_QUIT goes to the queue so GetMessageW ends the loop. Returns FALSE when
// neither the window nor the id exists.
BOOL CWinThread::PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    HWND h = m_hMsgWnd;
    if (message != WM_QUIT && h) return ::PostMessageW(h, message, wParam, lParam);
    return m_nThreadID ? ::PostThreadMessageW(m_nThreadID, message, wParam, lParam) : FALSE;
}

int CWinThread::ExitInstance() {
    // After WM_QUIT ends Run, the exit code is the quit message's wParam; otherwise it is 0.
    return m_msgCur.message == WM_QUIT ? static_cast<int>(m_msgCur.wParam) : 0;
}

// Alternates two phases. While idle and the queue is empty, it calls OnIdle with a rising count
// until OnIdle returns FALSE. It then pumps until the queue is empty, and any message
// IsIdleMessage accepts re-enables idle.
int CWinThread::Run() {
    bool bIdle = !FramesAllHidden();
    LONG lIdleCount = 0;
    for (;;) {
        MSG peek;
        // PM_NOREMOVE only looks, leaving the message for PumpMessage. For example, OnIdle(0) and
        // then OnIdle(1) run as long as each returns TRUE and nothing arrives.
        while (bIdle && !::PeekMessageW(&peek, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!OnIdle(lIdleCount++)) bIdle = false;
        }
        do {
            if (!PumpMessage()) return ExitInstance();
            if (IsIdleMessage(&m_msgCur)) {
                // The idle update is for the frames that show: a thread whose
                // frames are all hidden (the main thread while clients trace)
                // waits for its next message at once. Each look at the queue
                // is a request to the window server, which the return of the
                // call just served has to share.
                bIdle = !FramesAllHidden();
                lIdleCount = 0;
            }
        } while (bIdle && ::PeekMessageW(&peek, nullptr, 0, 0, PM_NOREMOVE));
    }
}

// True only when the thread has at least one frame and none of them has a visible window; a frame
// with no window counts as hidden.
bool CWinThread::FramesAllHidden() {
    // A thread without frames (an instance that COM started) keeps the
    // plain loop.
    if (t_frames.empty()) return false;
    for (CFrameWnd* f : t_frames)
        if (f->m_hWnd && ::IsWindowVisible(f->m_hWnd)) return false;
    return true;
}

BOOL CWinThread::PumpMessage() {
    BOOL got = ::GetMessageW(&m_msgCur, nullptr, 0, 0);
    if (got == 0) return FALSE;   // WM_QUIT
    // On error m_msgCur keeps its previous contents and the loop simply continues.
    if (got == -1) return TRUE;   // nothing taken
    // WM_KICKIDLE is taken but never dispatched; it only wakes the loop.
    if (m_msgCur.message != WM_KICKIDLE && !PreTranslateMessage(&m_msgCur)) {
        ::TranslateMessage(&m_msgCur);
        ::DispatchMessageW(&m_msgCur);
    }
    return TRUE;
}

// Decides whether a message restarts idle processing. A mouse move counts only if the cursor moved
// since this thread's last one: two WM_MOUSEMOVE at (10,20) give TRUE, then FALSE.
BOOL CWinThread::IsIdleMessage(MSG* pMsg) {
    // The -1,-1 start makes a thread's first mouse move count.
    static thread_local POINT ptLast{-1, -1};
    if (pMsg->message == WM_MOUSEMOVE || pMsg->message == WM_NCMOUSEMOVE) {
        if (pMsg->pt.x == ptLast.x && pMsg->pt.y == ptLast.y) return FALSE;
        ptLast = pMsg->pt;
        return TRUE;
    }
    // Painting and the caret's blink timer do not change any command state.
    return pMsg->message != WM_PAINT && pMsg->message != 0x0118;
}

// With a count of 0 or less, sends WM_IDLEUPDATECMDUI (wParam TRUE) to each visible frame of this
// thread. It always returns FALSE, so Run calls it once per idle period.
BOOL CWinThread::OnIdle(LONG lCount) {
    if (lCount <= 0) {
        // Copy: an update may create or destroy frames.
        std::vector<CFrameWnd*> frames = t_frames;
        for (CFrameWnd* f : frames) {
            // A frame destroyed by an earlier frame's update is gone from t_frames and is skipped.
            if (std::find(t_frames.begin(), t_frames.end(), f) == t_frames.end()) continue;
            if (f->m_hWnd && ::IsWindowVisible(f->m_hWnd)) ::SendMessageW(f->m_hWnd, WM_IDLEUPDATECMDUI, TRUE, 0);
        }
    }
    return FALSE;
}

BOOL CWinThread::PreTranslateMessage(MSG* pMsg) {
    // A message with no window is a thread message and goes only to OnThreadMessage. Otherwise the
    // window and then its parents are asked in turn, and the walk stops after the first window
    // without WS_CHILD.
    if (!pMsg->hwnd) return OnThreadMessage(pMsg->message, pMsg->wParam, pMsg->lParam) ? TRUE : FALSE;
    for (HWND h = pMsg->hwnd; h;) {
        // Windows that FromHandle does not map to a CWnd are passed over, and the walk continues
        // with the parent.
        if (CWnd* w = CWnd::FromHandle(h); w && w->PreTranslateMessage(pMsg)) return TRUE;
        if (!(::GetWindowLongPtrW(h, GWL_STYLE) & WS_CHILD)) break;
        h = ::GetParent(h);
    }
    return FALSE;
}

// A std::exception adds its what() text, converted from UTF-8, on a new line; any other exception
// shows only the generic text.
LRESULT CWinThread::ProcessWndProcException(std::exception_ptr e, const MSG* pMsg) {
    std::wstring text = L"An unexpected error occurred.";
    try {
        if (e) std::rethrow_exception(e);
    } catch (const std::exception& x) {
        std::wstring what = Narrow2Wide(x.what());
        if (!what.empty()) text += L"\n" + what;
    } catch (...) {
    }
    AfxMessageBox(text.c_str(), MB_OK | MB_ICONEXCLAMATION);
    // Returning -1 from WM_CREATE makes window creation fail.
    if (pMsg && pMsg->message == WM_CREATE) return -1;
    return 0;
}

// Null on threads that started neither through ThreadEntry nor by constructing a CWinApp.
CWinThread* AfxGetThread() { return t_pThread; }

CWnd* AfxGetMainWnd() {
    CWinThread* t = AfxGetThread();
    return t ? t->GetMainWnd() : nullptr;
}

// Creates the thread of a new thread object suspended, sets its priority and
// resumes it unless the caller asked for it suspended; deletes the object
// when the thread cannot be created.
static CWinThread* StartThreadObject(CWinThread* t, int nPriority, UINT nStackSize, DWORD dwCreateFlags,
                                     LPSECURITY_ATTRIBUTES lpSecurityAttrs) {
    // The thread always starts suspended here, so its priority is set before any of its code runs.
    if (!t->CreateThread(CREATE_SUSPENDED, nStackSize, lpSecurityAttrs)) {
        // On failure the object is freed and the caller gets null.
        delete t;
        return nullptr;
    }
    t->SetThreadPriority(nPriority);
    if (!(dwCreateFlags & CREATE_SUSPENDED)) t->ResumeThread();
    return t;
}

CWinThread* AfxBeginThread(const CRuntimeClass* pThreadClass, int nPriority, UINT nStackSize,
                           DWORD dwCreateFlags, LPSECURITY_ATTRIBUTES lpSecurityAttrs) {
    if (!pThreadClass) return nullptr;
    // A null result from CreateObject, or a class not derived from CWinThread, gives null.
    CObject* obj = pThreadClass->CreateObject();
    auto* t = dynamic_cast<CWinThread*>(obj);
    if (!t) {
        delete obj;
        return nullptr;
    }
    return StartThreadObject(t, nPriority, nStackSize, dwCreateFlags, lpSecurityAttrs);
}

CWinThread* AfxBeginThread(UINT (*pfnThreadProc)(LPVOID), LPVOID pParam, int nPriority, UINT nStackSize,
                           DWORD dwCreateFlags, LPSECURITY_ATTRIBUTES lpSecurityAttrs) {
    if (!pfnThreadProc) return nullptr;
    // The worker keeps the default m_bAutoDelete, so ThreadEntry deletes it when the function
    // returns.
    auto* t = new CWorkerThread(pfnThreadProc, pParam);
    return StartThreadObject(t, nPriority, nStackSize, dwCreateFlags, lpSecurityAttrs);
}

// --- command line ------------------------------------------------------------

void CCommandLineInfo::ParseParam(LPCWSTR pszParam, BOOL bFlag, BOOL bLast) {
    // Embedding and Automation set their mode, turn off the splash and select FileNothing. A
    // registration switch sets its command and the per-user flag. Unknown switches change nothing.
    if (bFlag) {
        struct Switch { LPCWSTR name; int command; bool perUser; };
        static const Switch kRegistration[] = {
            {L"Register", AppRegister, false},          {L"Regserver", AppRegister, false},
            {L"RegisterPerUser", AppRegister, true},    {L"RegserverPerUser", AppRegister, true},
            {L"Unregister", AppUnregister, false},      {L"Unregserver", AppUnregister, false},
            {L"UnregisterPerUser", AppUnregister, true}, {L"UnregserverPerUser", AppUnregister, true},
        };
        if (EqualNoCase(pszParam, L"Embedding")) {
            m_bRunEmbedded = true;
            m_bShowSplash = false;
            m_nShellCommand = FileNothing;
        } else if (EqualNoCase(pszParam, L"Automation")) {
            m_bRunAutomated = true;
            m_bShowSplash = false;
            m_nShellCommand = FileNothing;
        } else {
            for (const Switch& s : kRegistration) {
                if (EqualNoCase(pszParam, s.name)) {
                    m_nShellCommand = s.command;
                    m_bRegisterPerUser = s.perUser;
                    break;
                }
            }
        }
    } else if (m_strFileName.empty()) {
        // Only the first non-switch argument is kept; later ones are ignored.
        m_strFileName = pszParam;
    }
    // On the last argument a default FileNew becomes FileOpen when a name was given: "app doc.txt"
    // opens doc.txt, while "app /Embedding doc.txt" stays FileNothing.
    if (bLast && m_nShellCommand == FileNew && !m_strFileName.empty()) m_nShellCommand = FileOpen;
}

void AfxParseCommandLine(LPCWSTR pszCommandLine, CCommandLineInfo& info) {
    int argc = 0;
    // A null or empty line is replaced by a lone program word, so argc is 1 and nothing is parsed.
    LPWSTR* argv = ::CommandLineToArgvW(pszCommandLine && *pszCommandLine ? pszCommandLine : L"x", &argc);
    if (!argv) return;
    // Index 0 is the program itself and is skipped.
    for (int i = 1; i < argc; ++i) {
        LPCWSTR p = argv[i];
        const bool flag = (p[0] == L'/' || p[0] == L'-');
        info.ParseParam(flag ? p + 1 : p, flag, i == argc - 1);
    }
    ::LocalFree(argv);
}

// --- CWinApp -----------------------------------------------------------------

IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

CWinApp::CWinApp(LPCWSTR lpszAppName) {
    // Only the first application object becomes the process's, but each one becomes the
    // constructing thread's current object.
    if (!g_pApp) g_pApp = this;
    t_pThread = this;
    m_bAutoDelete = false;
    // GetCurrentThread gives a pseudo-handle. Duplicating it yields a real handle that m_hThread
    // owns and the destructor closes.
    m_nThreadID = ::GetCurrentThreadId();
    ::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(), &m_hThread,
                      0, FALSE, DUPLICATE_SAME_ACCESS);
    m_hInstance = ::GetModuleHandleW(nullptr);

    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    // The name is the text after the last backslash, minus the last extension: C:\bin\Tool.v2.exe
    // gives Tool.v2.
    const wchar_t* base = wcsrchr(path, L'\\');
    m_strExeName = base ? base + 1 : path;
    if (auto dot = m_strExeName.rfind(L'.'); dot != std::wstring::npos) m_strExeName.resize(dot);
    // m_pszExeName points into m_strExeName, as m_pszAppName does into m_strAppName, so those
    // strings must keep their buffers.
    m_pszExeName = m_strExeName.c_str();

    // The name comes from the argument, else the resource string, and from the executable's name
    // when the result is empty.
    m_strAppName = lpszAppName ? lpszAppName : AfxLoadString(AFX_IDS_APP_TITLE);
    if (m_strAppName.empty()) m_strAppName = m_strExeName;
    m_pszAppName = m_strAppName.c_str();
    m_pszProfileName = m_pszAppName;
}

CWinApp::~CWinApp() {
    // Each template is deleted once, since AddDocTemplate keeps duplicates out.
    for (CDocTemplate* t : m_templates) delete t;
    m_templates.clear();
    if (g_pApp == this) g_pApp = nullptr;
}

CWinApp* AfxGetApp() { return g_pApp; }

int CWinApp::ExitInstance() { return CWinThread::ExitInstance(); }

int CWinApp::Run() { return CWinThread::Run(); }

BOOL CWinApp::OnIdle(LONG lCount) {
    // The base update runs on the first call of an idle period. Returning TRUE for count 0 makes
    // Run call again with 1, which returns FALSE.
    if (lCount <= 0) CWinThread::OnIdle(lCount);
    return lCount < 1;
}

void CWinApp::SetRegistryKey(LPCWSTR lpszRegistryKey) {
    // A null key becomes empty, and an empty key leaves m_pszRegistryKey null, as it was before
    // any call.
    m_strRegistryKey = lpszRegistryKey ? lpszRegistryKey : L"";
    m_pszRegistryKey = m_strRegistryKey.empty() ? nullptr : m_strRegistryKey.c_str();
    m_pszProfileName = m_pszAppName;
}

void CWinApp::SetRegistryKey(UINT nIDRegistryKey) {
    // The loaded string lives in a local; the LPCWSTR overload copies it into m_strRegistryKey.
    std::wstring key = AfxLoadString(nIDRegistryKey);
    SetRegistryKey(key.c_str());
}

void CWinApp::AddDocTemplate(CDocTemplate* pTemplate) {
    if (pTemplate && std::find(m_templates.begin(), m_templates.end(), pTemplate) == m_templates.end())
        m_templates.push_back(pTemplate);
}

void CWinApp::ParseCommandLine(CCommandLineInfo& rCmdInfo) {
    AfxParseCommandLine(::GetCommandLineW(), rCmdInfo);
}

BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& rCmdInfo) {
    // FileNew and FileOpen also need a main window afterwards. Every other command, including
    // FilePrint and the registration ones, falls to FALSE.
    switch (rCmdInfo.m_nShellCommand) {
    case CCommandLineInfo::FileNew:
        OnFileNew();
        return m_pMainWnd != nullptr;
    case CCommandLineInfo::FileOpen:
        return OpenDocumentFile(rCmdInfo.m_strFileName.c_str()) != nullptr && m_pMainWnd != nullptr;
    case CCommandLineInfo::FileNothing:
        return TRUE;
    default:
        return FALSE;
    }
}

void CWinApp::OnFileNew() {
    // Only the first template serves new and opened documents. With no templates nothing is made,
    // and OpenDocumentFile returns null.
    if (!m_templates.empty()) m_templates.front()->OpenDocumentFile(nullptr);
}

CDocument* CWinApp::OpenDocumentFile(LPCWSTR lpszFileName) {
    return m_templates.empty() ? nullptr : m_templates.front()->OpenDocumentFile(lpszFileName);
}

void CWinApp::CloseAllDocuments(BOOL bEndSession) {
    // A copy, so a template that changes m_templates while closing does not disturb the walk.
    std::vector<CDocTemplate*> templates = m_templates;
    for (CDocTemplate* t : templates) t->CloseAllDocuments(bEndSession);
}

BOOL CWinApp::SaveAllModified() {
    // Stops at the first template whose save fails; later templates are not asked.
    for (CDocTemplate* t : m_templates)
        if (!t->SaveAllModified()) return FALSE;
    return TRUE;
}

BOOL AfxWinInit(HINSTANCE hInstance, HINSTANCE, LPWSTR, int nCmdShow) {
    CWinApp* app = AfxGetApp();
    if (!app) return FALSE;
    // hPrevInstance and the command line are ignored. A null instance keeps the module handle set
    // by the constructor.
    if (hInstance) app->m_hInstance = hInstance;
    app->m_nCmdShow = nCmdShow;
    return app->CreateMessageWindow();
}

int AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nCmdShow) {
    CWinApp* app = AfxGetApp();
    if (!app) return -1;
    int code = -1;
    // An exception from init or the loop is reported and leaves the exit code at -1.
    try {
        if (!AfxWinInit(hInstance, hPrevInstance, lpCmdLine, nCmdShow)) return -1;
        if (!app->InitInstance()) {
            if (app->m_pMainWnd && app->m_pMainWnd->m_hWnd) app->m_pMainWnd->DestroyWindow();
            code = app->ExitInstance();
        } else {
            code = app->Run();
        }
    } catch (...) {
        try { app->ProcessWndProcException(std::current_exception(), nullptr); } catch (...) {}
    }
    app->DestroyMessageWindow();
    return code;
}

// --- message boxes -------------------------------------------------------------

HWND AfxGetSafeOwner(HWND hWndParent) {
    HWND h = hWndParent;
    // With no parent given, the owner is the main window, else the thread's active window.
    if (!h) {
        CWnd* main = AfxGetMainWnd();
        h = (main && main->m_hWnd) ? main->m_hWnd : ::GetActiveWindow();
    }
    if (!h) return nullptr;
    // The top-level window, then its last active popup (a modal dialog above it).
    HWND top = ::GetAncestor(h, GA_ROOT);
    if (top) h = top;
    HWND popup = ::GetLastActivePopup(h);
    return popup ? popup : h;
}

int AfxMessageBox(LPCWSTR lpszText, UINT nType, UINT) {
    CWinApp* app = AfxGetApp();
    // The help id is ignored. A null text shows as empty, and no application gives an empty
    // caption.
    LPCWSTR caption = (app && app->m_pszAppName) ? app->m_pszAppName : L"";
    return ::MessageBoxW(AfxGetSafeOwner(nullptr), lpszText ? lpszText : L"", caption, nType);
}

int AfxMessageBox(UINT nIDPrompt, UINT nType, UINT) {
    // The prompt is a string resource; its help id is ignored.
    std::wstring text = AfxLoadString(nIDPrompt);
    return AfxMessageBox(text.c_str(), nType, 0);
}
