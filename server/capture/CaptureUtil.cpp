// The helpers the capture shares.
#include "server/capture/CaptureUtil.h"
#include <vector>
#include "server/core/Except.h"

namespace capture {

namespace {
// One empty argument list for every property read.
DISPPARAMS g_noArgs = { nullptr, nullptr, 0, 0 };
}

HRESULT InvokeGet(IDispatch* pDisp, DISPID id, WORD wFlags, VARIANT* pResult)
{
    return pDisp->Invoke(id, IID_NULL, LOCALE_SYSTEM_DEFAULT, wFlags, &g_noArgs, pResult,
                         nullptr, nullptr);
}

// Reads one property into v; a failure becomes VT_ERROR with the HRESULT.
HRESULT ReadProperty(IDispatch* pDisp, DISPID id, VARIANT& v)
{
    VariantInit(&v);
    HRESULT hr = InvokeGet(pDisp, id, DISPATCH_PROPERTYGET, &v);
    if (FAILED(hr)) {
        VariantInit(&v);
        v.vt = VT_ERROR;
        v.scode = hr;
    }
    return hr;
}

bool IsClientGoneError(HRESULT hr)
{
    switch (hr) {
    // The object's proxy lost its stub: disconnected, or never connected again.
    case RPC_E_DISCONNECTED:                               // 0x80010108
    case CO_E_OBJNOTCONNECTED:                             // 0x800401FD
    case RPC_E_INVALID_OBJECT:                             // 0x80010114, the object no longer exists
    // The process on the other side died, or is shutting down.
    case RPC_E_SERVER_DIED:                                // 0x80010007
    case RPC_E_SERVER_DIED_DNE:                            // 0x80010012
    case RPC_E_CLIENT_DIED:                                // 0x80010008
    case CO_E_SERVER_STOPPING:                             // 0x80080008
    case RPC_E_CONNECTION_TERMINATED:                      // 0x80010006
    // The transport found no process to talk to, or lost it within the call.
    case __HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE):     // 0x800706BA
    case __HRESULT_FROM_WIN32(RPC_S_CALL_FAILED):            // 0x800706BE
    case __HRESULT_FROM_WIN32(RPC_S_CALL_FAILED_DNE):        // 0x800706BF
    case __HRESULT_FROM_WIN32(RPC_S_COMM_FAILURE):           // 0x8007071C
        return true;
    default:
        // A busy, refused, timed-out or cancelled call, and every error of
        // the object's own, say nothing of whether the client is still there.
        return false;
    }
}

void AppendChain(CLogNode*& pHead, CLogNode*& pTail, CLogNode* pChain, CLogNode* pChainTail)
{
    if (pChain == nullptr)
        return;
    if (pHead == nullptr) {
        pChain->m_pBack = nullptr;
        pHead = pChain;
    } else {
        pTail->m_pNext = pChain;
        pChain->m_pBack = pTail;
    }
    pTail = pChainTail;
}

void AppendNode(CLogNode*& pHead, CLogNode*& pTail, CLogNode* pNode)
{
    pNode->m_pNext = nullptr;
    AppendChain(pHead, pTail, pNode, pNode);
}


// Copies a chain with its descendants onto nodes with their own entries,
// without recursion. Returns the head of the copy; nCopied grows by the
// number of nodes made.
CLogNode* CopyMemberChain(const CLogNode* pSrc, size_t& nCopied)
{
    if (pSrc == nullptr)
        return nullptr;
    struct CLevel {
        const CLogNode* pNext;   // next source node of this level
        CLogNode* pParent;       // copy that receives this level (null at the top)
        CLogNode* pTail;         // last copy made at this level
    };
    CLogNode* pHead = nullptr;
    CChainGuard guard(pHead);
    std::vector<CLevel> stack;
    stack.push_back({ pSrc, nullptr, nullptr });
    while (!stack.empty()) {
        CLevel& lv = stack.back();
        const CLogNode* p = lv.pNext;
        if (p == nullptr) {
            stack.pop_back();
            continue;
        }
        lv.pNext = p->m_pNext;
        CLogNode* pCopy = p->m_pEntry ? AllocNode() : TakeNodeFromBlock();
        if (lv.pTail) {
            lv.pTail->m_pNext = pCopy;
            pCopy->m_pBack = lv.pTail;
        } else if (lv.pParent) {
            lv.pParent->m_pChildren = pCopy;
            pCopy->m_pBack = lv.pParent;
        } else {
            pHead = pCopy;
        }
        lv.pTail = pCopy;
        ++nCopied;
        if (p->m_pEntry)
            pCopy->NodeCopyEntry(p);
        if (p->m_pChildren)
            stack.push_back({ p->m_pChildren, pCopy, nullptr });
    }
    guard.bArmed = false;
    return pHead;
}

} // namespace capture
