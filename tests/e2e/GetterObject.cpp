/*
 * Builds, at run time, a dispatch type made only of property getters, and an IDispatch object of
 * such a type whose derived class answers Get. MakeGetterType writes one FUNCDESC per getter into
 * a type library kept in memory and returns the laid-out ITypeInfo. CGetterObject holds that type
 * info for its whole life and lets it answer the name lookups, and it sends every Invoke to Get.
 * TraceObject wraps a name and an object into a two-element array and passes it to
 * IConnect::Trace.
 */
#include "GetterObject.h"

ITypeInfo* MakeGetterType(const wchar_t* pszTypeName, std::initializer_list<GetterDesc> getters) {
    ICreateTypeLib2* pLib = nullptr;
    // The library only lives in memory: nothing here saves it, so the file name is no more than
    // its label.
    if (FAILED(CreateTypeLib2(SYS_WIN64, const_cast<LPOLESTR>(L"getters.tlb"), &pLib))) return nullptr;
    ICreateTypeInfo* pCreate = nullptr;
    if (FAILED(pLib->CreateTypeInfo(const_cast<LPOLESTR>(pszTypeName), TKIND_DISPATCH, &pCreate))) {
        pLib->Release();
        return nullptr;
    }
    UINT i = 0;
    for (const GetterDesc& g : getters) {
        FUNCDESC fd = {};
        // The member ids start at 1, so the getters {a, b} get the ids 1 and 2 at the indexes 0
        // and 1.
        fd.memid = static_cast<MEMBERID>(i + 1);
        fd.funckind = FUNC_DISPATCH;
        fd.invkind = INVOKE_PROPERTYGET;
        fd.callconv = CC_STDCALL;
        fd.elemdescFunc.tdesc.vt = g.vt;
        LPOLESTR name = const_cast<LPOLESTR>(g.name);
        pCreate->AddFuncDesc(i, &fd);
        pCreate->SetFuncAndParamNames(i, &name, 1);
        ++i;
    }
    ITypeInfo* pInfo = nullptr;
    // A failed LayOut leaves pInfo null, so the caller gets null just as it would when the library
    // cannot be made.
    if (SUCCEEDED(pCreate->LayOut())) pCreate->QueryInterface(IID_ITypeInfo, reinterpret_cast<void**>(&pInfo));
    pCreate->Release();
    pLib->Release();
    return pInfo;
}

// The object holds its own reference to the type info until it is destroyed.
CGetterObject::CGetterObject(ITypeInfo* pInfo) : m_pInfo(pInfo) { m_pInfo->AddRef(); }

CGetterObject::~CGetterObject() { m_pInfo->Release(); }

STDMETHODIMP CGetterObject::QueryInterface(REFIID riid, void** ppv) {
    if (riid == IID_IUnknown || riid == IID_IDispatch) {
        *ppv = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CGetterObject::AddRef() { return ++m_cRef; }

// The count starts at 1 for the creator, so the creator's own Release is the one that can delete
// the object.
STDMETHODIMP_(ULONG) CGetterObject::Release() {
    const ULONG n = --m_cRef;
    if (n == 0) delete this;
    return n;
}

STDMETHODIMP CGetterObject::GetTypeInfoCount(UINT* pctinfo) {
    *pctinfo = 1;
    return S_OK;
}

STDMETHODIMP CGetterObject::GetTypeInfo(UINT, LCID, ITypeInfo** pp) {
    m_pInfo->AddRef();
    *pp = m_pInfo;
    return S_OK;
}

STDMETHODIMP CGetterObject::GetIDsOfNames(REFIID, LPOLESTR* names, UINT n, LCID, DISPID* ids) {
    // The type info maps each getter name to the member id it was given, so the names resolve to
    // 1, 2, ...
    return m_pInfo->GetIDsOfNames(names, n, ids);
}

STDMETHODIMP CGetterObject::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* pResult, EXCEPINFO*, UINT*) {
    VARIANT v;
    VariantInit(&v);
    const HRESULT hr = Get(id, &v);
    // The VARIANT is copied bit for bit, so the caller owns what Get put in it; with no result
    // slot it is cleared here so that nothing leaks.
    if (pResult) *pResult = v;
    else VariantClear(&v);
    return hr;
}

HRESULT TraceObject(IConnect* c, const wchar_t* label, bool bBreak, const wchar_t* name, IDispatch* pObj) {
    SAFEARRAY* psa = SafeArrayCreateVector(VT_VARIANT, 0, 2);
    VARIANT* pv = nullptr;
    SafeArrayAccessData(psa, reinterpret_cast<void**>(&pv));
    V_VT(&pv[0]) = VT_BSTR;
    V_BSTR(&pv[0]) = SysAllocString(name);
    V_VT(&pv[1]) = VT_DISPATCH;
    V_DISPATCH(&pv[1]) = pObj;
    // The array takes its own reference because VariantClear of arg below releases the object and
    // frees the name; the caller's reference stays as it was.
    pObj->AddRef();
    SafeArrayUnaccessData(psa);
    VARIANT arg;
    V_VT(&arg) = VT_ARRAY | VT_VARIANT;
    V_ARRAY(&arg) = psa;
    BSTR bstrLabel = SysAllocString(label);
    const HRESULT hr = c->Trace(bstrLabel, bBreak ? 1 : 0, arg);
    SysFreeString(bstrLabel);
    VariantClear(&arg);
    return hr;
}
