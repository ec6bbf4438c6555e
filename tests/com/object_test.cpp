// COM objects: IDispatch over the type library, the class factory with
// aggregation, FinalConstruct/FinalRelease and the module's lock count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Zavetra_h.h"
#include "framework/com/ComObject.h"
#include "framework/com/Dispatch.h"

namespace {

// What the test objects saw.
struct Calls {
    // Each method call's text, in call order; tests compare entries exactly, e.g. "Tr(<null>,)"
    // for a null label and an empty VARIANT.
    std::vector<std::wstring> log;
    // A creation that FinalConstruct refuses still raises both counters by one, as the refusal
    // test checks.
    int finalConstructs = 0;
    int finalReleases = 0;
    // What FinalConstruct answers; a failure makes CreateInstance return it and hand back a null
    // pointer.
    HRESULT finalConstructResult = S_OK;
    // What Trace answers, so a test can make the method fail through Invoke.
    HRESULT traceResult = S_OK;
};
// SetUp replaces it with a fresh Calls, so each test starts with an empty log and zero counts.
Calls g_calls;

// Arrays give "array" and anything VariantChangeType cannot turn into a BSTR gives "?"; VT_EMPTY
// converts to an empty text, which is why an empty argument shows as nothing between the commas.
std::wstring VariantText(const VARIANT& v) {
    VARIANT t;
    VariantInit(&t);
    if (V_VT(&v) & VT_ARRAY) return L"array";
    // VARIANT_ALPHABOOL makes booleans read "True"/"False" instead of numbers; on failure t is
    // still VT_EMPTY, so nothing is left to clear.
    if (FAILED(VariantChangeType(&t, const_cast<VARIANT*>(&v), VARIANT_ALPHABOOL, VT_BSTR))) return L"?";
    // Copied into the wstring before VariantClear frees the BSTR.
    std::wstring s = V_BSTR(&t);
    VariantClear(&t);
    return s;
}

// The test coclass: IDispatchImpl maps dispatch calls onto the IConnect methods through the type
// library, and each method only appends its arguments to g_calls.log.
class CTestConnect : public CComObjectRootEx<CComSingleThreadModel>,
                     public CComCoClass<CTestConnect, &CLSID_Connect>,
                     public IDispatchImpl<IConnect, &IID_IConnect, &LIBID_ZavetraLib, 1, 0> {
public:
    BEGIN_COM_MAP(CTestConnect)
        COM_INTERFACE_ENTRY(IConnect)
        COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    HRESULT FinalConstruct() {
        ++g_calls.finalConstructs;
        // An AddRef/Release pair here must not destroy the object.
        IUnknown* p = GetUnknown();
        // If this pair destroyed the object, finalReleases would rise during construction and the
        // counts the tests check would be off by one.
        p->AddRef();
        p->Release();
        // Returned to the creator; a failure here must still end in FinalRelease and no lock held.
        return g_calls.finalConstructResult;
    }
    void FinalRelease() { ++g_calls.finalReleases; }

    // Break always arrives as a LONG, even when a dispatch caller passes text: "7" is logged as 7.
    STDMETHOD(Trace)(BSTR Label, LONG Break, VARIANT ObjectArray) override {
        g_calls.log.push_back(L"Trace(" + std::wstring(Label ? Label : L"<null>") + L"," +
                              std::to_wstring(Break) + L"," + VariantText(ObjectArray) + L")");
        return g_calls.traceResult;
    }
    STDMETHOD(Tr)(BSTR Label, VARIANT ObjectArray) override {
        g_calls.log.push_back(L"Tr(" + std::wstring(Label ? Label : L"<null>") + L"," +
                              VariantText(ObjectArray) + L")");
        return S_OK;
    }
    STDMETHOD(Br)(BSTR Label, VARIANT ObjectArray) override {
        g_calls.log.push_back(L"Br(" + std::wstring(Label ? Label : L"<null>") + L"," +
                              VariantText(ObjectArray) + L")");
        return S_OK;
    }
};

// A minimal aggregating object: it owns the inner unknown and hands out
// IConnect through it.
class COuter : public IUnknown {
public:
    // Answers IUnknown itself and passes every other interface to the inner unknown, whose
    // interfaces then count on this object.
    STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override {
        if (InlineIsEqualGUID(riid, IID_IUnknown)) {
            *ppv = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        if (inner) return inner->QueryInterface(riid, ppv);
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Neither method ever deletes: the object lives on the stack, so the count is only observed.
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    STDMETHOD_(ULONG, Release)() override { return --refs; }
    // Starts at 1 for the stack owner; the tests expect it back at 1 once every borrowed interface
    // is released.
    LONG refs = 1;
    // The aggregated object's own unknown; null until CreateInstance fills it and again after the
    // test releases it.
    IUnknown* inner = nullptr;
};

// One module for the whole test run, built on first use; tests therefore measure locks relative to
// baseLocks.
CAtlMfcModule* TestModule() {
    static CAtlMfcModule module(LIBID_ZavetraLib, 0, L"");
    return &module;
}

class ComObjects : public ::testing::Test {
protected:
    void SetUp() override {
        g_calls = Calls();
        module = TestModule();
        // With user control on, the lock count falling to 0 posts no WM_QUIT, so tests that do not
        // care about ending are not disturbed.
        module->SetUserControl(true);
        baseLocks = module->GetLockCount();
    }
    void TearDown() override {
        module->SetUserControl(true);
        MSG msg;
        // Drains any WM_QUIT a test left behind, so it cannot end the next test's QuitWithin early
        // or break its PeekMessage checks.
        while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
    }
    // Each call makes a new class object with one reference that the caller must Release.
    IClassFactory* Factory() {
        IClassFactory* cf = nullptr;
        EXPECT_EQ(S_OK, CTestConnect::CreateClassObject(IID_IClassFactory, reinterpret_cast<void**>(&cf)));
        return cf;
    }
    CAtlMfcModule* module = nullptr;
    LONG baseLocks = 0;
};

TEST_F(ComObjects, DispatchReachesTheVtableMethods) {
    IClassFactory* cf = Factory();
    IDispatch* disp = nullptr;
    ASSERT_EQ(S_OK, cf->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&disp)));
    cf->Release();

