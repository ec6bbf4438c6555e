// The main frame's road of a client call: the capture, the refusal by state,
// the hand-over to the log window and the wait loop that holds the call
// until the log window lets it go, stops it or fails, serving meanwhile the
// log window's requests that need the held call's objects.
#include "server/app/MainFrm.h"

#include <new>

#include "server/app/ZavetraDoc.h"
#include "server/capture/ObjTable.h"
#include "server/core/Globals.h"
#include "server/core/LogNode.h"
#include "server/core/Messages.h"
#include "server/core/NodeAlgo.h"

namespace {

// Counts one level of nesting for as long as it lives.
class CDepthGuard {
public:
    explicit CDepthGuard(int& n) : m_n(n) { ++m_n; }
    ~CDepthGuard() { --m_n; }
    CDepthGuard(const CDepthGuard&) = delete;
    CDepthGuard& operator=(const CDepthGuard&) = delete;

private:
    int& m_n;
};

}  // namespace

// --- one call ------------------------------------------------------------------

UINT CMainFrame::RefusalCode(int nState) {
    switch (nState) {
    case STATE_STOPPED:     return ZV_ERR_STOPPED;
    case STATE_MEMORY:      return ZV_ERR_REFUSED_MEMORY;
    case STATE_MEMORY_NODE: return ZV_ERR_REFUSED_NODE;
    case STATE_MEMORY_BSTR: return ZV_ERR_REFUSED_BSTR;
    case STATE_FATAL:       return ZV_ERR_INSERT_TREEITEM;
    default:                return ZV_ERR_NO_LOGWINDOW;
    }
}

LRESULT CMainFrame::OnTrace(WPARAM wParam, LPARAM lParam) {
    auto* pNode = reinterpret_cast<CLogNode*>(wParam);
    CZavetraDoc* pDoc = GetDocument();
    if (!pDoc) {
        if (pNode) FreeNodeTree(pNode);
        return ZV_ERR_NO_LOGWINDOW;
    }
    if (m_nReadDepth > 0) {
        // COM delivered this call while the held call reads its objects
        // (members, object information): capturing it would take the held
        // call's table away under that read, and the paused log cannot take
        // a second call. It is refused as in the stopped state; its call
        // line joins the list without arguments.
        pDoc->LinkCall(pNode);
        return ZV_ERR_STOPPED;
    }
    LRESULT r;
    {
        CDepthGuard inCall(m_nCallDepth);
        r = TraceCall(pDoc, wParam, lParam);
    }
    if (m_nCallDepth == 0 && m_bReleasePending) ReleaseKeptPools(pNode);
    return r;
}

LRESULT CMainFrame::TraceCall(CZavetraDoc* pDoc, WPARAM wParam, LPARAM lParam) {
    auto* pNode = reinterpret_cast<CLogNode*>(wParam);
    try {
        try {
            // The node joins the master list (a failed capture gives it back).
            pDoc->AppendRecord(pNode, reinterpret_cast<const VARIANT*>(lParam));
            if (m_nState != STATE_READY) {
                // The code is the state's as the call found it: a call that
                // comes in while the objects are released may change it.
                const UINT nCode = RefusalCode(m_nState);
                pDoc->DestroyObjTable();
                return nCode;
            }
            if (!m_hLogFrame || !::IsWindow(m_hLogFrame)) {
                // The log window went away without a word: nobody would
                // ever let this call go.
                m_hLogFrame = nullptr;
                m_nState = STATE_NO_LOGWINDOW;
                pDoc->DestroyObjTable();
                return ZV_ERR_NO_LOGWINDOW;
            }
            m_bShownSinceEmptying = true;
            ++m_nLogEvents;
            LRESULT r = ::SendMessageW(m_hLogFrame, UM_ADD_ENTRY, wParam, 0);
            if (r != 0) throw CExcept(static_cast<UINT>(r));
            return WaitForLogView();
        } catch (const std::bad_alloc&) {
            throw CExcept(ZV_ERR_MEMORY);
        }
    } catch (const CExcept& e) {
        pDoc->DestroyObjTable();
        HandleError(e);
        if (m_bForcedStopPending) EndForcedStop();
        return e.m_nCode;
    }
}

