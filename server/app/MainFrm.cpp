#include "server/app/MainFrm.h"

#include <new>

#include "server/app/ExtractMergeHook.h"
#include "server/app/ZavetraApp.h"
#include "server/app/ZavetraDoc.h"
#include "server/capture/ObjTable.h"
#include "server/core/Globals.h"
#include "server/core/LogNode.h"
#include "server/core/Messages.h"
#include "server/core/NodeAlgo.h"
#include "server/core/NodeStamp.h"

IMPLEMENT_DYNCREATE(CMainFrame, CFrameWnd)

CMainFrame::LogThreadFactory CMainFrame::s_pfnCreateLogThread = nullptr;
const CMainFrame::ObjInfoBuilder* CMainFrame::s_pObjInfoBuilder = nullptr;

CMainFrame::CMainFrame() {
    try {
        m_settings.LoadSettings();
    } catch (const CExcept& e) {
        // What was read stays; the rest keeps its default.
        e.Report();
    }
}

CMainFrame::~CMainFrame() {
    m_settings.SaveSettings();
    // A log thread that could not be told to end keeps its object: deleting
    // it under the running thread would pull the thread's state away.
    if (m_pLogThread) {
        HANDLE h = m_pLogThread->m_hThread;
        if (!h || ::WaitForSingleObject(h, 0) == WAIT_OBJECT_0) delete m_pLogThread;
        m_pLogThread = nullptr;
    }
}

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs) {
    // The title stays the frame's own, without the document's name.
    cs.style &= ~FWS_ADDTOTITLE;
    return CFrameWnd::PreCreateWindow(cs);
}

BOOL CMainFrame::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext) {
    if (!CFrameWnd::LoadFrame(nIDResource, dwDefaultStyle, pParentWnd, pContext)) return FALSE;
    // The framework gives the frame its menu only once the window exists.
    RemoveMenu();
    return TRUE;
}

void CMainFrame::RemoveMenu() {
    // The main window shows no menu.
    if (HMENU hMenu = GetMenu()) {
        SetMenu(nullptr);
        ::DestroyMenu(hMenu);
    }
}

CZavetraDoc* CMainFrame::GetDocument() {
    if (auto* pDoc = dynamic_cast<CZavetraDoc*>(GetActiveDocument())) return pDoc;
    return m_pCreatedDoc;
}

LRESULT CMainFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        return OnCreate(reinterpret_cast<LPCREATESTRUCT>(lParam));
    case WM_CLOSE:
        OnClose();
        return 0;
    case WM_DESTROY:
        OnDestroy();
        return CFrameWnd::WindowProc(message, wParam, lParam);
    case WM_SHOWWINDOW: {
        LRESULT r = CFrameWnd::WindowProc(message, wParam, lParam);
        OnShowWindow(static_cast<BOOL>(wParam), static_cast<UINT>(lParam));
        return r;
    }
    case UM_LOGVIEW_CREATED:            return OnLogViewCreated(wParam, lParam);
    case UM_RELEASE_MEMORY:             return OnReleaseMemory(wParam, lParam);
    case UM_LOGVIEW_CLOSED:             return OnLogViewClosed(wParam, lParam);
    case UM_ERROR_REPORT:               return OnErrorReport(wParam, lParam);
    case UM_STOP:                       return OnStopRequest(wParam, lParam);
    case UM_FORCED_STOP:                return OnForcedStop(wParam, lParam);
    case UM_EXTRACT_REQUEST:            return OnExtractRequest(wParam, lParam);
    case UM_LOGVIEW_FONT_CHANGED:       return OnLogFontChanged(wParam, lParam);
    case UM_RESULTVIEW_FONT_CHANGED:    return OnResultFontChanged(wParam, lParam);
    case UM_OBJINFO_FONT_CHANGED:       return OnObjInfoFontChanged(wParam, lParam);
    case UM_EXTRACTDIALOG_FONT_CHANGED: return OnExtractFontChanged(wParam, lParam);
    case UM_FINDDIALOG_FONT_CHANGED:    return OnDialogFontChanged(wParam, lParam);
    case UM_COLORS_CHANGED:             return OnColorChanged(wParam, lParam);
    case UM_CLIENT_CONNECT:
        g_nLiveClients = g_nLiveClients + 1;
        return OnClientConnect(wParam, lParam);
    case UM_CLIENT_DISCONNECT:
        if (g_nLiveClients > 0) g_nLiveClients = g_nLiveClients - 1;
        return OnClientDisconnect(wParam, lParam);
    case UM_TRACE:                      return OnTrace(wParam, lParam);
    }
    return CFrameWnd::WindowProc(message, wParam, lParam);
}

