/*
 * Test doubles for the COM objects a capture reads, plus helpers that build their inputs and check
 * its output. CTestDisp answers Invoke from handlers set per DISPID; CTestScriptObject is an
 * IDispatchEx whose members are a list addressed by name, with an optional array length; CTestEnum
 * hands out copies of fixed items. Nearly every interface call first goes through TestClientCall,
 * so a test that sets g_pTestClient can make any of them fail with the client's HRESULT. The
 * script object counts its lookups, reads, name requests and walk steps and runs m_onStep before
 * each one, which lets a test raise g_bForcedStop at a chosen call. CaptureTest resets the globals
 * around each test and checks afterwards that every node has gone back to the pools.
 */
#include "TestObjects.h"
#include "server/core/Globals.h"

// When null, TestClientCall answers S_OK, so no call is failed by a client.
CTestClient* g_pTestClient = nullptr;

// A failing HRESULT from the client is returned unchanged by whichever fake method asked, which is
// how a test makes a call answer, for example, RPC_E_DISCONNECTED.
HRESULT TestClientCall() { return g_pTestClient ? g_pTestClient->Call() : S_OK; }


// ---- CTestDisp ---------------------------------------------------------------

CTestDisp::CTestDisp(ITypeInfo* pInfo) : m_pInfo(pInfo)
{
    // The fake holds its own reference to the type information and releases it in the destructor.
    if (m_pInfo)
        m_pInfo->AddRef();
}

CTestDisp::~CTestDisp()
{
    if (m_pInfo)
        m_pInfo->Release();
}

// Replaces any handler already set for id. wFlags are the invoke kinds it answers, and Invoke
// matches them against the caller's flags by bitwise AND.
void CTestDisp::On(DISPID id, Handler h, WORD wFlags)
{
    m_members[id] = { std::move(h), wFlags };
}

void CTestDisp::OnLong(DISPID id, LONG n)
{
    On(id, [n](VARIANT* p) { p->vt = VT_I4; p->lVal = n; return S_OK; });
}

void CTestDisp::OnString(DISPID id, LPCWSTR psz)
{
    // The string is copied into the lambda because psz need not outlive this call; each answer
    // allocates a fresh BSTR that the caller owns.
    std::wstring s = psz;
    On(id, [s](VARIANT* p) { p->vt = VT_BSTR; p->bstrVal = SysAllocString(s.c_str()); return S_OK; });
}

void CTestDisp::OnObject(DISPID id, IDispatch* pDisp)
{
    // The captured pointer holds no reference of its own; each answer adds one for the caller, so
    // pDisp must outlive the handler.
    On(id, [pDisp](VARIANT* p) {
        p->vt = VT_DISPATCH;
        p->pdispVal = pDisp;
        if (pDisp)
            pDisp->AddRef();
        return S_OK;
    });
}

void CTestDisp::OnFail(DISPID id, HRESULT hr)
{
    On(id, [hr](VARIANT*) { return hr; });
}

// Counts every Invoke of id, failed ones included; an id never invoked gives 0.
int CTestDisp::Invokes(DISPID id) const
{
    auto it = m_invokes.find(id);
    return it == m_invokes.end() ? 0 : it->second;
}

