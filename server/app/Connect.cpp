/*
 * Each COM connection takes a client id from a shared counter, refused above 255, and tells the
 * main window when it connects and when it is released. Each trace call builds a log node keyed by
 * the milliseconds since the client's start and sends it, with the object array, to the main
 * window. The id is taken again first whenever the shared id round has changed since it was taken.
 */
#include "server/app/Connect.h"

#include "framework/App.h"
#include "server/capture/TypeCache.h"
#include "server/core/Except.h"
#include "server/core/Globals.h"
#include "server/core/LogNode.h"
#include "server/core/Messages.h"

namespace {

// The calling thread's main window: the main frame in an instance that the
// user started, none in one started by COM.
HWND MainWindow() {
    CWnd* pWnd = AfxGetMainWnd();
    HWND hWnd = pWnd ? pWnd->GetSafeHwnd() : nullptr;
    return (hWnd && ::IsWindow(hWnd)) ? hWnd : nullptr;
}

}  // namespace

HRESULT CConnect::FinalConstruct() {
    m_nClientId = InterlockedIncrement(&g_nClientId);
    UINT nCode;
    // The counter is incremented even when the id is refused, and FinalRelease uses the same test
    // to skip such a connection.
    if (m_nClientId > 255) {
        nCode = ZV_ERR_TOO_MANY_CLIENTS;
    } else {
        CClientTypes::Connected(static_cast<UINT>(m_nClientId));
        m_nStartTime = GetTickCount64();
        HWND hWnd = MainWindow();
        // The main window's reply is the admission code.
        nCode = hWnd ? static_cast<UINT>(::SendMessageW(hWnd, UM_CLIENT_CONNECT, 0, 0))
                     : static_cast<UINT>(ZV_ERR_NOT_RUNNING);
        // Its id belongs to the log as the admission left it: a client that
        // opened a new log keeps its id there.
        m_nIdRound = g_nClientIdRound;
    }
    // A failing code makes construction fail with the error's HRESULT.
    if (nCode == ZV_OK) return S_OK;
    CExcept e(nCode);
    e.Report();
    return e.ToHResult();
}

void CConnect::FinalRelease() {
    if (m_nClientId > 255) return;
    CClientTypes::Disconnected(static_cast<UINT>(m_nClientId));   // its types go with it
    if (HWND hWnd = MainWindow()) ::SendMessageW(hWnd, UM_CLIENT_DISCONNECT, 0, 0);
}

UINT CConnect::TakeIdOfThisLog() {
    // In a new round, types move from the old id to a fresh one.
    if (m_nIdRound == g_nClientIdRound) return ZV_OK;
    const LONG nId = InterlockedIncrement(&g_nClientId);
    if (nId > 255) return ZV_ERR_TOO_MANY_CLIENTS;
    CClientTypes::Disconnected(static_cast<UINT>(m_nClientId));
    CClientTypes::Connected(static_cast<UINT>(nId));
    m_nClientId = nId;
    m_nIdRound = g_nClientIdRound;
    return ZV_OK;
}

HRESULT CConnect::DoTrace(BSTR Label, BOOL bBreak, VARIANT* pObjectArray) {
    ULONGLONG t0 = GetTickCount64();
    UINT nCode;
    try {
        if (UINT nIdCode = TakeIdOfThisLog()) throw CExcept(nIdCode);
        CLogNode* pNode = AllocNode();
        CLogEntry* pEntry = pNode->m_pEntry;
        // The key wraps at 32 bits: a start of 1000 and a t0 of 1500 give 500.
        pEntry->m_key = static_cast<DWORD>(static_cast<DWORD>(t0) - static_cast<DWORD>(m_nStartTime));
        pEntry->m_flags = (LOGK_CALL << LOGF_KIND_SHIFT) | (static_cast<DWORD>(m_nClientId) & LOGF_CLIENT_MASK) |
                          (bBreak ? static_cast<DWORD>(LOGF_BREAK) : 0u);
        pEntry->m_name = static_cast<LPCOLESTR>(Label);
        HWND hWnd = MainWindow();
        nCode = hWnd ? static_cast<UINT>(::SendMessageW(hWnd, UM_TRACE, reinterpret_cast<WPARAM>(pNode),
                                                        reinterpret_cast<LPARAM>(pObjectArray)))
                     : static_cast<UINT>(ZV_ERR_NOT_RUNNING);
    } catch (CExcept& e) {
        e.Report();
        return e.ToHResult();
    }
    // Time spent in the trace is added to the start, so a trace that took 40 ms makes every later
    // key 40 smaller.
    m_nStartTime += GetTickCount64() - t0;
    // A failing code from the main window is returned without Report.
    return nCode == ZV_OK ? S_OK : CExcept(nCode).ToHResult();
}

STDMETHODIMP CConnect::Trace(BSTR Label, LONG Break, VARIANT ObjectArray) {
    return DoTrace(Label, Break != 0, &ObjectArray);
}

STDMETHODIMP CConnect::Tr(BSTR Label, VARIANT ObjectArray) { return DoTrace(Label, FALSE, &ObjectArray); }

STDMETHODIMP CConnect::Br(BSTR Label, VARIANT ObjectArray) { return DoTrace(Label, TRUE, &ObjectArray); }