// --- creation, showing, closing ---------------------------------------------

int CMainFrame::OnCreate(LPCREATESTRUCT lpcs) {
    if (CFrameWnd::OnCreate(lpcs) == -1) return -1;
    if (m_pCreateContext) m_pCreatedDoc = dynamic_cast<CZavetraDoc*>(m_pCreateContext->m_pCurrentDoc);

    static const UINT kIndicators[] = {ID_SEPARATOR};
    if (!m_wndStatusBar.Create(this) || !m_wndStatusBar.SetIndicators(kIndicators, 1)) return -1;
    RecalcLayout();

    RemoveMenu();

    // Without a log window the main window opens all the same (state 2);
    // the next client that connects tries again.
    if (UINT nCode = StartLogThread()) CExcept(nCode).Report();
    return 0;
}

void CMainFrame::OnShowWindow(BOOL bShow, UINT) {
    // The rectangle is kept as the placement gives it, in workspace
    // coordinates (they differ from the screen's when a task bar stands at
    // the top or left), whether it was stored at the last hiding or when the
    // last main window closed: it goes back the same way.
    RECT& rcMain = m_settings.Window.Main;
    if (bShow) {
        if (!IsIconic()) RestoreNormalPosition(rcMain);
    } else {
        // A minimised window keeps the rectangle it is restored to.
        WINDOWPLACEMENT wp{};
        if (GetWindowPlacement(&wp)) rcMain = wp.rcNormalPosition;
    }
}

void CMainFrame::OnDestroy() {
    WINDOWPLACEMENT wp{};
    if (GetWindowPlacement(&wp)) m_settings.Window.Main = wp.rcNormalPosition;
}

void CMainFrame::OnClose() {
    // The log thread's windows store their placement as they close; the
    // settings are written when this frame is destroyed, after them.
    if (!StopLogThread()) {
        // Its windows may still show the log: the pools outlive the document.
        if (CZavetraDoc* pDoc = GetDocument()) pDoc->KeepPoolsAtExit();
        CExcept(ZV_ERR_DESTROY_LOGTHREAD).Report();
    }
    if (auto* pApp = dynamic_cast<CZavetraApp*>(AfxGetApp())) pApp->m_bClosing = true;
    CFrameWnd::OnClose();
}

void CMainFrame::ShowMainWindow() {
    if (m_hWnd) ShowWindow(SW_SHOW);
}

void CMainFrame::HideMainWindow() {
    if (m_hWnd && IsWindowVisible()) ShowWindow(SW_HIDE);
}

// --- the log thread ----------------------------------------------------------