    UINT count = 0;
    EXPECT_EQ(S_OK, disp->GetTypeInfoCount(&count));
    EXPECT_EQ(1u, count);
    ITypeInfo* ti = nullptr;
    ASSERT_EQ(S_OK, disp->GetTypeInfo(0, LOCALE_USER_DEFAULT, &ti));
    BSTR name = nullptr;
    ASSERT_EQ(S_OK, ti->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr));
    EXPECT_STREQ(L"IConnect", name);
    SysFreeString(name);
    ti->Release();
    EXPECT_EQ(DISP_E_BADINDEX, disp->GetTypeInfo(1, 0, &ti));

    // Names match without regard to case: "tr" and "BR" still find ids 2 and 3.
    struct { const wchar_t* name; DISPID id; } names[] = {{L"Trace", 1}, {L"tr", 2}, {L"BR", 3}};
    for (auto& n : names) {
        LPOLESTR s = const_cast<LPOLESTR>(n.name);
        DISPID id = 0;
        EXPECT_EQ(S_OK, disp->GetIDsOfNames(IID_NULL, &s, 1, 0, &id)) << n.name;
        EXPECT_EQ(n.id, id) << n.name;
    }
    LPOLESTR unknown = const_cast<LPOLESTR>(L"Nope");
    DISPID id = 0;
    EXPECT_EQ(DISP_E_UNKNOWNNAME, disp->GetIDsOfNames(IID_NULL, &unknown, 1, 0, &id));
    // No names, or arrays that are not there: nothing is read or written.
    LPOLESTR tr = const_cast<LPOLESTR>(L"Tr");
    struct { const char* label; LPOLESTR* names; UINT cNames; DISPID* ids; } bad[] = {
        {"no names", &tr, 0, &id}, {"no names, null arrays", nullptr, 0, nullptr},
        {"null names", nullptr, 1, &id}, {"null ids", &tr, 1, nullptr}};
    for (auto& b : bad) {
        // Reset before each case, so an unchanged 77 afterwards proves nothing was written.
        id = 77;
        EXPECT_EQ(E_INVALIDARG, disp->GetIDsOfNames(IID_NULL, b.names, b.cNames, 0, b.ids)) << b.label;
        EXPECT_EQ(77, id) << b.label;
    }

