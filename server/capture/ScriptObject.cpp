// Objects of script engines, read through IDispatchEx where their type
// information cannot give their members: the members that an object names
// itself, and the elements of an array of the engine, read by index.
//
// A script engine makes the type information of its objects from what they
// hold at the moment it is asked; the platform's engine fails to make it for
// an object that holds an object of another kind (a dictionary, a file system
// object), so such an object would show no members at all. The engine's
// arrays are read through IDispatchEx always: their length first, then the
// elements 0, 1, ... that are shown, each looked up by the name of its index,
// so the cost follows what is shown and not the array's length, and an index
// that names no member (a hole) is an empty element in its place.
#include "server/capture/ObjTable.h"
#include <dispex.h>
#include <climits>
#include <cmath>
#include <cwchar>
#include <new>
#include <utility>
#include "server/capture/CaptureUtil.h"
#include "server/capture/LogValue.h"
#include "server/core/Except.h"
#include "server/core/Globals.h"

using namespace capture;

namespace {

const ULONG kNoIndex = ULONG_MAX;   // 2^32 - 1 is no array index

// The array index that a member name spells: decimal digits without a
// leading zero ("0" itself is one), below 2^32 - 1; else kNoIndex.
ULONG ArrayIndexOf(LPCOLESTR psz)
{
    if (psz == nullptr || psz[0] == 0 || (psz[0] == L'0' && psz[1] != 0))
        return kNoIndex;
    ULONGLONG n = 0;
    for (const WCHAR* p = psz; *p; ++p) {
        if (*p < L'0' || *p > L'9')
            return kNoIndex;
        n = n * 10 + (ULONGLONG)(*p - L'0');
        if (n >= kNoIndex)
            return kNoIndex;
    }
    return (ULONG)n;
}

// The member id of a name, asked case-sensitively as the engine's own
// lookups are.
HRESULT DispIdOf(IDispatchEx* pEx, LPCOLESTR pszName, DISPID& id)
{
    id = DISPID_UNKNOWN;
    BSTR b = SysAllocString(pszName);
    if (b == nullptr)
        throw CExcept(ZV_ERR_MEMORY_BSTR);
    HRESULT hr = pEx->GetDispID(b, fdexNameCaseSensitive, &id);
    SysFreeString(b);
    return hr;
}

// The value of a length: a whole number from 0 to 2^32 - 1.
bool LengthOf(const VARIANT& v, ULONG& n)
{
    double d = 0;
    switch (v.vt) {
    case VT_I4:  d = v.lVal; break;
    case VT_I2:  d = v.iVal; break;
    case VT_UI4: d = v.ulVal; break;
    case VT_R8:  d = v.dblVal; break;
    default:     return false;
    }
    if (!(d >= 0 && d <= 4294967295.0) || std::floor(d) != d)
        return false;
    n = (ULONG)d;
    return true;
}

// Whether the object is an array of a script engine, and its length. Every
// such array names a "length" that it does not list among its members and
// has the arrays' "join"; the first member it lists, if any, is an element.
// An object of the engine whose own "length" is a listed member, a function
// (whose length is its argument count) or a string object is no array. An
// array whose first listed member is a named one is read as an object.
// pInfo: the object's type information, which names the listed members, or
// null. A few calls whatever the length.
bool ScriptArrayLength(IDispatchEx* pEx, ITypeInfo* pInfo, ULONG& nLength)
{
    DISPID idLength = DISPID_UNKNOWN, idJoin = DISPID_UNKNOWN;
    if (FAILED(DispIdOf(pEx, L"length", idLength)) || FAILED(DispIdOf(pEx, L"join", idJoin)))
        return false;
    VARIANT v;
    ReadProperty(pEx, idLength, v);
    CVariantGuard clear(v);
    if (!LengthOf(v, nLength))
        return false;
    if (pInfo) {
        // Its type information names the listed members (where the platform
        // can ask it for a name from another process).
        LPOLESTR pszName = const_cast<LPOLESTR>(L"length");
        MEMBERID memid = MEMBERID_NIL;
        if (SUCCEEDED(pInfo->GetIDsOfNames(&pszName, 1, &memid)))
            return false;
    }
    // The first member it lists, if any, is an element.
    DISPID id = DISPID_STARTENUM;
    if (pEx->GetNextDispID(fdexEnumDefault, id, &id) != S_OK)
        return true;
    if (id == idLength)
        return false;
    BSTR bstrName = nullptr;
    const bool bElement = SUCCEEDED(pEx->GetMemberName(id, &bstrName)) && ArrayIndexOf(bstrName) != kNoIndex;
    SysFreeString(bstrName);
    return bElement;
}

// The name of index i, as the engine names its elements.
void IndexName(ULONG i, WCHAR (&name)[16])
{
    _snwprintf(name, 15, L"%lu", (unsigned long)i);
    name[15] = 0;
}

// Reads element i of a script array into v: empty when the index names no
// member, the error of the lookup when it fails otherwise.
void ReadScriptElement(IDispatchEx* pEx, ULONG i, VARIANT& v)
{
    WCHAR name[16];
    IndexName(i, name);
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = DispIdOf(pEx, name, id);
    if (FAILED(hr)) {
        VariantInit(&v);
        if (hr != DISP_E_UNKNOWNNAME && hr != DISP_E_MEMBERNOTFOUND) {
            v.vt = VT_ERROR;
            v.scode = hr;
        }
        return;
    }
    ReadProperty(pEx, id, v);
}

// The members that the object names through IDispatchEx, in the order it
// gives them, with their names as given. A member whose name cannot be had is
// left out; a failing step of the walk ends it. The second Stop ends it too.
void ListMembers(IDispatchEx* pEx, std::vector<CTypeMember>& out)
{
    DISPID id = DISPID_STARTENUM;
    // A guard against an object whose walk never ends.
    const size_t kMaxSteps = 1u << 24;
    for (size_t nStep = 0; nStep < kMaxSteps && pEx->GetNextDispID(fdexEnumDefault, id, &id) == S_OK; ++nStep) {
        if (g_bForcedStop)
            throw CExcept(ZV_ERR_FORCED_STOP);
        BSTR bstrName = nullptr;
        if (FAILED(pEx->GetMemberName(id, &bstrName)) || bstrName == nullptr) {
            SysFreeString(bstrName);
            continue;
        }
        CTypeMember m;
        m.memid = id;
        m.name = bstrName;
        out.push_back(std::move(m));
        if (g_bForcedStop)
            throw CExcept(ZV_ERR_FORCED_STOP);
    }
}

} // namespace