void CMainFrame::WaitForThreadEnd(HANDLE hThread) {
    if (!hThread) return;
    // Nothing is dispatched meanwhile, but a message that a window of the
    // ending thread sends to this one (activation, say) is let through.
    for (;;) {
        DWORD w = ::MsgWaitForMultipleObjects(1, &hThread, FALSE, INFINITE, QS_SENDMESSAGE);
        if (w != WAIT_OBJECT_0 + 1) return;
        MSG msg;
        ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

void CMainFrame::DropStaleLogViewClosed() {
    // Every earlier log thread has ended (or was never told to end and is
    // no longer ours to hear): what its window posted concerns no thread
    // that is started from now on.
    MSG msg;
    while (m_hWnd && ::PeekMessageW(&msg, m_hWnd, UM_LOGVIEW_CLOSED, UM_LOGVIEW_CLOSED, PM_REMOVE)) {
    }
}

UINT CMainFrame::StartLogThread() {
    m_nLogEvents = 0;
    CWinThread* pThread = s_pfnCreateLogThread ? s_pfnCreateLogThread(m_hWnd) : nullptr;
    if (!pThread) return ZV_ERR_BEGIN_THREAD;
    pThread->m_bAutoDelete = false;
    m_pLogThread = pThread;
    // The log thread yields to the main thread, whoever made it.
    pThread->SetThreadPriority(THREAD_PRIORITY_BELOW_NORMAL);
    DropStaleLogViewClosed();
    pThread->ResumeThread();

    // Only UM_LOGVIEW_CREATED is taken; a thread that ends without posting
    // it has made no log window either.
    HWND hLogFrame = nullptr;
    HANDLE hThread = pThread->m_hThread;
    for (;;) {
        MSG msg;
        if (::PeekMessageW(&msg, m_hWnd, UM_LOGVIEW_CREATED, UM_LOGVIEW_CREATED, PM_REMOVE)) {
            hLogFrame = reinterpret_cast<HWND>(msg.wParam);
            break;
        }
        DWORD w = hThread ? ::MsgWaitForMultipleObjects(1, &hThread, FALSE, INFINITE, QS_POSTMESSAGE | QS_SENDMESSAGE)
                          : WAIT_FAILED;
        if (w == WAIT_OBJECT_0 + 1) continue;
        if (::PeekMessageW(&msg, m_hWnd, UM_LOGVIEW_CREATED, UM_LOGVIEW_CREATED, PM_REMOVE))
            hLogFrame = reinterpret_cast<HWND>(msg.wParam);
        break;
    }

    if (hLogFrame) {
        m_hLogFrame = hLogFrame;
        m_nState = STATE_READY;
        return ZV_OK;
    }
    WaitForThreadEnd(hThread);
    delete pThread;
    m_pLogThread = nullptr;
    return ZV_ERR_CREATE_LOGVIEW;
}

BOOL CMainFrame::StopLogThread() {
    if (!m_pLogThread) return TRUE;
    HANDLE hThread = m_pLogThread->m_hThread;
    if (PostToLogThread(UM_LOGTHREAD_QUIT, 0, 0)) {
        WaitForThreadEnd(hThread);
    } else if (hThread && ::WaitForSingleObject(hThread, 0) == WAIT_TIMEOUT) {
        // Not told and still running: its windows may still show the log, so
        // the object stays (a later stop tries again) and nobody sends to it.
        m_hLogFrame = nullptr;
        m_nState = STATE_NO_LOGWINDOW;
        return FALSE;
    }
    delete m_pLogThread;
    m_pLogThread = nullptr;
    m_hLogFrame = nullptr;
    m_nState = STATE_NO_LOGWINDOW;
    return TRUE;
}

BOOL CMainFrame::PostToLogThread(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!m_pLogThread) return FALSE;
    for (int nTry = 0; nTry < 10; ++nTry) {
        if (m_pLogThread->PostThreadMessage(message, wParam, lParam)) return TRUE;
        ::Sleep(1);
    }
    return FALSE;
}

void CMainFrame::ClearLog() {
    CClientTypes::ForgetAll();   // no old member list outlives the log
    CZavetraDoc* pDoc = GetDocument();
    if (m_nCallDepth > 0) {
        // A call below this one is still capturing into nodes of the pools,
        // reading its table or releasing it: the list is forgotten now, and
        // the pools go when the outermost call has ended.
        if (pDoc) pDoc->EmptyList();
        RestartClientIds();
        m_bReleasePending = true;
        m_bShownSinceEmptying = false;
        return;
    }
    m_bReleasePending = false;
    if (pDoc) {
        pDoc->Clear();
    } else {
        ReleaseNodePools();
        RestartClientIds();
    }
}

void CMainFrame::ReleaseKeptPools(CLogNode* pCall) {
    m_bReleasePending = false;
    CZavetraDoc* pDoc = GetDocument();
    if (pDoc) {
        // The call that was running came before the emptying, although its
        // line may have been linked after it. Calls that came in after the
        // emptying, or a log window that was shown a call since, keep their
        // nodes in these pools: they then stay until the next emptying.
        CLogNode* pHead = pDoc->GetHead();
        if (pHead && (pHead != pCall || pHead->m_pNext)) return;
        if (m_bShownSinceEmptying || pDoc->GetObjTable()) return;
        pDoc->EmptyList();
    }
    ReleaseNodePools();
}

int CMainFrame::IdleState() const {
    return m_hLogFrame ? STATE_READY : STATE_NO_LOGWINDOW;
}

// --- clients -----------------------------------------------------------------

LRESULT CMainFrame::OnClientConnect(WPARAM, LPARAM) {
    if (m_nState == STATE_NO_LOGWINDOW) {
        // A new log: the old thread goes, the log and the pools with it. The
        // client that asks has taken its id already and keeps it in the new
        // log (it takes the round after this), so the ids go on from it: the
        // next client must not be given the same.
        const LONG nTaken = g_nClientId;
        if (!StopLogThread()) return ZV_ERR_DESTROY_LOGTHREAD;
        ClearLog();
        g_nClientId = nTaken;
        g_nClients = 0;
        if (UINT nCode = StartLogThread()) return nCode;
    }

    g_nClients = g_nClients + 1;
    if (g_nClients == 1) HideMainWindow();
    if (m_hLogFrame) {
        ++m_nLogEvents;
        ::SendMessageW(m_hLogFrame, UM_CONNECTED, 0, 0);
    }
    ::Sleep(10);

    switch (m_nState) {
    case STATE_MEMORY:      return ZV_ERR_MEMORY;
    case STATE_MEMORY_NODE: return ZV_ERR_MEMORY_NODE;
    case STATE_MEMORY_BSTR: return ZV_ERR_MEMORY_BSTR;
    default:                return ZV_OK;
    }
}

LRESULT CMainFrame::OnClientDisconnect(WPARAM, LPARAM) {
    if (g_nClients > 0) g_nClients = g_nClients - 1;
    if (g_nClients == 0) ShowMainWindow();

    switch (m_nState) {
    case STATE_STOPPED:
    case STATE_MEMORY:
    case STATE_MEMORY_NODE:
    case STATE_MEMORY_BSTR:
        if (g_nClients == 0) m_nState = IdleState();
        if (m_hLogFrame) ::SendMessageW(m_hLogFrame, UM_DISCONNECTED, DisconnectFlags(), 0);
        break;
    case STATE_NO_LOGWINDOW:
        if (g_nClients == 0) {
            if (StopLogThread()) ClearLog();
            else CExcept(ZV_ERR_DESTROY_LOGTHREAD).Report();
        }
        break;
    default:
        if (m_hLogFrame) ::SendMessageW(m_hLogFrame, UM_DISCONNECTED, DisconnectFlags(), 0);
        break;
    }
    return 0;
}

WPARAM CMainFrame::DisconnectFlags() const {
    return (m_nCallDepth == 0 ? DISCONNECT_LIST_COMPLETE : 0) | (m_bEndingStop ? DISCONNECT_STOP_ENDED : 0);
}

// --- requests of the log thread outside a held call --------------------------

LRESULT CMainFrame::OnLogViewCreated(WPARAM wParam, LPARAM) {
    if (wParam) {
        m_hLogFrame = reinterpret_cast<HWND>(wParam);
        m_nState = STATE_READY;
    }
    return 0;
}

LRESULT CMainFrame::OnReleaseMemory(WPARAM wParam, LPARAM) {
    // A call handed to the log window after it emptied itself is shown
    // there, and a client admitted since keeps its id and will be shown
    // there: their nodes stay, and so does the rest of the log, until the
    // next emptying.
    if (wParam != m_nLogEvents) return 0;
    ClearLog();
    m_nState = IdleState();
    return 0;
}

LRESULT CMainFrame::OnLogViewClosed(WPARAM, LPARAM) {
    // Only the running log thread's window is heard; with none, the window
    // that posted this belongs to a thread that has already been ended.
    if (!m_pLogThread) return 0;
    CloseLog();
    return 0;
}

void CMainFrame::CloseLog() {
    if (StopLogThread()) {
        ClearLog();
    } else {
        // Windows of the thread may still show the log: it stays.
        CExcept(ZV_ERR_DESTROY_LOGTHREAD).Report();
    }
}

LRESULT CMainFrame::OnErrorReport(WPARAM wParam, LPARAM) {
    HandleError(CExcept(static_cast<UINT>(wParam)));
    return 0;
}

LRESULT CMainFrame::OnStopRequest(WPARAM, LPARAM) {
    if (CZavetraDoc* pDoc = GetDocument()) pDoc->DestroyObjTable();
    return ZV_ERR_STOPPED;
}

LRESULT CMainFrame::OnForcedStop(WPARAM, LPARAM) {
    if (m_nReadDepth > 0) {
        // Taken by a message loop that runs while the client's object answers
        // a read of the held call: it ends that call, in its wait loop.
        m_bForcedStopPending = true;
        return ZV_ERR_FORCED_STOP;
    }
    g_nClients = 0;
    // The disconnect tells the log window, that the stop has ended too, and
    // leaves a stopped or memory state as the last client leaving does.
    m_bEndingStop = true;
    OnClientDisconnect(0, 0);
    EndForcedStop();
    m_bEndingStop = false;
    if (CZavetraDoc* pDoc = GetDocument()) pDoc->DestroyObjTable();
    return ZV_ERR_FORCED_STOP;
}

void CMainFrame::EndForcedStop() {
    m_bForcedStopPending = false;
    g_nClients = 0;
    ShowMainWindow();
    // The log window drops its Stop (and a pause or Break with it): else the
    // next call handed over would be ended as stopped, the first of every
    // client that comes, since no client leaving clears it while clients
    // stay. The message map's road has told it through the disconnect.
    if (m_hLogFrame && !m_bEndingStop)
        ::SendMessageW(m_hLogFrame, UM_DISCONNECTED, DisconnectFlags() | DISCONNECT_STOP_ENDED, 0);
    // What the log window answered before it was told answers nothing now.
    DropStaleAnswers();
    g_bForcedStop = 0;
}

void CMainFrame::DropStaleAnswers() {
    MSG msg;
    while (m_hWnd && ::PeekMessageW(&msg, m_hWnd, UM_RESTART, UM_STOP, PM_REMOVE)) {
    }
}

LRESULT CMainFrame::OnExtractRequest(WPARAM wParam, LPARAM lParam) {
    auto* pChain = reinterpret_cast<CLogNode*>(wParam);
    const NodeStamp stamp = NodeStampState(lParam);
    if (stamp != NodeStamp::Current || m_bReleasePending) {
        // Asked from a log that has been let go of since (or whose pools go
        // when the running call ends): nothing is merged or shown. Its nodes
        // go back only to the pools they came from; freed ones are forgotten.
        if (stamp != NodeStamp::Released) FreeExtractRequest(pChain);
        return 0;
    }
    try {
        CZavetraDoc* pDoc = GetDocument();
        CLogNode* pTree = pDoc ? pDoc->MergeList(pChain, UnstampedParam(lParam)) : nullptr;
        if (g_pfnAfterExtractMerge) g_pfnAfterExtractMerge();
        // A result that cannot be handed over goes back to the pools (its
        // nodes are bare: the entries stay the master list's). It carries
        // the request's stamp: the log thread shows it only if no release
        // has been announced since the request left.
        if (!PostToLogThread(UM_SHOW_EXTRACT, reinterpret_cast<WPARAM>(pTree),
                             RestampedParam(lParam & EXTRACT_VIEW_MASK, lParam)))
            PushFreeChain(pTree);
    } catch (const CExcept& e) {
        HandleError(e);
    } catch (const std::bad_alloc&) {
        HandleError(CExcept(ZV_ERR_MEMORY));
    }
    return 0;
}

// --- setting changes of the main form ----------------------------------------

LRESULT CMainFrame::OnLogFontChanged(WPARAM, LPARAM) {
    if (m_pLogThread && m_hLogFrame) ::PostMessageW(m_hLogFrame, UM_UPDATE_LOGVIEW_FONT, 0, 0);
    return 0;
}

LRESULT CMainFrame::OnExtractFontChanged(WPARAM, LPARAM) {
    if (m_pLogThread && m_hLogFrame) ::PostMessageW(m_hLogFrame, UM_UPDATE_EXTRACTDIALOG_FONT, 0, 0);
    return 0;
}

LRESULT CMainFrame::OnResultFontChanged(WPARAM, LPARAM) {
    PostToLogThread(UM_UPDATE_RESULTVIEW_FONT, 0, 0);
    return 0;
}

LRESULT CMainFrame::OnObjInfoFontChanged(WPARAM, LPARAM) {
    PostToLogThread(UM_UPDATE_OBJINFO_FONT, 0, 0);
    return 0;
}

LRESULT CMainFrame::OnDialogFontChanged(WPARAM, LPARAM) {
    PostToLogThread(UM_UPDATE_FINDDIALOG_FONT, 0, 0);
    return 0;
}

LRESULT CMainFrame::OnColorChanged(WPARAM, LPARAM) {
    PostToLogThread(UM_UPDATE_HIGHLIGHT, 0, 0);
    return 0;
}