    // Trace("lbl", "7", 42): arguments go in reverse order; the text "7" is
    // coerced to the LONG parameter.
    VARIANT args[3];
    for (auto& a : args) VariantInit(&a);
    V_VT(&args[0]) = VT_I4;
    V_I4(&args[0]) = 42;
    V_VT(&args[1]) = VT_BSTR;
    V_BSTR(&args[1]) = SysAllocString(L"7");
    V_VT(&args[2]) = VT_BSTR;
    V_BSTR(&args[2]) = SysAllocString(L"lbl");
    // Three arguments, none named; args[0] is the last parameter, so Trace gets Label "lbl", Break
    // "7" and ObjectArray 42. With cArgs 2, only args[0] and args[1] are passed, giving Tr and Br
    // Label "7" and ObjectArray 42.
    DISPPARAMS dp = {args, nullptr, 3, 0};
    VARIANT result;
    VariantInit(&result);
    EXPECT_EQ(S_OK, disp->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &dp, &result, nullptr, nullptr));
    dp.cArgs = 2;  // Tr("7", 42) and Br("7", 42)
    EXPECT_EQ(S_OK, disp->Invoke(2, IID_NULL, 0, DISPATCH_METHOD, &dp, &result, nullptr, nullptr));
    EXPECT_EQ(S_OK, disp->Invoke(3, IID_NULL, 0, DISPATCH_METHOD, &dp, &result, nullptr, nullptr));
    ASSERT_EQ(3u, g_calls.log.size());
    EXPECT_EQ(L"Trace(lbl,7,42)", g_calls.log[0]);
    EXPECT_EQ(L"Tr(7,42)", g_calls.log[1]);
    EXPECT_EQ(L"Br(7,42)", g_calls.log[2]);

    // A wrong argument count, an unknown member, a foreign riid.
    dp.cArgs = 1;
    // One argument for a member with three parameters.
    EXPECT_EQ(DISP_E_BADPARAMCOUNT, disp->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &dp, &result, nullptr, nullptr));
    dp.cArgs = 3;
    EXPECT_EQ(DISP_E_MEMBERNOTFOUND, disp->Invoke(99, IID_NULL, 0, DISPATCH_METHOD, &dp, &result, nullptr, nullptr));
    // Invoke accepts only IID_NULL as riid, even the object's own interface id is refused.
    EXPECT_EQ(DISP_E_UNKNOWNINTERFACE, disp->Invoke(1, IID_IConnect, 0, DISPATCH_METHOD, &dp, &result, nullptr, nullptr));

    // A failing method reaches the caller as an exception with its HRESULT.
    g_calls.traceResult = RPC_E_DISCONNECTED;
    EXCEPINFO ei = {};
    HRESULT hr = disp->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &dp, &result, &ei, nullptr);
    // Either form of the failure is accepted; only the exception form carries the code in
    // ei.scode.
    EXPECT_TRUE(hr == DISP_E_EXCEPTION || hr == RPC_E_DISCONNECTED) << std::hex << hr;
    if (hr == DISP_E_EXCEPTION) {
        EXPECT_EQ(RPC_E_DISCONNECTED, ei.scode);
    }
    // ei was zeroed, and SysFreeString does nothing with a null BSTR, so freeing every text field
    // is correct whichever form came back.
    SysFreeString(ei.bstrSource);
    SysFreeString(ei.bstrDescription);
    SysFreeString(ei.bstrHelpFile);

    for (auto& a : args) VariantClear(&a);
    // The factory was released earlier, so this is the last reference and destroys the object.
    EXPECT_EQ(0u, disp->Release());
    EXPECT_EQ(1, g_calls.finalReleases);
}

