// Client objects for the capture tests: an IDispatch whose members are
// handlers by member id and whose type information comes from the test type
// library or is built at run time, an enumerator over VARIANTs, SAFEARRAY
// helpers, and a fixture that checks the node pools are left clean.
#pragma once
#include <windows.h>
#include <oleauto.h>
#include <dispex.h>
#include <functional>
#include <map>
#include <unordered_map>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "common/Variants.h"   // VLong, VStr, VDisp
#include "server/core/LogNode.h"
#include "CaptureTest_h.h"   // the test types (built from CaptureTest.idl)

// The process of the client that the test objects stand for: while one is
// set (g_pTestClient), every call that would reach the client's process
// (lookups, reads, walk steps, names, enumerator steps, type information,
// queries for IDispatchEx and IEnumVARIANT) is counted, and from call nGoneAt
// on answers hr, as the proxies of a client that went away do.
struct CTestClient {
    int nCalls = 0;
    int nGoneAt = 0;      // 0: never gone
    HRESULT hr = RPC_E_DISCONNECTED;
    // S_OK while the client is there, else hr.
    HRESULT Call()
    {
        ++nCalls;
        return nGoneAt > 0 && nCalls >= nGoneAt ? hr : S_OK;
    }
};
extern CTestClient* g_pTestClient;
// The answer of the client to one more call (S_OK without a client set).
HRESULT TestClientCall();

// Counts its references; Invoke dispatches by member id to handlers.
class CTestDisp : public IDispatch {
public:
    using Handler = std::function<HRESULT(VARIANT* pResult)>;
    explicit CTestDisp(ITypeInfo* pInfo);   // pInfo may be null (GetTypeInfo fails)
    virtual ~CTestDisp();

    // Member read with wFlags (DISPATCH_PROPERTYGET and/or DISPATCH_METHOD).
    void On(DISPID id, Handler h, WORD wFlags = DISPATCH_PROPERTYGET);
    void OnLong(DISPID id, LONG n);
    void OnString(DISPID id, LPCWSTR psz);
    void OnObject(DISPID id, IDispatch* pDisp);   // returns it with a reference
    void OnFail(DISPID id, HRESULT hr);
    // GetIDsOfNames answers for these names when there is no type information.
    void Name(LPCWSTR psz, DISPID id) { m_names[psz] = id; }

    LONG Refs() const { return m_cRef; }
    int Invokes(DISPID id) const;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override;
    STDMETHODIMP GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
    STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                               DISPID* rgDispId) override;
    STDMETHODIMP Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                        DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                        UINT* puArgErr) override;

private:
    struct CMember {
        Handler h;
        WORD wFlags;
    };
    LONG m_cRef = 1;
    ITypeInfo* m_pInfo;
    std::map<DISPID, CMember> m_members;
    std::map<DISPID, int> m_invokes;
    std::map<std::wstring, DISPID> m_names;
};

// An object of a script engine: IDispatchEx names its members in the order
// they were added; it gives no type information (as the platform's engine
// does for an object that holds an object of another kind) unless one is
// given, in which case it also names "length", as an engine's array does.
class CTestScriptObject : public IDispatchEx {
public:
    explicit CTestScriptObject(ITypeInfo* pInfo = nullptr);
    virtual ~CTestScriptObject();

    // A member and its value (copied); hr: what reading it answers instead.
    void Add(LPCWSTR pszName, const VARIANT& value, HRESULT hr = S_OK);
    // A member whose name cannot be had (GetMemberName fails).
    void AddUnnamed(const VARIANT& value);
    // Makes it an array of a script engine: it names "length" (reading as
    // n, a LONG where it fits, else a double) and "join", neither listed
    // among its members.
    void SetArrayLength(double n) { m_dLength = n; }
    // Member lookups (GetDispID and GetIDsOfNames), member walk steps
    // (GetNextDispID), names (GetMemberName) and reads (Invoke, InvokeEx)
    // asked so far; onStep is called before each of them.
    int m_nLookups = 0;
    int m_nSteps = 0;
    int m_nNames = 0;
    int m_nReads = 0;
    int Calls() const { return m_nLookups + m_nSteps + m_nNames + m_nReads; }
    std::function<void()> m_onStep;
    LONG Refs() const { return m_cRef; }