STDMETHODIMP CTestDisp::QueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IUnknown || riid == IID_IDispatch) {
        *ppv = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    // IDispatchEx is never granted, but the query still goes to the client first, so a test can
    // make the query itself fail instead of getting E_NOINTERFACE.
    if (riid == __uuidof(IDispatchEx)) {
        const HRESULT hr = TestClientCall();   // asked of the client's process
        if (FAILED(hr))
            return hr;
    }
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CTestDisp::AddRef() { return (ULONG)++m_cRef; }

// Release never deletes the object, so a test can read the count afterwards.
STDMETHODIMP_(ULONG) CTestDisp::Release()
{
    // The tests own the objects; a count below 1 is an over-release they check.
    return (ULONG)--m_cRef;
}

STDMETHODIMP CTestDisp::GetTypeInfoCount(UINT* pctinfo)
{
    *pctinfo = m_pInfo ? 1 : 0;
    return S_OK;
}

STDMETHODIMP CTestDisp::GetTypeInfo(UINT iTInfo, LCID, ITypeInfo** ppTInfo)
{
    *ppTInfo = nullptr;
    // The client is asked before the index is checked, so a client failure takes precedence over
    // DISP_E_BADINDEX.
    const HRESULT hr = TestClientCall();
    if (FAILED(hr))
        return hr;
    if (!m_pInfo || iTInfo != 0)
        return DISP_E_BADINDEX;
    m_pInfo->AddRef();
    *ppTInfo = m_pInfo;
    return S_OK;
}

STDMETHODIMP CTestDisp::GetIDsOfNames(REFIID, LPOLESTR* rgszNames, UINT cNames, LCID, DISPID* rgDispId)
{
    if (cNames != 1)
        return E_INVALIDARG;
    const HRESULT hr = TestClientCall();
    if (FAILED(hr))
        return hr;
    // Names set in m_names take precedence over the type information's own lookup.
    auto it = m_names.find(rgszNames[0]);
    if (it != m_names.end()) {
        rgDispId[0] = it->second;
        return S_OK;
    }
    if (m_pInfo)
        return m_pInfo->GetIDsOfNames(rgszNames, cNames, rgDispId);
    rgDispId[0] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
}

STDMETHODIMP CTestDisp::Invoke(DISPID id, REFIID, LCID, WORD wFlags, DISPPARAMS* pParams,
                               VARIANT* pResult, EXCEPINFO*, UINT*)
{
    // Counted before the client is asked, so calls that fail are counted too.
    ++m_invokes[id];
    const HRESULT hr = TestClientCall();
    if (FAILED(hr))
        return hr;
    auto it = m_members.find(id);
    if (it == m_members.end() || (it->second.wFlags & wFlags) == 0)
        return DISP_E_MEMBERNOTFOUND;
    // Only calls without arguments that supply a result slot reach the handler.
    if (pParams == nullptr || pParams->cArgs != 0 || pResult == nullptr)
        return DISP_E_BADPARAMCOUNT;
    return it->second.h(pResult);
}

// ---- CTestScriptObject ---------------------------------------------------------

namespace {
// Beyond the members' ids (member i has the id i + 1), however many it has.
const DISPID kLengthId = 0x70000000;
const DISPID kJoinId = 0x70000001;
}

CTestScriptObject::CTestScriptObject(ITypeInfo* pInfo) : m_pInfo(pInfo)
{
    if (m_pInfo)
        m_pInfo->AddRef();
}

CTestScriptObject::~CTestScriptObject()
{
    for (CMember& m : m_members)
        VariantClear(&m.value);
    if (m_pInfo)
        m_pInfo->Release();
}

// A member's DISPID is its position in m_members plus 1. emplace keeps an existing entry, so a
// name added twice still finds its first member by lookup, while the walk reaches both.
void CTestScriptObject::Add(LPCWSTR pszName, const VARIANT& value, HRESULT hr)
{
    // hr is what a read of this member answers in place of its value; a failing hr means the
    // member cannot be read.
    CMember m{ pszName, {}, hr };
    VariantInit(&m.value);
    // The value is copied, so the caller keeps, and must clear, its own VARIANT.
    VariantCopy(&m.value, const_cast<VARIANT*>(&value));
    m_members.push_back(m);
    if (!m.name.empty())
        m_byName.emplace(m.name, m_members.size() - 1);
}

// An unnamed member has a DISPID and is walked, but no lookup finds it and GetMemberName refuses
// it.
void CTestScriptObject::AddUnnamed(const VARIANT& value) { Add(L"", value); }

STDMETHODIMP CTestScriptObject::QueryInterface(REFIID riid, void** ppv)
{
    if (riid == __uuidof(IDispatchEx)) {
        const HRESULT hr = TestClientCall();   // asked of the client's process
        if (FAILED(hr)) {
            *ppv = nullptr;
            return hr;
        }
    }
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == __uuidof(IDispatchEx)) {
        *ppv = static_cast<IDispatchEx*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CTestScriptObject::AddRef() { return (ULONG)++m_cRef; }
STDMETHODIMP_(ULONG) CTestScriptObject::Release() { return (ULONG)--m_cRef; }

STDMETHODIMP CTestScriptObject::GetTypeInfoCount(UINT* pctinfo)
{
    *pctinfo = m_pInfo ? 1 : 0;
    return S_OK;
}

STDMETHODIMP CTestScriptObject::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo)
{
    const HRESULT hr = TestClientCall();
    if (FAILED(hr)) {
        *ppTInfo = nullptr;
        return hr;
    }
    *ppTInfo = m_pInfo;
    // With no type information this returns ERROR_NOACCESS as an HRESULT with a null pointer; the
    // index is never checked.
    if (!m_pInfo)
        return HRESULT_FROM_WIN32(ERROR_NOACCESS);   // what the platform's engine answers
    m_pInfo->AddRef();
    return S_OK;
}

STDMETHODIMP CTestScriptObject::GetIDsOfNames(REFIID, LPOLESTR* rgszNames, UINT cNames, LCID,
                                              DISPID* rgDispId)
{
    if (cNames != 1)
        return E_INVALIDARG;
    BSTR b = SysAllocString(rgszNames[0]);
    // Routed through GetDispID, so it counts as a lookup, runs m_onStep and shares that method's
    // failures.
    HRESULT hr = GetDispID(b, 0, rgDispId);
    SysFreeString(b);
    return hr;
}

STDMETHODIMP CTestScriptObject::Invoke(DISPID id, REFIID, LCID lcid, WORD wFlags, DISPPARAMS* pParams,
                                       VARIANT* pResult, EXCEPINFO* pExcep, UINT*)
{
    // Goes through the same path as InvokeEx, so a plain Invoke counts as a read.
    return InvokeEx(id, lcid, wFlags, pParams, pResult, pExcep, nullptr);
}

STDMETHODIMP CTestScriptObject::GetDispID(BSTR bstrName, DWORD, DISPID* pid)
{
    // Counting and m_onStep come before any failure, so budgets and forced stops see every call,
    // including failing ones.
    ++m_nLookups;
    if (m_onStep)
        m_onStep();
    *pid = DISPID_UNKNOWN;
    // The failure latches: once the name m_failFrom is looked up, that lookup and every later
    // GetDispID, InvokeEx, GetMemberName and GetNextDispID answer m_hrFailFrom. With
    // FailFrom(L"2", E_OUTOFMEMORY), the lookups of "0" and "1" succeed, and "2" and everything
    // after it fail.
    if (!m_failFrom.empty() && m_failFrom == bstrName)
        m_hrBroken = m_hrFailFrom;
    if (FAILED(m_hrBroken))
        return m_hrBroken;
    const HRESULT hr = TestClientCall();
    if (FAILED(hr))
        return hr;
    // "length" and "join" are known only when m_dLength is not negative, that is, only for an
    // array.
    if (m_dLength >= 0 && wcscmp(bstrName, L"length") == 0) {
        *pid = kLengthId;
        return S_OK;
    }
    if (m_dLength >= 0 && wcscmp(bstrName, L"join") == 0) {
        *pid = kJoinId;
        return S_OK;
    }
    // An index such as "5" is looked up like any other name; an index with no member, a hole,
    // answers DISP_E_UNKNOWNNAME.
    auto it = m_byName.find(bstrName);
    if (it != m_byName.end()) {
        *pid = (DISPID)(it->second + 1);
        return S_OK;
    }
    return DISP_E_UNKNOWNNAME;
}

STDMETHODIMP CTestScriptObject::InvokeEx(DISPID id, LCID, WORD wFlags, DISPPARAMS* pdp, VARIANT* pvarRes,
                                         EXCEPINFO*, IServiceProvider*)
{
    ++m_nReads;
    if (m_onStep)
        m_onStep();
    if (FAILED(m_hrBroken))
        return m_hrBroken;
    const HRESULT hr = TestClientCall();
    if (FAILED(hr))
        return hr;
    if (m_dLength >= 0 && id == kLengthId && (wFlags & DISPATCH_PROPERTYGET) && pvarRes) {
        VariantInit(pvarRes);
        // A length that fits in a LONG comes back as VT_I4; a larger one, such as 4294967295,
        // comes back as VT_R8 so the whole value shows.
        if (m_dLength <= 0x7fffffff) {
            pvarRes->vt = VT_I4;
            pvarRes->lVal = (LONG)m_dLength;
        } else {
            pvarRes->vt = VT_R8;
            pvarRes->dblVal = m_dLength;
        }
        return S_OK;
    }
    // kJoinId lies beyond every member, so "join" can be looked up but never read; this also
    // catches length when it is not read as a property get.
    if (id < 1 || (size_t)id > m_members.size() || (wFlags & DISPATCH_PROPERTYGET) == 0)
        return DISP_E_MEMBERNOTFOUND;
    if (pdp == nullptr || pdp->cArgs != 0 || pvarRes == nullptr)
        return DISP_E_BADPARAMCOUNT;
    const CMember& m = m_members[(size_t)id - 1];
    // The member's configured failure replaces its value, for example DISP_E_EXCEPTION.
    if (FAILED(m.hr))
        return m.hr;
    // VariantCopy clears the destination first, so pvarRes must already hold a valid VARIANT.
    return VariantCopy(pvarRes, const_cast<VARIANT*>(&m.value));
}

STDMETHODIMP CTestScriptObject::DeleteMemberByName(BSTR, DWORD) { return E_NOTIMPL; }
STDMETHODIMP CTestScriptObject::DeleteMemberByDispID(DISPID) { return E_NOTIMPL; }
STDMETHODIMP CTestScriptObject::GetMemberProperties(DISPID, DWORD, DWORD*) { return E_NOTIMPL; }

STDMETHODIMP CTestScriptObject::GetMemberName(DISPID id, BSTR* pbstrName)
{
    ++m_nNames;
    if (m_onStep)
        m_onStep();
    *pbstrName = nullptr;
    if (FAILED(m_hrBroken))
        return m_hrBroken;
    const HRESULT hr = TestClientCall();
    if (FAILED(hr))
        return hr;
    // Members with no name, and ids out of range, answer DISP_E_UNKNOWNNAME.
    if (id < 1 || (size_t)id > m_members.size() || m_members[(size_t)id - 1].name.empty())
        return DISP_E_UNKNOWNNAME;
    *pbstrName = SysAllocString(m_members[(size_t)id - 1].name.c_str());
    return S_OK;
}

STDMETHODIMP CTestScriptObject::GetNextDispID(DWORD, DISPID id, DISPID* pid)
{
    // Every step is counted, failed ones included; the tests compare this count with the number of
    // members to tell whether a full walk took place.
    ++m_nSteps;
    if (m_onStep)
        m_onStep();
    *pid = DISPID_UNKNOWN;
    if (FAILED(m_hrBroken))
        return m_hrBroken;
    const HRESULT hr = TestClientCall();
    if (FAILED(hr))
        return hr;
    // Trace with m_nStepFailAfter of 3: steps 1 to 3 answer normally, and step 4 and every later
    // step return m_hrStepFail.
    if (m_nStepFailAfter >= 0 && m_nSteps > m_nStepFailAfter)
        return m_hrStepFail;
    // The walk lists DISPIDs 1 up to the member count in order, starting from DISPID_STARTENUM. It
    // never lists length or join.
    DISPID next = id == DISPID_STARTENUM ? 1 : id + 1;
    // In endless mode the walk wraps from the last member back to 1, so it never reaches S_FALSE.
    if (m_bEndlessWalk && !m_members.empty() && (size_t)next > m_members.size())
        next = 1;
    if (next < 1 || (size_t)next > m_members.size()) {
        *pid = DISPID_UNKNOWN;
        return S_FALSE;
    }
    *pid = next;
    return S_OK;
}

STDMETHODIMP CTestScriptObject::GetNameSpaceParent(IUnknown** ppunk)
{
    *ppunk = nullptr;
    return E_NOTIMPL;
}

// ---- CTestEnum ---------------------------------------------------------------

CTestEnum::CTestEnum(const std::vector<VARIANT>& items)
{
    // Each item is copied in and cleared in the destructor; the caller keeps its own vector.
    for (const VARIANT& v : items) {
        VARIANT c;
        VariantInit(&c);
        VariantCopy(&c, const_cast<VARIANT*>(&v));
        m_items.push_back(c);
    }
}

CTestEnum::~CTestEnum()
{
    for (VARIANT& v : m_items)
        VariantClear(&v);
}

STDMETHODIMP CTestEnum::QueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IEnumVARIANT) {
        const HRESULT hr = TestClientCall();   // asked of the client's process
        if (FAILED(hr)) {
            *ppv = nullptr;
            return hr;
        }
    }
    if (riid == IID_IUnknown || riid == IID_IEnumVARIANT) {
        *ppv = static_cast<IEnumVARIANT*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CTestEnum::AddRef() { return (ULONG)++m_cRef; }
STDMETHODIMP_(ULONG) CTestEnum::Release() { return (ULONG)--m_cRef; }

STDMETHODIMP CTestEnum::Next(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched)
{
    ++m_nNextCalls;
    // m_onNext receives the 1-based number of this call, before the client is asked.
    if (m_onNext)
        m_onNext(m_nNextCalls);
    const HRESULT hr = TestClientCall();
    if (FAILED(hr)) {
        if (pCeltFetched)
            *pCeltFetched = 0;
        return hr;
    }
    ULONG n = 0;
    // Copies up to celt items from the current position. Fewer than celt, including none at the
    // end, gives S_FALSE.
    while (n < celt && m_nPos < m_items.size()) {
        VariantInit(&rgVar[n]);
        VariantCopy(&rgVar[n], &m_items[m_nPos]);
        ++n;
        ++m_nPos;
    }
    if (pCeltFetched)
        *pCeltFetched = n;
    return n == celt ? S_OK : S_FALSE;
}

STDMETHODIMP CTestEnum::Skip(ULONG celt)
{
    // Skip may move past the end; a later Next then returns no items.
    m_nPos += celt;
    return m_nPos <= m_items.size() ? S_OK : S_FALSE;
}

STDMETHODIMP CTestEnum::Reset()
{
    m_nPos = 0;
    return S_OK;
}

STDMETHODIMP CTestEnum::Clone(IEnumVARIANT** ppEnum)
{
    *ppEnum = nullptr;
    return E_NOTIMPL;
}

// ---- type information ----------------------------------------------------------

ITypeInfo* TestTypeInfo(const GUID& guid)
{
    // The library is loaded once and cached for the process, never released; a failed load leaves
    // it null, so the next call tries again.
    static ITypeLib* s_pLib = nullptr;
    if (!s_pLib) {
        WCHAR path[MAX_PATH + 8];
        GetModuleFileNameW(nullptr, path, MAX_PATH);
        // The executable's own path with "\2" appended names its type library resource number 2.
        wcscat(path, L"\\2");
        HRESULT hr = LoadTypeLibEx(path, REGKIND_NONE, &s_pLib);
        if (FAILED(hr))
            return nullptr;
    }
    ITypeInfo* pInfo = nullptr;
    if (FAILED(s_pLib->GetTypeInfoOfGuid(guid, &pInfo)))
        return nullptr;
    return pInfo;
}

ITypeInfo* MakeDynamicTypeInfo(const std::vector<CDynMember>& members, const GUID* pGuid)
{
    // Builds an in-memory dispinterface named DDynamic, where each variable is a VAR_DISPATCH of
    // type VARIANT and each function is a FUNC_DISPATCH whose parameters are all VARIANT.
    ICreateTypeLib2* pLib = nullptr;
#ifdef _WIN64
    const SYSKIND sys = SYS_WIN64;
#else
    const SYSKIND sys = SYS_WIN32;
#endif
    if (FAILED(CreateTypeLib2(sys, L"dynamic.tlb", &pLib)))
        return nullptr;
    ICreateTypeInfo* pCreate = nullptr;
    if (FAILED(pLib->CreateTypeInfo(const_cast<LPOLESTR>(L"DDynamic"), TKIND_DISPATCH, &pCreate))) {
        pLib->Release();
        return nullptr;
    }
    UINT nVar = 0, nFunc = 0;
    // ok accumulates every step. Once a step fails, the && skips the later calls, and the result
    // is null.
    bool ok = pGuid == nullptr || SUCCEEDED(pCreate->SetGuid(*pGuid));
    for (const CDynMember& m : members) {
        if (m.bVariable) {
            VARDESC vd = {};
            vd.memid = m.memid;
            vd.varkind = VAR_DISPATCH;
            vd.elemdescVar.tdesc.vt = VT_VARIANT;
            ok = ok && SUCCEEDED(pCreate->AddVarDesc(nVar, &vd)) &&
                 SUCCEEDED(pCreate->SetVarName(nVar, const_cast<LPOLESTR>(m.pszName)));
            ++nVar;
        } else {
            std::vector<ELEMDESC> params(m.paramFlags.size());
            for (size_t i = 0; i < params.size(); ++i) {
                params[i] = {};
                params[i].tdesc.vt = VT_VARIANT;
                params[i].paramdesc.wParamFlags = m.paramFlags[i];
            }
            FUNCDESC fd = {};
            fd.memid = m.memid;
            fd.funckind = FUNC_DISPATCH;
            fd.invkind = m.invkind;
            fd.callconv = CC_STDCALL;
            fd.cParams = (SHORT)params.size();
            fd.lprgelemdescParam = params.empty() ? nullptr : params.data();
            fd.elemdescFunc.tdesc.vt = VT_VARIANT;
            fd.wFuncFlags = m.wFuncFlags;
            std::vector<LPOLESTR> names;
            names.push_back(const_cast<LPOLESTR>(m.pszName));
            // At most four parameters are named; any beyond that stay nameless.
            static const LPCWSTR s_paramNames[] = { L"p0", L"p1", L"p2", L"p3" };
            // A put's last parameter has no name of its own.
            const size_t nNamed = m.invkind == INVOKE_PROPERTYPUT && !params.empty() ? params.size() - 1
                                                                                     : params.size();
            for (size_t i = 0; i < nNamed && i < 4; ++i)
                names.push_back(const_cast<LPOLESTR>(s_paramNames[i]));
            ok = ok && SUCCEEDED(pCreate->AddFuncDesc(nFunc, &fd)) &&
                 SUCCEEDED(pCreate->SetFuncAndParamNames(nFunc, names.data(), (UINT)names.size()));
            ++nFunc;
        }
    }
    ITypeInfo* pInfo = nullptr;
    // On success the caller receives its own ITypeInfo reference, which keeps it valid after the
    // creators are released below.
    if (ok && SUCCEEDED(pCreate->LayOut()))
        pCreate->QueryInterface(IID_ITypeInfo, (void**)&pInfo);
    pCreate->Release();
    pLib->Release();
    return pInfo;
}

// ---- arrays and values -----------------------------------------------------------

SAFEARRAY* MakeVariantArray(const std::vector<std::pair<ULONG, LONG>>& bounds)
{
    // Each pair is (element count, lower bound) for one dimension, in the order given.
    std::vector<SAFEARRAYBOUND> b(bounds.size());
    for (size_t i = 0; i < bounds.size(); ++i) {
        b[i].cElements = bounds[i].first;
        b[i].lLbound = bounds[i].second;
    }
    return SafeArrayCreate(VT_VARIANT, (UINT)b.size(), b.data());
}

VARIANT* ArrayAt(SAFEARRAY* psa, const std::vector<LONG>& idx)
{
    // SafeArrayPtrOfIndex takes the indexes in declared order.
    void* p = nullptr;
    // The result points into the array's data; an index out of bounds gives null.
    if (FAILED(SafeArrayPtrOfIndex(psa, const_cast<LONG*>(idx.data()), &p)))
        return nullptr;
    return (VARIANT*)p;
}

// ---- chains ------------------------------------------------------------------------

std::wstring ChainText(const CLogNode* pChain)
{
    // Each node of the top-level chain becomes one line, name|type|value, with children not
    // followed. A node without an entry becomes <bare>, and an empty chain gives an empty string.
    std::wstring s;
    for (const CLogNode* p = pChain; p; p = p->m_pNext) {
        if (!s.empty())
            s += L"\n";
        if (!p->m_pEntry) {
            s += L"<bare>";
            continue;
        }
        s += p->m_pEntry->m_name.m_str;
        s += L"|";
        s += p->m_pEntry->m_type.m_str;
        s += L"|";
        s += p->m_pEntry->m_value.m_str;
    }
    return s;
}

std::wstring Names(const CLogNode* pChain)
{
    std::wstring s;
    for (const CLogNode* p = pChain; p; p = p->m_pNext) {
        if (p != pChain)
            s += L",";
        s += p->m_pEntry ? p->m_pEntry->m_name.m_str : L"<bare>";
    }
    return s;
}

const CLogNode* Child(const CLogNode* pChain, LPCWSTR pszName)
{
    // Returns the first node whose name matches exactly, with case compared, or null if none does.
    for (const CLogNode* p = pChain; p; p = p->m_pNext)
        if (p->m_pEntry && wcscmp(p->m_pEntry->m_name.m_str, pszName) == 0)
            return p;
    return nullptr;
}

int ChainLength(const CLogNode* pChain)
{
    int n = 0;
    for (const CLogNode* p = pChain; p; p = p->m_pNext)
        ++n;
    return n;
}

void CaptureTest::SetUp()
{
    // Clears a stop or client left behind by an earlier test, so that nothing from it carries
    // over.
    g_bForcedStop = 0;
    g_pTestClient = nullptr;
}

void CaptureTest::TearDown()
{
    g_bForcedStop = 0;
    g_pTestClient = nullptr;
    // Every node that the test and the capture took must be back by now.
    CNodePoolState st = GetNodePoolState();
    // Every node in the allocated blocks must be fresh, free or returned; a tree that was never
    // freed breaks the equality.
    EXPECT_EQ(st.nNodeBlocks * NODE_BLOCK_SIZE, st.nFreshNodes + st.nFreeNodes + st.nReturnedNodes)
        << "nodes left out of the pools";
    // The pools are released after the check, so the next test starts with none.
    ReleaseNodePools();
}

std::string Narrow(const std::wstring& s)
{
    std::string r;
    for (wchar_t c : s)
        r += (c < 128) ? (char)c : '?';
    return r;
}
