// Client objects of this process for Zavetra.exe to read: a dispatch type
// with property getters made at run time, an object of such a type whose
// getters the test answers, and a call that hands one object over.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <atomic>
#include <initializer_list>

#include "Zavetra_h.h"

struct GetterDesc {
    const wchar_t* name;
    VARTYPE vt;   // what the getter returns
};
// A dispatch type whose getters have the member ids 1, 2, ... in the order
// given; null when it cannot be made.
ITypeInfo* MakeGetterType(const wchar_t* pszTypeName, std::initializer_list<GetterDesc> getters);

// An object of such a type, made with new: it goes when its last reference
// does. Invoke of a getter's member id asks Get.
class CGetterObject : public IDispatch {
public:
    explicit CGetterObject(ITypeInfo* pInfo);
    virtual ~CGetterObject();
    CGetterObject(const CGetterObject&) = delete;
    CGetterObject& operator=(const CGetterObject&) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override;
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** pp) override;
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT n, LCID, DISPID* ids) override;
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* pResult, EXCEPINFO*, UINT*) override;

protected:
    // The value of the getter id into *pResult (an empty VARIANT);
    // DISP_E_MEMBERNOTFOUND for an id it does not have.
    virtual HRESULT Get(DISPID id, VARIANT* pResult) = 0;
    ITypeInfo* TypeInfo() const { return m_pInfo; }

private:
    ITypeInfo* m_pInfo;
    std::atomic<ULONG> m_cRef{1};
};

// c->Trace(label, bBreak, Array(name, pObj)), as a client hands one object over.
HRESULT TraceObject(IConnect* c, const wchar_t* label, bool bBreak, const wchar_t* name, IDispatch* pObj);