TEST_F(ComObjects, EveryLiveObjectLocksTheModule) {
    IClassFactory* cf = Factory();
    IConnect* a = nullptr;
    IConnect* b = nullptr;
    ASSERT_EQ(S_OK, cf->CreateInstance(nullptr, IID_IConnect, reinterpret_cast<void**>(&a)));
    EXPECT_EQ(baseLocks + 1, module->GetLockCount());
    ASSERT_EQ(S_OK, cf->CreateInstance(nullptr, IID_IConnect, reinterpret_cast<void**>(&b)));
    EXPECT_EQ(baseLocks + 2, module->GetLockCount());
    // LockServer adds a lock like a live object does; LockServer(FALSE) takes it back.
    EXPECT_EQ(S_OK, cf->LockServer(TRUE));
    EXPECT_EQ(baseLocks + 3, module->GetLockCount());
    EXPECT_EQ(S_OK, cf->LockServer(FALSE));
    // Locks follow live objects, not references: an AddRef/Release pair leaves the count at
    // baseLocks + 2.
    a->AddRef();
    a->Release();
    EXPECT_EQ(baseLocks + 2, module->GetLockCount());
    a->Release();
    b->Release();
    EXPECT_EQ(baseLocks, module->GetLockCount());
    cf->Release();
    EXPECT_EQ(2, g_calls.finalReleases);

    // A user-started process goes on when the count falls to 0.
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

// Pumps the thread's messages until WM_QUIT comes or nMs pass; true when it came.
bool QuitWithin(DWORD nMs) {
    // GetTickCount64 does not wrap, unlike the 32-bit tick count, so the deadline comparison
    // holds.
    const ULONGLONG tEnd = GetTickCount64() + nMs;
    MSG msg;
    while (GetTickCount64() < tEnd) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) return true;
            DispatchMessageW(&msg);
        }
        // Sleeps up to 10 ms or until input arrives, so the loop neither spins nor misses a posted
        // WM_QUIT for long.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return false;
}

TEST_F(ComObjects, ProcessStartedByComQuitsWhenTheLastObjectGoes) {
    // Stands for a process that COM started: the count falling to 0 should end it.
    module->SetUserControl(false);
    IConnect* a = nullptr;
    ASSERT_EQ(S_OK, CTestConnect::CreateInstance(nullptr, &a));
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
    a->Release();
    // Not at once: the answer to the call that released the object is still
    // to go out. Then it ends.
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
    // Five pauses give a wide margin for the delayed quit.
    EXPECT_TRUE(QuitWithin(CAtlMfcModule::kEndPauseMs * 5));
}

TEST_F(ComObjects, ProcessStartedByComGoesOnWhenAnObjectComesDuringItsEndPause) {
    module->SetUserControl(false);
    IConnect* a = nullptr;
    ASSERT_EQ(S_OK, CTestConnect::CreateInstance(nullptr, &a));
    a->Release();
    // Created again inside the end pause; the pending quit must be dropped, so no WM_QUIT comes in
    // two pauses.
    ASSERT_EQ(S_OK, CTestConnect::CreateInstance(nullptr, &a));
    EXPECT_FALSE(QuitWithin(CAtlMfcModule::kEndPauseMs * 2));
    a->Release();
    EXPECT_TRUE(QuitWithin(CAtlMfcModule::kEndPauseMs * 5));
}

TEST_F(ComObjects, RefusedObjectRunsFinalReleaseBeforeCreationReturns) {
    g_calls.finalConstructResult = RPC_E_DISCONNECTED;
    IClassFactory* cf = Factory();
    // A non-null marker, so the test sees that CreateInstance wrote null on failure.
    IConnect* p = reinterpret_cast<IConnect*>(0x1);
    EXPECT_EQ(RPC_E_DISCONNECTED, cf->CreateInstance(nullptr, IID_IConnect, reinterpret_cast<void**>(&p)));
    EXPECT_EQ(nullptr, p);
    EXPECT_EQ(1, g_calls.finalConstructs);
    EXPECT_EQ(1, g_calls.finalReleases);
    EXPECT_EQ(baseLocks, module->GetLockCount());

    // Refused as an aggregate too.
    COuter outer;
    IUnknown* inner = nullptr;
    // A refused aggregate must leave the outer's count at 1 and hold no module lock.
    EXPECT_EQ(RPC_E_DISCONNECTED, cf->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&inner)));
    EXPECT_EQ(nullptr, inner);
    EXPECT_EQ(2, g_calls.finalReleases);
    EXPECT_EQ(baseLocks, module->GetLockCount());
    EXPECT_EQ(1, outer.refs);
    cf->Release();
}

