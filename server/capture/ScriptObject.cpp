// Objects of script engines, read through IDispatchEx where their type
// information cannot give their members: the members that an object names
// itself, and the elements of an array of the engine, read by index.
//
// A script engine makes the type information of its objects from what they
// hold at the moment it is asked; the platform's engine fails to make it for
// an object that holds an object of another kind (a dictionary, a file system
// object), so such an object would show no members at all. The engine's
// arrays are read through IDispatchEx always: their length first, then their
// elements, so that the cost follows the elements read and not the length.
// As a member, the elements 0, 1, ... that are shown are each looked up by
// the name of its index, and an index that names no member (a hole) is an
// empty element in its place. As the pair list, every element is read, at
// the cost of the smaller of the array's length and its members: by index,
// or in a long array with holes from the members that the engine lists (in
// any order), placed by their indexes (see CScriptElements); a hole inside a
// pair is an empty name or value, and a pair of two holes makes no pair at
// all. An element whose lookup or read fails is its error value; a call
// that answers that the client is gone ends the read (the table notes it).
#include "server/capture/ObjTable.h"
#include <dispex.h>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cwchar>
#include <new>
#include <utility>
#include <vector>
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
// null. A few calls whatever the length; false once the client is gone.
bool ScriptArrayLength(CObjTable& table, IDispatchEx* pEx, ITypeInfo* pInfo, ULONG& nLength)
{
    DISPID idLength = DISPID_UNKNOWN, idJoin = DISPID_UNKNOWN;
    HRESULT hr = DispIdOf(pEx, L"length", idLength);
    if (SUCCEEDED(hr))
        hr = DispIdOf(pEx, L"join", idJoin);
    if (FAILED(hr)) {
        table.NoteAnswer(hr);
        return false;
    }
    VARIANT v;
    hr = ReadProperty(pEx, idLength, v);
    CVariantGuard clear(v);
    if (table.NoteAnswer(hr) || !LengthOf(v, nLength))
        return false;
    if (pInfo) {
        // Its type information names the listed members (where the platform
        // can ask it for a name from another process).
        LPOLESTR pszName = const_cast<LPOLESTR>(L"length");
        MEMBERID memid = MEMBERID_NIL;
        hr = pInfo->GetIDsOfNames(&pszName, 1, &memid);
        if (SUCCEEDED(hr) || table.NoteAnswer(hr))
            return false;
    }
    // The first member it lists, if any, is an element.
    DISPID id = DISPID_STARTENUM;
    hr = pEx->GetNextDispID(fdexEnumDefault, id, &id);
    if (table.NoteAnswer(hr))
        return false;
    if (hr != S_OK)
        return true;
    if (id == idLength)
        return false;
    BSTR bstrName = nullptr;
    hr = pEx->GetMemberName(id, &bstrName);
    const bool bElement = SUCCEEDED(hr) && ArrayIndexOf(bstrName) != kNoIndex;
    SysFreeString(bstrName);
    return !table.NoteAnswer(hr) && bElement;
}

// The name of index i, as the engine names its elements.
void IndexName(ULONG i, WCHAR (&name)[16])
{
    _snwprintf(name, 15, L"%lu", (unsigned long)i);
    name[15] = 0;
}

// An element of a script array: its index, and its member id or the error
// that its lookup gave.
struct CScriptElement {
    ULONG index = 0;
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = S_OK;
};

// Whether a lookup's answer says that the name names no member (a hole).
bool NamesNoMember(HRESULT hr) { return hr == DISP_E_UNKNOWNNAME || hr == DISP_E_MEMBERNOTFOUND; }

// Looks element i up by the name of its index; an answer that says the
// client is gone is noted.
CScriptElement LookUpElement(CObjTable& table, IDispatchEx* pEx, ULONG i)
{
    CScriptElement e;
    e.index = i;
    WCHAR name[16];
    IndexName(i, name);
    e.hr = DispIdOf(pEx, name, e.id);
    if (g_bForcedStop)
        throw CExcept(ZV_ERR_FORCED_STOP);
    table.NoteAnswer(e.hr);
    return e;
}

// Reads an element into v: empty for a hole, its value, or the error of its
// lookup or read. False, with v empty, when the lookup or the read answered
// that the client is gone: the element is not shown.
bool ReadElement(CObjTable& table, IDispatchEx* pEx, const CScriptElement& e, VARIANT& v)
{
    VariantInit(&v);
    if (table.NoteAnswer(e.hr))
        return false;
    if (NamesNoMember(e.hr))
        return true;
    if (FAILED(e.hr)) {
        v.vt = VT_ERROR;
        v.scode = e.hr;
        return true;
    }
    const HRESULT hr = ReadProperty(pEx, e.id, v);
    if (g_bForcedStop)
        throw CExcept(ZV_ERR_FORCED_STOP);
    if (table.NoteAnswer(hr)) {
        VariantInit(&v);
        return false;
    }
    return true;
}