UINT CMainFrame::WaitForLogView() {
    CZavetraDoc* pDoc = GetDocument();
    UINT nCode = ZV_OK;
    for (bool bDone = false; !bDone;) {
        if (m_bForcedStopPending) {
            // Met while the held call's objects were read.
            EndForcedStop();
            nCode = ZV_ERR_FORCED_STOP;
            break;
        }
        // Only the wait loop's own messages, for any window of the thread or
        // the thread itself; everything else stays queued, nothing is dispatched.
        MSG msg;
        BOOL got = ::GetMessageW(&msg, nullptr, UM_WAIT_FIRST, UM_WAIT_LAST);
        if (got == 0) {
            // The quit is the main loop's: put it back and let the call go.
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            nCode = ZV_ERR_NO_LOGWINDOW;
            break;
        }
        if (got == -1) {
            nCode = ZV_ERR_NO_LOGWINDOW;
            break;
        }
        switch (msg.message) {
        case UM_RESTART:
            ::Sleep(10);
            [[fallthrough]];
        case UM_CONTINUE:
            // After a forced stop the next call that goes on counts one client again.
            if (g_nClients == 0) {
                HideMainWindow();
                g_nClients = 1;
            }
            nCode = ZV_OK;
            bDone = true;
            break;
        case UM_STOP:
            m_nState = STATE_STOPPED;
            nCode = ZV_ERR_STOPPED;
            bDone = true;
            break;
        case UM_FORCED_STOP:
            EndForcedStop();
            nCode = ZV_ERR_FORCED_STOP;
            bDone = true;
            break;
        case UM_LOGVIEW_CLOSED:
            // The log goes as it goes outside a call: the numbering starts
            // again now, and the pools go once this call has ended.
            if (m_pLogThread) CloseLog();
            m_nState = STATE_NO_LOGWINDOW;
            m_hLogFrame = nullptr;
            nCode = ZV_ERR_NO_LOGWINDOW;
            bDone = true;
            break;
        case UM_ERROR_REPORT: {
            CExcept e(static_cast<UINT>(msg.wParam));
            HandleError(e);
            nCode = e.m_nCode;
            bDone = true;
            break;
        }
        case UM_LOAD_MEMBERS: {
            CDepthGuard reading(m_nReadDepth);
            if (pDoc && pDoc->LoadMembers(reinterpret_cast<CLogNode*>(msg.wParam)) && m_hLogFrame)
                ::PostMessageW(m_hLogFrame, UM_MEMBERS_LOADED, msg.wParam, msg.lParam);
            break;
        }
        case UM_EXTRACT_REQUEST:
            OnExtractRequest(msg.wParam, msg.lParam);
            break;
        case UM_OBJINFO_REQUEST: {
            CDepthGuard reading(m_nReadDepth);
            ServeObjInfoRequest(msg.wParam);
            break;
        }
        default:
            // UM_WAIT_FIRST, 0x801B and UM_WAIT_LAST: taken and dropped.
            break;
        }
    }
    // The held call's captured objects are released. That is no read of
    // them: a call that COM delivers meanwhile gets what its state gives.
    if (pDoc) pDoc->DestroyObjTable();
    return nCode;
}

void CMainFrame::ServeObjInfoRequest(WPARAM wParam) {
    auto* pNode = reinterpret_cast<CLogNode*>(wParam);
    CObjInfo* pInfo = nullptr;
    const CLogEntry* pEntry = pNode ? pNode->m_pEntry : nullptr;
    if (pEntry && pEntry->Kind() == LOGK_OBJECT && pEntry->m_key != 0) {
        CZavetraDoc* pDoc = GetDocument();
        CObjTable* pTable = pDoc ? pDoc->GetObjTable() : nullptr;
        // A record that still has to be expanded gets the capture's own item
        // limit, so that members loaded from it later are complete.
        CObjRecord* pRecord =
            pTable ? pTable->FindOrCreateDispatch(pEntry->m_key, CAppSettings::Get().Settings.ArrayRange) : nullptr;
        if (pRecord && s_pObjInfoBuilder && s_pObjInfoBuilder->pfnBuild) pInfo = s_pObjInfoBuilder->pfnBuild(pRecord);
    }
    if (!PostToLogThread(UM_SHOW_OBJINFO, reinterpret_cast<WPARAM>(pInfo), 0) && pInfo &&
        s_pObjInfoBuilder->pfnFree)
        s_pObjInfoBuilder->pfnFree(pInfo);
}

void CMainFrame::HandleError(const CExcept& e) {
    switch (e.m_nCode) {
    case ZV_ERR_MEMORY:          m_nState = STATE_MEMORY; break;
    case ZV_ERR_MEMORY_NODE:     m_nState = STATE_MEMORY_NODE; break;
    case ZV_ERR_MEMORY_BSTR:     m_nState = STATE_MEMORY_BSTR; break;
    case ZV_ERR_INSERT_TREEITEM: m_nState = STATE_FATAL; break;
    default: break;
    }
    e.Report();
}