TEST_F(ComObjects, ClassFactoryAggregatesUnderAnOuterUnknown) {
    IClassFactory* cf = Factory();
    COuter outer;
    IUnknown* p = nullptr;
    // An aggregating client may ask only for IUnknown.
    EXPECT_EQ(CLASS_E_NOAGGREGATION, cf->CreateInstance(&outer, IID_IConnect, reinterpret_cast<void**>(&p)));
    EXPECT_EQ(nullptr, p);

    // The inner unknown goes straight into outer.inner, so the outer's QueryInterface can pass
    // calls to it.
    ASSERT_EQ(S_OK, cf->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&outer.inner)));
    cf->Release();
    // The factory is gone and no LockServer is held, so the one extra lock is the aggregated
    // object's.
    EXPECT_EQ(baseLocks + 1, module->GetLockCount());

    // The inner unknown answers for itself ...
    IUnknown* innerAgain = nullptr;
    ASSERT_EQ(S_OK, outer.inner->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&innerAgain)));
    EXPECT_EQ(outer.inner, innerAgain);
    innerAgain->Release();

    // ... while its interfaces count on and answer for the outer object.
    IConnect* conn = nullptr;
    ASSERT_EQ(S_OK, outer.QueryInterface(IID_IConnect, reinterpret_cast<void**>(&conn)));
    // Getting IConnect through the outer raised the outer's count from 1 to 2, not the inner's.
    EXPECT_EQ(2, outer.refs);
    IUnknown* viaConn = nullptr;
    ASSERT_EQ(S_OK, conn->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&viaConn)));
    EXPECT_EQ(static_cast<IUnknown*>(&outer), viaConn);
    EXPECT_EQ(3, outer.refs);
    viaConn->Release();
    // A null BSTR and an empty VARIANT are logged as "Tr(<null>,)".
    EXPECT_EQ(S_OK, conn->Tr(nullptr, VARIANT{}));
    ASSERT_EQ(1u, g_calls.log.size());
    EXPECT_EQ(L"Tr(<null>,)", g_calls.log[0]);
    conn->Release();
    EXPECT_EQ(1, outer.refs);
    // Releasing conn only lowered the outer's count; the inner object is still alive.
    EXPECT_EQ(0, g_calls.finalReleases);

    // Releasing the inner unknown destroys the aggregated object.
    EXPECT_EQ(0u, outer.inner->Release());
    outer.inner = nullptr;
    EXPECT_EQ(1, g_calls.finalReleases);
    EXPECT_EQ(baseLocks, module->GetLockCount());
}

TEST_F(ComObjects, RegisteredClassObjectServesLocalServerCreation) {
    module->SetObjectMap(ComObjectEntry<CTestConnect>(0));
    // REGCLS_MULTIPLEUSE lets one registered class object serve every CLSCTX_LOCAL_SERVER
    // creation, so CoCreateInstance can reach it.
    ASSERT_EQ(S_OK, module->RegisterClassObjects(CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE));
    IConnect* p = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_Connect, nullptr, CLSCTX_LOCAL_SERVER, IID_IConnect,
                                     reinterpret_cast<void**>(&p)));
    BSTR label = SysAllocString(L"x");
    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(S_OK, p->Br(label, v));
    SysFreeString(label);
    p->Release();
    ASSERT_EQ(1u, g_calls.log.size());
    EXPECT_EQ(L"Br(x,)", g_calls.log[0]);
    // After revoking, COM no longer finds this class object, so the next creation is expected to
    // fail.
    EXPECT_EQ(S_OK, module->RevokeClassObjects());
    EXPECT_TRUE(FAILED(CoCreateInstance(CLSID_Connect, nullptr, CLSCTX_LOCAL_SERVER, IID_IConnect,
                                        reinterpret_cast<void**>(&p))));
}

}  // namespace