    // Failures to inject. The walk (GetNextDispID) answers m_hrStepFail from
    // its step m_nStepFailAfter + 1 on (counted over the object's life; -1:
    // never). An endless walk lists its members again from the first once it
    // has listed the last. FailFrom: the lookup of the name, and every call
    // after it, answer hr (a client that ran out of memory or went away).
    int m_nStepFailAfter = -1;
    HRESULT m_hrStepFail = E_FAIL;
    bool m_bEndlessWalk = false;
    void FailFrom(LPCWSTR pszName, HRESULT hr)
    {
        m_failFrom = pszName;
        m_hrFailFrom = hr;
    }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override;
    STDMETHODIMP GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
    STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                               DISPID* rgDispId) override;
    STDMETHODIMP Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                        DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                        UINT* puArgErr) override;
    STDMETHODIMP GetDispID(BSTR bstrName, DWORD grfdex, DISPID* pid) override;
    STDMETHODIMP InvokeEx(DISPID id, LCID lcid, WORD wFlags, DISPPARAMS* pdp, VARIANT* pvarRes,
                          EXCEPINFO* pei, IServiceProvider* pspCaller) override;
    STDMETHODIMP DeleteMemberByName(BSTR bstrName, DWORD grfdex) override;
    STDMETHODIMP DeleteMemberByDispID(DISPID id) override;
    STDMETHODIMP GetMemberProperties(DISPID id, DWORD grfdexFetch, DWORD* pgrfdex) override;
    STDMETHODIMP GetMemberName(DISPID id, BSTR* pbstrName) override;
    STDMETHODIMP GetNextDispID(DWORD grfdex, DISPID id, DISPID* pid) override;
    STDMETHODIMP GetNameSpaceParent(IUnknown** ppunk) override;

private:
    struct CMember {
        std::wstring name;   // empty: cannot be had
        VARIANT value;
        HRESULT hr;
    };
    LONG m_cRef = 1;
    ITypeInfo* m_pInfo;
    double m_dLength = -1;            // an array's length; -1: no array
    std::wstring m_failFrom;
    HRESULT m_hrFailFrom = S_OK;
    HRESULT m_hrBroken = S_OK;        // what every call answers once FailFrom's name was asked
    std::vector<CMember> m_members;   // member i has the dispid i + 1
    std::unordered_map<std::wstring, size_t> m_byName;   // the first member of each name
};

// An enumerator over copies of VARIANTs; counts its references.
class CTestEnum : public IEnumVARIANT {
public:
    explicit CTestEnum(const std::vector<VARIANT>& items);   // copies them
    virtual ~CTestEnum();
    LONG Refs() const { return m_cRef; }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP Next(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched) override;
    STDMETHODIMP Skip(ULONG celt) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumVARIANT** ppEnum) override;

    int m_nNextCalls = 0;
    std::function<void(int nCall)> m_onNext;   // called before each Next answers
private:
    LONG m_cRef = 1;
    std::vector<VARIANT> m_items;
    size_t m_nPos = 0;
};

// Type information of the embedded test library (resource 2), by interface name.
ITypeInfo* TestTypeInfo(const GUID& guid);

// A dispatch type built at run time, for names no IDL can spell.
struct CDynMember {
    bool bVariable;        // else a property getter
    LPCWSTR pszName;
    MEMBERID memid;
    WORD wFuncFlags = 0;   // getters
    std::vector<USHORT> paramFlags;   // getters: one entry per parameter
    INVOKEKIND invkind = INVOKE_PROPERTYGET;
};
// pGuid: the type's GUID (none when null).
ITypeInfo* MakeDynamicTypeInfo(const std::vector<CDynMember>& members, const GUID* pGuid = nullptr);

// SAFEARRAY of VARIANTs with the given (declared order) bounds.
SAFEARRAY* MakeVariantArray(const std::vector<std::pair<ULONG, LONG>>& bounds);
// Element (declared order indexes) of a VARIANT array.
VARIANT* ArrayAt(SAFEARRAY* psa, const std::vector<LONG>& idx);

// Texts of a chain, "name|type|value" per node, joined by "\n".
std::wstring ChainText(const CLogNode* pChain);
std::wstring Names(const CLogNode* pChain);   // names joined by ","
const CLogNode* Child(const CLogNode* pChain, LPCWSTR pszName);   // by exact name
int ChainLength(const CLogNode* pChain);

// Checks that every node came back to the pools and releases them after each
// test; resets the forced-stop flag.
class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

std::string Narrow(const std::wstring& s);
