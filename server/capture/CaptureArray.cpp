// The capture of arrays and argument trees.
#include "server/capture/ObjTable.h"
#include <algorithm>
#include <climits>
#include <cwchar>
#include <memory>
#include <new>
#include "server/capture/CaptureUtil.h"
#include "server/capture/LogValue.h"
#include "server/core/Except.h"
#include "server/core/Globals.h"
#include "server/core/NodeAlgo.h"

using namespace capture;

namespace {

// Platform size of an array element of the type; 0 for types that arrays
// cannot hold as plain values.
ULONG ElementSize(VARTYPE vt)
{
    // The size returned here is checked against the array's own element size in ArrayElementValue;
    // 0, as for VT_ILLEGAL or VT_RECORD, makes every element of that type read as an error value.
    switch (vt) {
    case VT_I1: case VT_UI1:
        return 1;
    case VT_I2: case VT_UI2: case VT_BOOL:
        return 2;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR:
        return 4;
    case VT_R8: case VT_CY: case VT_DATE: case VT_I8: case VT_UI8:
        return 8;
    case VT_BSTR: case VT_DISPATCH: case VT_UNKNOWN:
        return sizeof(void*);
    case VT_DECIMAL:
        return sizeof(DECIMAL);
    case VT_VARIANT:
        return sizeof(VARIANT);
    default:
        return 0;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Array elements

VARTYPE ArrayOwnType(SAFEARRAY* psa)
{
    // VT_EMPTY is the "cannot tell" answer that ArrayElementType falls back on.
    if (psa == nullptr)
        return VT_EMPTY;
    VARTYPE vt = VT_EMPTY;
    if (SUCCEEDED(SafeArrayGetVartype(psa, &vt)) && vt != VT_EMPTY)
        return vt;
    // No stored type: the feature flags still name the kinds that hold pointers.
    const USHORT f = psa->fFeatures;
    // Records are tested first; an interface array flagged FADF_DISPATCH together with
    // FADF_HAVEIID reads as VT_DISPATCH, because that test comes before the FADF_HAVEIID one.
    if (f & FADF_RECORD)
        return VT_RECORD;
    if (f & FADF_VARIANT)
        return VT_VARIANT;
    if (f & FADF_BSTR)
        return VT_BSTR;
    if (f & FADF_DISPATCH)
        return VT_DISPATCH;
    if (f & (FADF_UNKNOWN | FADF_HAVEIID))
        return VT_UNKNOWN;
    return VT_EMPTY;
}

namespace {

// Element types whose values hold pointers that the capture follows.
bool HoldsPointers(VARTYPE vt)
{
    switch (vt) {
    case VT_BSTR: case VT_DISPATCH: case VT_UNKNOWN: case VT_VARIANT: case VT_RECORD:
        return true;
    default:
        return false;
    }
}

} // namespace

// Examples: declared VT_I4 and stored VT_I4 gives VT_I4; declared VT_I4 and stored VT_BSTR gives
// VT_ILLEGAL; no stored type with declared VT_R8 gives VT_R8, and with declared VT_BSTR gives
// VT_ILLEGAL. VT_ILLEGAL then reads as DISP_E_BADVARTYPE elements.
VARTYPE ArrayElementType(SAFEARRAY* psa, VARTYPE vtDeclared)
{
    const VARTYPE vtOwn = ArrayOwnType(psa);
    if (vtDeclared == VT_EMPTY)
        return vtOwn;
    if (vtOwn != VT_EMPTY)
        return vtOwn == vtDeclared ? vtOwn : (VARTYPE)VT_ILLEGAL;
    // The array cannot tell: plain numbers are read as declared (their size
    // is checked), nothing is read as a pointer the array does not vouch for.
    return HoldsPointers(vtDeclared) ? (VARTYPE)VT_ILLEGAL : vtDeclared;
}

// The result points either into the array itself (VT_VARIANT) or at scratch, so scratch must
// outlive every use of it. pos is a flat position such as ElementIndexText returns, and it is not
// range-checked here.
const VARIANT* ArrayElementValue(const SAFEARRAY* psa, const void* pData, VARTYPE vtElem,
                                 ULONGLONG pos, VARIANT& scratch)
{
    VariantInit(&scratch);
    // The byte offset is pos times the element size: position 3 of 8-byte elements starts 24 bytes
    // in.
    const BYTE* p = (const BYTE*)pData + (size_t)pos * psa->cbElements;
    if (vtElem == VT_RECORD) {   // shown by its type alone
        scratch.vt = VT_RECORD;
        scratch.pvRecord = (PVOID)p;
        scratch.pRecInfo = nullptr;
        return &scratch;
    }
    const ULONG cb = ElementSize(vtElem);
    // A width mismatch gives an error value rather than reading the wrong number of bytes.
    if (cb == 0 || cb != psa->cbElements) {
        scratch.vt = VT_ERROR;
        scratch.scode = DISP_E_BADVARTYPE;
        return &scratch;
    }
    if (vtElem == VT_VARIANT)
        return (const VARIANT*)p;
    // Only the raw bits are copied into the union member of matching width. Strings and interfaces
    // are neither copied nor referenced, so they stay the array's.
    switch (vtElem) {
    case VT_I1: case VT_UI1:             scratch.bVal = *p; break;
    case VT_I2: case VT_UI2: case VT_BOOL: scratch.uiVal = *(const USHORT*)p; break;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR:
        scratch.ulVal = *(const ULONG*)p; break;
    case VT_R8: case VT_CY: case VT_DATE: case VT_I8: case VT_UI8:
        scratch.ullVal = *(const ULONGLONG*)p; break;
    case VT_BSTR: case VT_DISPATCH: case VT_UNKNOWN:
        scratch.byref = *(void* const*)p; break;
    case VT_DECIMAL:
        scratch.decVal = *(const DECIMAL*)p; break;
    default:
        break;
    }
    scratch.vt = vtElem;
    return &scratch;
}


// ---------------------------------------------------------------------------
// CObjRecord: elements

LONGLONG CObjRecord::ElementIndexText(ULONGLONG n, WCHAR* buf, size_t cch) const
{
    // The ordinal n is split into one index per dimension, from the highest k down to 0, and the
    // flat position is summed from the strides. For example, with divisors 3 and 1, n = 5 gives
    // indices 1 and 2, shown with each dimension's lower bound added. The result is -1 when there
    // is no data, no dimension, or n is past the last element.
    const UINT cDims = GetDimCount();
    if (m_pData == nullptr || cDims == 0 || n >= m_nElements)
        return -1;
    ULONGLONG pos = 0;
    size_t len = 0;
    // Callers pass at least 256 characters, so the brackets always fit.
    buf[len++] = L'[';
    buf[len++] = L' ';
    for (UINT k = cDims; k-- > 0;) {
        const ULONGLONG idx = n / m_divisors[k];
        n -= idx * m_divisors[k];
        pos += idx * m_strides[k];
        const LONGLONG shown = (LONGLONG)idx + m_pArray->rgsabound[k].lLbound;
        // 26 characters keep room for the longest %lld number, the separator and the closing " ]".
        // An index that would not fit is left out of the text, but its position still counts.
        if (len + 26 < cch) {
            int w = _snwprintf(buf + len, cch - len - 1, L"%lld", (long long)shown);
            if (w > 0)
                len += (size_t)w;
            if (k != 0) {
                buf[len++] = L',';
                buf[len++] = L' ';
            }
        }
    }
    buf[len++] = L' ';
    buf[len++] = L']';
    buf[len] = 0;
    return (LONGLONG)pos;
}

LONGLONG CObjRecord::ElementIndex(ULONGLONG n, CBstr& str) const
{
    // The size is 24 characters per dimension plus 8: three dimensions need 80 and use the stack
    // buffer, while eleven need 272 and use the heap.
    const size_t cch = 8 + (size_t)GetDimCount() * 24;
    std::vector<WCHAR> buf;
    WCHAR local[256];
    WCHAR* p = local;
    if (cch > 256) {
        buf.resize(cch);
        p = buf.data();
    }
    // str is left as it was when the position is -1.
    const LONGLONG pos = ElementIndexText(n, p, cch > 256 ? cch : 256);
    if (pos >= 0)
        str = p;
    return pos;
}

// The node is named by the index text. A null return, when n is past the end, is what ends the
// loop in CaptureElements.
CLogNode* CObjRecord::ElementNode(ULONGLONG n, VARIANT& scratch, const VARIANT*& pElem) const
{
    pElem = nullptr;
    if (m_pData == nullptr)
        return nullptr;
    const UINT cDims = GetDimCount();
    const size_t cch = 8 + (size_t)cDims * 24;
    WCHAR local[256];
    std::vector<WCHAR> big;
    WCHAR* buf = local;
    if (cch > 256) {
        big.resize(cch);
        buf = big.data();
    }
    const LONGLONG pos = ElementIndexText(n, buf, cch > 256 ? cch : 256);
    if (pos < 0)
        return nullptr;
    pElem = ArrayElementValue(m_pArray, m_pData, m_vtElem, (ULONGLONG)pos, scratch);
    return NodeFromVariant(pElem, buf);
}

// ---------------------------------------------------------------------------
// CObjTable: arrays and argument trees

void CObjTable::CaptureElements(CObjRecord* pRec, int nItems)
{
    // A record is expanded once only: a second call returns at once and keeps the first chain.
    if (pRec == nullptr || pRec->IsExpanded() || pRec->Kind() != CObjRecord::RF_ARRAY)
        return;
    CLogNode* pHead = nullptr;
    CLogNode* pTail = nullptr;
    // If a forced stop or an allocation failure leaves early, the guard frees the partial chain.
    CChainGuard guard(pHead);
    // A negative or zero nItems reads no element, yet the record is still marked expanded with an
    // empty chain.
    const ULONGLONG nLimit = nItems > 0 ? (ULONGLONG)nItems : 0;
    for (ULONGLONG n = 0; n < nLimit; ++n) {
        VARIANT scratch;
        const VARIANT* pElem = nullptr;
        CLogNode* pNode = pRec->ElementNode(n, scratch, pElem);
        if (pNode == nullptr)
            break;
        AppendNode(pHead, pTail, pNode);
        // The element stays the array's: records of its objects hold their
        // own reference, arrays inside it live as long as this array.
        RegisterValue(const_cast<VARIANT*>(pElem), FALSE);
        if (g_bForcedStop)
            throw CExcept(ZV_ERR_FORCED_STOP);   // objects of the elements are asked for their types
    }
    // From here the chain belongs to the record, and AttachMembers hands out copies of it.
    guard.bArmed = false;
    pRec->m_pMembers = pHead;
    pRec->m_dwFlags |= CObjRecord::RF_EXPANDED;
}

// The node's current children are returned in every case. They are replaced only when a record for
// the key exists and has been expanded; a zero key never looks one up.
CLogNode* CObjTable::AttachMembers(CLogNode* pNode, int nItems)
{
    if (pNode == nullptr)
        return nullptr;
    CLogEntry* pEntry = pNode->m_pEntry;
    if (pEntry == nullptr || pEntry->m_key == 0 || !pEntry->CanLoadMembers())
        return pNode->m_pChildren;
    const DWORD kind = pEntry->Kind();
    CObjRecord* pRec = nullptr;
    if (kind == LOGK_OBJECT)
        pRec = FindOrCreateDispatch(pEntry->m_key, nItems);
    else if (kind == LOGK_ARRAY)
        pRec = FindOrCreateArray(pEntry->m_key, nItems);
    else
        return pNode->m_pChildren;
    if (pRec == nullptr)
        return pNode->m_pChildren;   // not captured by this call
    if (!pRec->IsExpanded())
        return pNode->m_pChildren;   // not read: the client went first
    // An object's value text becomes its type name.
    if (kind == LOGK_OBJECT)
        pEntry->m_value = pRec->GetTypeName();
    // A copy is attached so the record's chain stays whole for later nodes. m_nAttached, which
    // LoadLevels compares with kMaxCapturedNodes, goes with it.
    CLogNode* pCopy = CopyMemberChain(pRec->m_pMembers, m_nAttached);
    if (pCopy) {
        if (pNode->m_pChildren)   // cannot happen for a node whose members were not loaded
            FreeNodeTree(pNode->m_pChildren);
        pCopy->m_pBack = pNode;
        pNode->m_pChildren = pCopy;
    }
    // The flags change even when the copy is empty, so the node is not offered for loading again.
    pEntry->ClearFlags(LOGF_NOT_LOADED);
    pEntry->SetFlags(LOGF_MEMBER_TREE);
    return pNode->m_pChildren;
}

void CObjTable::LoadMemberLevels(CLogNode* pChain, int nLevels, int nItems)
{
    // A depth of one free level means the top chain is always attached, whatever the node cap.
    LoadLevels(pChain, nLevels, nItems, 1);
}

// The walk is depth-first with an explicit stack. Each entry holds the next sibling to visit and
// the levels left below it. With nLevels 2, the chain, its children and their children are
// attached, and nothing deeper is.
void CObjTable::LoadLevels(CLogNode* pChain, int nLevels, int nItems, size_t nFreeLevels)
{
    struct CLevel {
        CLogNode* pNext;
        int nLevels;
    };
    std::vector<CLevel> stack;
    try {
        stack.reserve(16);
        stack.push_back({ pChain, nLevels < 0 ? 0 : nLevels });
        while (!stack.empty()) {
            CLevel& lv = stack.back();
            CLogNode* pNode = lv.pNext;
            if (pNode == nullptr) {
                stack.pop_back();
                continue;
            }
            const int nLeft = lv.nLevels;
            // The cursor moves on before push_back, because push_back may move the vector and
            // leave lv dangling.
            lv.pNext = pNode->m_pNext;
            if (g_bForcedStop)
                throw CExcept(ZV_ERR_FORCED_STOP);
            // Once the cap is reached, nodes deeper than nFreeLevels are skipped, but the
            // remaining siblings are still visited.
            if (stack.size() > nFreeLevels && m_nAttached >= kMaxCapturedNodes)
                continue;   // left loadable, like a node beyond the depth limit
            AttachMembers(pNode, nItems);
            if (nLeft != 0 && pNode->m_pChildren)
                stack.push_back({ pNode->m_pChildren, nLeft - 1 });
        }
    } catch (const std::bad_alloc&) {
        // Allocation failures from the stack or from attaching surface as the capture's own memory
        // error.
        throw CExcept(ZV_ERR_MEMORY);
    }
}

CLogNode* CObjTable::BuildArgumentTree(const VARIANT* pObjectArray, int nLevels, int nItems)
{
    if (pObjectArray == nullptr)
        return nullptr;
    if (nLevels < 0)
        nLevels = 0;
    // The limit keeps the nLevels + 1 in BuildFromSingleValue from overflowing.
    if (nLevels > INT_MAX - 1)
        nLevels = INT_MAX - 1;
    if (nItems < 0)
        nItems = 0;
    CLogNode* pTree = nullptr;
    if (pObjectArray->vt & VT_ARRAY)
        pTree = BuildPairList(pObjectArray, nLevels, nItems);
    else if (!BuildScriptPairList(pObjectArray, nLevels, nItems, pTree))
        pTree = BuildFromSingleValue(pObjectArray, nLevels, nItems);
    if (!IsClientGone())
        return pTree;
    // The client went during the capture: what was read stays, and one last
    // node, a pair without a name, shows the answer that ended it.
    CChainGuard guard(pTree);
    // The name stays VT_EMPTY, and the value is an error holding the code that was recorded when
    // the client went.
    VARIANT name, error;
    VariantInit(&name);
    VariantInit(&error);
    error.vt = VT_ERROR;
    error.scode = m_hrGone;
    CLogNode* pTail = pTree;
    while (pTail && pTail->m_pNext)
        pTail = pTail->m_pNext;
    // If this append throws, the guard frees the whole tree.
    AppendNode(pTree, pTail, NodeFromNameValue(&error, &name));
    guard.bArmed = false;
    return pTree;
}

namespace {

// Holds the data of an array locked for a scope.
struct CArrayAccess {
    SAFEARRAY* psa = nullptr;
    void* pData = nullptr;
    ~CArrayAccess()
    {
        if (pData)
            SafeArrayUnaccessData(psa);
    }
};

} // namespace

CLogNode* CObjTable::BuildPairList(const VARIANT* pArray, int nLevels, int nItems)
{
    if (pArray == nullptr || (pArray->vt & VT_ARRAY) == 0)
        return nullptr;
    // A by-reference array is reached through its pointer, and a null pointer gives no pairs.
    SAFEARRAY* psa = (pArray->vt & VT_BYREF) ? (pArray->pparray ? *pArray->pparray : nullptr)
                                             : pArray->parray;
    if (psa == nullptr || psa->cDims == 0)
        return nullptr;
    ULONGLONG total = 1;
    for (UINT k = 0; k < psa->cDims; ++k)
        total *= psa->rgsabound[k].cElements;   // only compared below; dims of 0 give 0
    ULONGLONG nCount = psa->rgsabound[0].cElements;
    if (nCount > total)
        nCount = total;
    // Elements are read as alternating name and value along the first dimension, capped by the
    // total count. A trailing odd element is dropped: 7 elements make 3 pairs.
    nCount &= ~(ULONGLONG)1;
    if (nCount == 0)
        return nullptr;
    CArrayAccess access;
    access.psa = psa;
    void* pData = nullptr;
    if (FAILED(SafeArrayAccessData(psa, &pData)))
        return nullptr;
    access.pData = pData;
    // Access succeeded but gave no data: the lock is released here so the destructor does not
    // release it a second time.
    if (pData == nullptr) {
        SafeArrayUnaccessData(psa);
        access.pData = nullptr;
        return nullptr;
    }
    // The declared type comes from the variant, so VT_ARRAY|VT_VARIANT declares VT_VARIANT.
    const VARTYPE vtElem = ArrayElementType(psa, (VARTYPE)(pArray->vt & VT_TYPEMASK));
    ULONGLONG p = 0;
    // The array stays locked until BuildPairs returns, which includes the member loading it does.
    // Values are registered as not owned, so the array keeps them.
    return BuildPairs(
        [&](VARIANT& nameScratch, VARIANT& valueScratch, const VARIANT*& pName, const VARIANT*& pValue) {
            if (p == nCount / 2)
                return false;
            pName = ArrayElementValue(psa, pData, vtElem, 2 * p, nameScratch);
            pValue = ArrayElementValue(psa, pData, vtElem, 2 * p + 1, valueScratch);
            ++p;
            return true;
        },
        FALSE, nLevels, nItems);
}

CLogNode* CObjTable::BuildPairs(const CPairReader& next, BOOL bOwned, int nLevels, int nItems)
{
    // A value that was read for the pair is the capture's own until cleared.
    struct CElement {
        VARIANT v;
        BOOL bOwned;
        explicit CElement(BOOL owned) : bOwned(owned) { VariantInit(&v); }
        ~CElement()
        {
            if (bOwned)
                VariantClear(&v);
        }
    };
    CLogNode* pHead = nullptr;
    CLogNode* pTail = nullptr;
    CChainGuard guard(pHead);
    for (;;) {
        // When bOwned is set, each pair's scratch values are cleared as the pair goes out of scope
        // at the end of the iteration.
        CElement name(bOwned), value(bOwned);
        const VARIANT* pName = &name.v;
        const VARIANT* pValue = &value.v;
        if (!next(name.v, value.v, pName, pValue))
            break;
        CLogNode* pNode = NodeFromNameValue(pValue, pName);
        AppendNode(pHead, pTail, pNode);
        RegisterValue(const_cast<VARIANT*>(pValue), bOwned);
        if (g_bForcedStop)
            throw CExcept(ZV_ERR_FORCED_STOP);   // values are read, or asked for their types
    }
    // Members are loaded for the whole chain only after every pair has been read.
    LoadMemberLevels(pHead, nLevels, nItems);
    guard.bArmed = false;
    return pHead;
}

// The value's own members are loaded and then regrouped. A BSTR followed by a member with an odd
// or absent bracket index names that member, and a BSTR without such a follower is shown by its
// text. The first member that is not a BSTR ends the keeping, and it and all later members are
// freed. Example: [0] "a", [1] 5 gives a node "a" with value 5.
CLogNode* CObjTable::BuildFromSingleValue(const VARIANT* pValue, int nLevels, int nItems)
{
    if (pValue == nullptr)
        return nullptr;
    CLogNode* pRoot = NodeFromVariant(pValue, L"");
    CChainGuard rootGuard(pRoot);
    RegisterValue(const_cast<VARIANT*>(pValue), FALSE);
    LoadLevels(pRoot, nLevels + 1, nItems, 2);   // the root's members are the first level
    CLogNode* pMembers = pRoot->m_pChildren;
    // No members: the root guard frees the root and nothing is returned.
    if (pMembers == nullptr)
        return nullptr;
    // The members are detached so that the root guard and the members guard never free the same
    // nodes.
    pRoot->m_pChildren = nullptr;
    pMembers->m_pBack = nullptr;
    CChainGuard membersGuard(pMembers);

    // Keep the strings that name the next member, and lone strings.
    CLogNode* pKept = nullptr;
    CLogNode* pKeptTail = nullptr;
    CChainGuard keptGuard(pKept);
    CLogNode* pDropped = nullptr;
    CLogNode* pDroppedTail = nullptr;
    CChainGuard droppedGuard(pDropped);
    // pMembers always holds the members not yet handled.
    while (pMembers) {
        CLogNode* x = pMembers;
        CLogEntry* pX = x->m_pEntry;
        if (pX == nullptr || wcscmp(pX->m_type, L"BSTR") != 0) {
            // x and everything after it go.
            CLogNode* pLast = x;
            while (pLast->m_pNext)
                pLast = pLast->m_pNext;
            pMembers = nullptr;
            AppendChain(pDropped, pDroppedTail, x, pLast);
            break;
        }
        CLogNode* y = x->m_pNext;
        int nIndex = -1;
        if (y && y->m_pEntry)
            nIndex = y->m_pEntry->m_name.GetBracketIndex();
        // An even index marks the follower as another name position, so x stands alone.
        if (y && y->m_pEntry && (nIndex < 0 || (nIndex & 1))) {
            // x names y.
            pMembers = y->m_pNext;
            if (pMembers)
                pMembers->m_pBack = nullptr;
            AppendNode(pDropped, pDroppedTail, x);
            AppendNode(pKept, pKeptTail, y);
            y->m_pEntry->m_name = pX->m_value;
        } else {
            // A lone string: shown by its text.
            pMembers = y;
            if (pMembers)
                pMembers->m_pBack = nullptr;
            AppendNode(pKept, pKeptTail, x);
            // The string's text becomes its name, with an empty value and the VT_EMPTY type name.
            pX->m_name = pX->m_value;
            pX->m_value = L"";
            pX->m_type = VarTypeName(VT_EMPTY);
        }
    }
    // Only the kept chain leaves this function; the dropped nodes are freed by their guard on
    // return.
    keptGuard.bArmed = false;
    if (pKept)
        pKept->m_pBack = nullptr;
    return pKept;
}