// Frees a member name at the end of a scope unless taken.
struct CNameGuard {
    BSTR b = nullptr;
    ~CNameGuard() { SysFreeString(b); }
};

// One step of a walk of the members that the object names through
// IDispatchEx: the member after id, with its name (null when it cannot be
// had). S_OK for a member, S_FALSE at the end, else the step's error, or
// the name's when it says that the client is gone (noted). The second Stop
// ends it with CExcept 3.
HRESULT NextMember(CObjTable& table, IDispatchEx* pEx, DISPID& id, BSTR& name)
{
    const HRESULT hr = pEx->GetNextDispID(fdexEnumDefault, id, &id);
    if (g_bForcedStop)
        throw CExcept(ZV_ERR_FORCED_STOP);
    table.NoteAnswer(hr);
    if (hr != S_OK)
        return hr;
    const HRESULT hrName = pEx->GetMemberName(id, &name);
    if (FAILED(hrName)) {
        SysFreeString(name);
        name = nullptr;
    }
    if (g_bForcedStop)
        throw CExcept(ZV_ERR_FORCED_STOP);
    return table.NoteAnswer(hrName) ? hrName : S_OK;
}

// The members that the object names through IDispatchEx, in the order it
// gives them, with their names as given. A member whose name cannot be had is
// left out; a failing step of the walk ends it, and so do the second Stop
// (with CExcept 3) and an answer that says the client is gone.
void ListMembers(CObjTable& table, IDispatchEx* pEx, std::vector<CTypeMember>& out)
{
    // A guard against an object whose walk never ends.
    const ULONG kMaxSteps = 1ul << 24;
    DISPID id = DISPID_STARTENUM;
    for (ULONG nStep = 0; nStep < kMaxSteps; ++nStep) {
        CTypeMember m;
        if (NextMember(table, pEx, id, m.name) != S_OK)
            break;
        if (m.name == nullptr)
            continue;
        m.memid = id;
        out.push_back(std::move(m));
    }
}

// The elements of a script array below an end index, in index order, each
// given once; the pair list reads every one. They are looked up by index, 0,
// 1, ..., which costs a dense array one lookup per element; an index that
// names no member (a hole) is none, an index whose lookup fails is given with
// its error. A short array is read so to its end, whatever else it holds.
// In a long one the first index that is no element starts a walk of the
// members that the engine lists (in any order), one step beside each
// further lookup: when the walk ends first, the elements it listed from
// there on are given by their indexes, and when the lookups reach the end
// first the walk is dropped. So the array costs about the smaller of its
// length and its members, however many members it has: a walk that never
// ends is dropped when the lookups reach the end. A walk that fails (a step
// or a name) is dropped and the lookups go on to the end: a failed call never
// ends the elements early, unless it says that the client is gone, which
// ends them at once. The second Stop ends it all with CExcept 3.
class CScriptElements {
public:
    // Arrays of at most so many elements after the first one that is none
    // are read by index to their end.
    static constexpr ULONG kShortRest = 256;

    CScriptElements(CObjTable& table, IDispatchEx* pEx, ULONG nEnd) : m_table(table), m_pEx(pEx), m_nEnd(nEnd) {}

    // The next element; false when there is none, or the client is gone.
    bool Next(CScriptElement& e)
    {
        for (;;) {
            if (m_table.IsClientGone())
                return false;
            if (m_walk == kDone) {
                if (m_nPos == m_listed.size())
                    return false;
                e = m_listed[m_nPos++];
                return true;
            }
            if (m_nNext >= m_nEnd)
                return false;
            e = LookUpElement(m_table, m_pEx, m_nNext++);
            if (m_table.IsClientGone())
                return false;
            if (m_walk == kNone && FAILED(e.hr) && m_nEnd - m_nNext > kShortRest)
                m_walk = kWalking;   // the first index that is no element
            if (m_walk == kWalking)
                WalkStep();
            if (m_table.IsClientGone())
                return false;
            if (SUCCEEDED(e.hr) || !NamesNoMember(e.hr))
                return true;
        }
    }

private:
    enum { kNone, kWalking, kDone, kDropped };

