// Small helpers that the capture of objects, of arrays and the object table
// share: property reads, scope guards for VARIANTs and node chains, chain
// appends and the deep copy of a member chain. Internal to the capture.
#pragma once
#include <windows.h>
#include <oleauto.h>
#include <dispex.h>
#include <vector>
#include "server/capture/TypeCache.h"
#include "server/core/LogNode.h"

namespace capture {

// Reads a property or method with the empty argument list.
HRESULT InvokeGet(IDispatch* pDisp, DISPID id, WORD wFlags, VARIANT* pResult);
// Reads one property into v; a failure becomes VT_ERROR with the HRESULT,
// which is returned.
HRESULT ReadProperty(IDispatch* pDisp, DISPID id, VARIANT& v);

// Whether a call's answer says that the client, or the object it called, is
// gone: its process died or left, the connection to it broke, or the object
// was disconnected from its proxies. Every further call into that client
// would fail the same way.
bool IsClientGoneError(HRESULT hr);

// Clears a VARIANT at the end of a scope.
struct CVariantGuard {
    VARIANT& v;
    explicit CVariantGuard(VARIANT& var) : v(var) {}
    ~CVariantGuard() { VariantClear(&v); }
};

// An object's IDispatchEx, released at the end of a scope.
struct CDispatchExRef {
    IDispatchEx* p = nullptr;
    CDispatchExRef() = default;
    ~CDispatchExRef()
    {
        if (p)
            p->Release();
    }
    CDispatchExRef(const CDispatchExRef&) = delete;
    CDispatchExRef& operator=(const CDispatchExRef&) = delete;
};

// Frees a chain of pool nodes unless released.
struct CChainGuard {
    CLogNode*& pHead;
    bool bArmed = true;
    explicit CChainGuard(CLogNode*& head) : pHead(head) {}
    ~CChainGuard()
    {
        if (bArmed && pHead) {
            FreeNodeTree(pHead);
            pHead = nullptr;
        }
    }
};

void AppendNode(CLogNode*& pHead, CLogNode*& pTail, CLogNode* pNode);
void AppendChain(CLogNode*& pHead, CLogNode*& pTail, CLogNode* pChain, CLogNode* pChainTail);

// Copies a chain with its descendants onto nodes with their own entries,
// without recursion. Returns the head of the copy; nCopied grows by the
// number of nodes made. Nothing is left behind when it throws.
CLogNode* CopyMemberChain(const CLogNode* pSrc, size_t& nCopied);

// Moves the members of all into out sorted by name (only A to Z folded), the
// first met of each name kept and the others dropped; each kept member's
// nSortPos is its place in out. Throws std::bad_alloc.
void KeepFirstOfEachName(std::vector<CTypeMember>& all, std::vector<CTypeMember>& out);

} // namespace capture