BOOL CObjTable::ScriptKindOf(CObjRecord* pRec, CDispatchExRef& ex, bool& bArray, ULONG& nLength)
{
    bArray = false;
    nLength = 0;
    if (pRec == nullptr || pRec->Kind() != CObjRecord::RF_DISPATCH)
        return FALSE;
    ITypeInfo* pInfo = pRec->GetTypeInfo();
    // A type that a type library holds is no script object's.
    if (pInfo && HeldByTypeLibrary(pInfo))
        return FALSE;
    CDispatchExRef own;
    if (FAILED(pRec->GetDispatch()->QueryInterface(__uuidof(IDispatchEx), (void**)&own.p)) || own.p == nullptr) {
        own.p = nullptr;
        return FALSE;
    }
    bArray = ScriptArrayLength(own.p, pInfo, nLength);
    if (!bArray && pInfo)
        return FALSE;   // its type information gives its members
    std::swap(ex.p, own.p);
    return TRUE;
}

BOOL CObjTable::ScriptMembersOf(IDispatchEx* pEx, std::vector<CTypeMember>& members)
{
    members.clear();
    try {
        std::vector<CTypeMember> all;
        ListMembers(pEx, all);
        for (CTypeMember& m : all) {
            CBstr shown;
            MakeVariableName(m.name, shown);   // an index shows as "[ i ]"
            std::swap(m.name, shown.m_str);
        }
        KeepFirstOfEachName(all, members);
        return TRUE;
    } catch (const std::bad_alloc&) {
        members.clear();
        throw CExcept(ZV_ERR_MEMORY);
    }
}

void CObjTable::CaptureScriptElements(IDispatchEx* pEx, ULONG nCount, CLogNode*& pHead, CLogNode*& pTail)
{
    pHead = pTail = nullptr;
    CChainGuard guard(pHead);
    for (ULONG i = 0; i < nCount; ++i) {
        VARIANT v;
        ReadScriptElement(pEx, i, v);
        CVariantGuard clear(v);
        if (g_bForcedStop)
            throw CExcept(ZV_ERR_FORCED_STOP);
        WCHAR index[16];
        IndexName(i, index);
        CBstr name;
        MakeVariableName(index, name);
        AppendNode(pHead, pTail, NodeFromVariant(&v, name));
        RegisterValue(&v, TRUE);
    }
    guard.bArmed = false;
}

BOOL CObjTable::BuildScriptPairList(const VARIANT* pValue, int nLevels, int nItems, CLogNode*& pHead)
{
    if (pValue == nullptr || pValue->vt != VT_DISPATCH || pValue->pdispVal == nullptr)
        return FALSE;
    RegisterValue(const_cast<VARIANT*>(pValue), FALSE);
    CDispatchExRef ex;
    bool bArray = false;
    ULONG nLength = 0;
    if (!ScriptKindOf(Find((DWORD_PTR)pValue->pdispVal), ex, bArray, nLength))
        return FALSE;
    IDispatchEx* pEx = ex.p;
    if (!bArray)
        return FALSE;   // no array: its members are read as pairs
    // Every element is read, as every pair of an array of VARIANTs is; one
    // that cannot be read is its error value.
    pHead = BuildPairs(
        nLength / 2,
        [&](ULONGLONG i, VARIANT& scratch) {
            ReadScriptElement(pEx, (ULONG)i, scratch);   // the pair clears it
            if (g_bForcedStop)
                throw CExcept(ZV_ERR_FORCED_STOP);
            return (const VARIANT*)&scratch;
        },
        TRUE, nLevels, nItems);
    return TRUE;
}