    // One step of the walk: the next listed member, kept when an index at or
    // after the next lookup's names it.
    void WalkStep()
    {
        CNameGuard name;
        const HRESULT hr = NextMember(m_table, m_pEx, m_idWalk, name.b);
        if (hr == S_FALSE) {
            Listed();
            return;
        }
        if (hr != S_OK || name.b == nullptr) {
            Drop();   // a failed step, or a member that might have been an element
            return;
        }
        const ULONG i = ArrayIndexOf(name.b);
        if (i != kNoIndex && i >= m_nNext && i < m_nEnd) {
            try {
                m_listed.push_back({ i, m_idWalk, S_OK });
            } catch (const std::bad_alloc&) {
                throw CExcept(ZV_ERR_MEMORY);
            }
        }
    }

    // The walk ended: the elements it listed that the lookups have not
    // reached, by index; the first listed of an index is kept.
    void Listed()
    {
        m_walk = kDone;
        const ULONG nFrom = m_nNext;
        m_listed.erase(std::remove_if(m_listed.begin(), m_listed.end(),
                                      [nFrom](const CScriptElement& e) { return e.index < nFrom; }),
                       m_listed.end());
        std::stable_sort(m_listed.begin(), m_listed.end(),
                         [](const CScriptElement& a, const CScriptElement& b) { return a.index < b.index; });
        m_listed.erase(std::unique(m_listed.begin(), m_listed.end(),
                                   [](const CScriptElement& a, const CScriptElement& b) { return a.index == b.index; }),
                       m_listed.end());
    }

    void Drop()
    {
        m_walk = kDropped;
        std::vector<CScriptElement>().swap(m_listed);
    }

    CObjTable& m_table;
    IDispatchEx* m_pEx;
    const ULONG m_nEnd;
    ULONG m_nNext = 0;   // the next index to look up
    int m_walk = kNone;
    DISPID m_idWalk = DISPID_STARTENUM;
    std::vector<CScriptElement> m_listed;   // kDone: the elements still to give, from m_nPos
    size_t m_nPos = 0;
};

} // namespace

BOOL CObjTable::ScriptKindOf(CObjRecord* pRec, CDispatchExRef& ex, bool& bArray, ULONG& nLength)
{
    bArray = false;
    nLength = 0;
    if (pRec == nullptr || pRec->Kind() != CObjRecord::RF_DISPATCH || IsClientGone())
        return FALSE;
    ITypeInfo* pInfo = pRec->GetTypeInfo();
    // A type that a type library holds is no script object's.
    if (pInfo && HeldByTypeLibrary(pInfo))
        return FALSE;
    CDispatchExRef own;
    const HRESULT hr = pRec->GetDispatch()->QueryInterface(__uuidof(IDispatchEx), (void**)&own.p);
    if (FAILED(hr) || own.p == nullptr) {
        own.p = nullptr;
        NoteAnswer(hr);
        return FALSE;
    }
    bArray = ScriptArrayLength(*this, own.p, pInfo, nLength);
    if (IsClientGone())
        return FALSE;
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
        ListMembers(*this, pEx, all);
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
    for (ULONG i = 0; i < nCount && !IsClientGone(); ++i) {
        VARIANT v;
        VariantInit(&v);
        CVariantGuard clear(v);
        if (!ReadElement(*this, pEx, LookUpElement(*this, pEx, i), v))
            break;   // the client is gone: the elements read so far stay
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
    if (!ScriptKindOf(Find((DWORD_PTR)pValue->pdispVal), ex, bArray, nLength)) {
        if (!IsClientGone())
            return FALSE;
        pHead = nullptr;   // gone before it could tell: nothing to read
        return TRUE;
    }
    IDispatchEx* pEx = ex.p;
    if (!bArray)
        return FALSE;   // no array: its members are read as pairs
    // Element 2p names pair p and element 2p + 1 is its value; a last element
    // without a value is no pair. Every element is read; one that cannot be
    // read is its error value.
    CScriptElements elements(*this, pEx, nLength & ~1ul);
    CScriptElement pending;
    bool bPending = false;
    pHead = BuildPairs(
        [&](VARIANT& nameScratch, VARIANT& valueScratch, const VARIANT*&, const VARIANT*&) {
            // The scratches, empty, are the pair's name and value.
            CScriptElement e;
            if (bPending) {
                e = pending;
                bPending = false;
            } else if (!elements.Next(e)) {
                return false;
            }
            // A pair of which a part was lost to a client that went is no pair.
            if (e.index % 2 != 0)
                return ReadElement(*this, pEx, e, valueScratch);   // its name is a hole
            if (!ReadElement(*this, pEx, e, nameScratch))
                return false;
            if (elements.Next(pending)) {
                if (pending.index == e.index + 1)
                    return ReadElement(*this, pEx, pending, valueScratch);
                bPending = true;   // its value is a hole
            }
            return !IsClientGone();
        },
        TRUE, nLevels, nItems);
    return TRUE;
}
