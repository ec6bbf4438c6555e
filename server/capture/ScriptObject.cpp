// Objects of script engines, read through IDispatchEx where their type
// information cannot give their members: the members that an object names
// itself, and the elements of an array of the engine in index order.
//
// A script engine makes the type information of its objects from what they
// hold at the moment it is asked; the platform's engine fails to make it for
// an object that holds an object of another kind (a dictionary, a file system
// object), so such an object would show no members at all. The engine's
// arrays are read through IDispatchEx always: their elements come in index
// order whatever they hold, and not in the text order of their names.
#include "server/capture/ObjTable.h"
#include <dispex.h>
#include <algorithm>
#include <climits>
#include <new>
#include "server/capture/CaptureUtil.h"
#include "server/capture/LogValue.h"
#include "server/core/Except.h"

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

// Whether the object names a member "length", as every array of a script
// engine does.
bool NamesLength(IDispatch* pDisp)
{
    LPOLESTR pszName = const_cast<LPOLESTR>(L"length");
    DISPID id = DISPID_UNKNOWN;
    return SUCCEEDED(pDisp->GetIDsOfNames(IID_NULL, &pszName, 1, LOCALE_SYSTEM_DEFAULT, &id));
}

// The members that the object names through IDispatchEx, in the order it
// gives them, with their names as given; false when it offers no
// IDispatchEx. A member whose name cannot be had is left out; a failing step
// of the walk ends it.
bool ListMembers(IDispatch* pDisp, std::vector<CTypeMember>& out)
{
    IDispatchEx* pEx = nullptr;
    if (FAILED(pDisp->QueryInterface(__uuidof(IDispatchEx), (void**)&pEx)) || pEx == nullptr)
        return false;
    struct CRelease {
        IDispatchEx* p;
        ~CRelease() { p->Release(); }
    } release{ pEx };
    DISPID id = DISPID_STARTENUM;
    // A guard against an object whose walk never ends.
    const size_t kMaxSteps = 1u << 24;
    for (size_t nStep = 0; nStep < kMaxSteps && pEx->GetNextDispID(fdexEnumDefault, id, &id) == S_OK; ++nStep) {
        BSTR bstrName = nullptr;
        if (FAILED(pEx->GetMemberName(id, &bstrName)) || bstrName == nullptr) {
            SysFreeString(bstrName);
            continue;
        }
        CTypeMember m;
        m.memid = id;
        m.name = bstrName;
        out.push_back(std::move(m));
    }
    return true;
}

} // namespace

BOOL CObjTable::ScriptMembersOf(CObjRecord* pRec, std::vector<CTypeMember>& members, bool& bArray)
{
    bArray = false;
    members.clear();
    if (pRec == nullptr || pRec->Kind() != CObjRecord::RF_DISPATCH)
        return FALSE;
    IDispatch* pDisp = pRec->GetDispatch();
    ITypeInfo* pInfo = pRec->GetTypeInfo();
    // A type that a type library holds is no script object's; of the others
    // only an object that may be an array is asked for its members.
    if (pInfo && (HeldByTypeLibrary(pInfo) || !NamesLength(pDisp)))
        return FALSE;
    try {
        std::vector<CTypeMember> all;
        if (!ListMembers(pDisp, all))
            return FALSE;
        std::vector<ULONG> indexes;
        indexes.reserve(all.size());
        for (const CTypeMember& m : all)
            indexes.push_back(ArrayIndexOf(m.name));
        bArray = !all.empty() && std::find(indexes.begin(), indexes.end(), kNoIndex) == indexes.end();
        if (!bArray && pInfo)
            return FALSE;   // its type information gives its members
        for (CTypeMember& m : all) {
            CBstr shown;
            MakeVariableName(m.name, shown);   // an index shows as "[ i ]"
            std::swap(m.name, shown.m_str);
        }
        if (!bArray) {
            KeepFirstOfEachName(all, members);
            return TRUE;
        }
        std::vector<UINT> order(all.size());
        for (UINT i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(), [&](UINT a, UINT b) { return indexes[a] < indexes[b]; });
        members.reserve(all.size());
        for (UINT i = 0; i < order.size(); ++i) {
            all[order[i]].nSortPos = i;
            members.push_back(std::move(all[order[i]]));
        }
        return TRUE;
    } catch (const std::bad_alloc&) {
        members.clear();
        throw CExcept(ZV_ERR_MEMORY);
    }
}

BOOL CObjTable::BuildScriptPairList(const VARIANT* pValue, int nLevels, int nItems, CLogNode*& pHead)
{
    if (pValue == nullptr || pValue->vt != VT_DISPATCH || pValue->pdispVal == nullptr)
        return FALSE;
    IDispatch* pDisp = pValue->pdispVal;
    RegisterValue(const_cast<VARIANT*>(pValue), FALSE);
    std::vector<CTypeMember> elements;
    bool bArray = false;
    if (!ScriptMembersOf(Find((DWORD_PTR)pDisp), elements, bArray) || !bArray)
        return FALSE;
    // Every element is read, as every pair of an array of VARIANTs is; one
    // that cannot be read is its error value.
    pHead = BuildPairs(
        elements.size() / 2,
        [&](ULONGLONG i, VARIANT& scratch) {
            ReadProperty(pDisp, elements[(size_t)i].memid, scratch);
            return (const VARIANT*)&scratch;
        },
        TRUE, nLevels, nItems);
    return TRUE;
}
