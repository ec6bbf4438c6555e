// A client that goes away during the capture of its call: which answers say
// so, and that the first call answering so ends the capture at once, wherever
// it comes (type information, variables and getters, enumerators and their
// items, script objects' members, script arrays read by index, script pair
// lists short and long, nested objects), with what was read kept and the
// answer shown once, at the end of the call's first level.
#include "TestObjects.h"
#include <memory>
#include "server/capture/CaptureUtil.h"
#include "server/capture/LogValue.h"
#include "server/capture/ObjTable.h"
#include "server/core/Except.h"
#include "server/core/Globals.h"

namespace {

// Every answer that says the client or its object is gone.
const HRESULT kGone[] = {
    RPC_E_DISCONNECTED,
    CO_E_OBJNOTCONNECTED,
    RPC_E_INVALID_OBJECT,
    RPC_E_SERVER_DIED,
    RPC_E_SERVER_DIED_DNE,
    RPC_E_CLIENT_DIED,
    CO_E_SERVER_STOPPING,
    RPC_E_CONNECTION_TERMINATED,
    HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE),
    HRESULT_FROM_WIN32(RPC_S_CALL_FAILED),
    HRESULT_FROM_WIN32(RPC_S_CALL_FAILED_DNE),
    HRESULT_FROM_WIN32(RPC_S_COMM_FAILURE),
};

std::string Hex(HRESULT hr)
{
    char buf[16];
    snprintf(buf, sizeof buf, "0x%08lx", (unsigned long)hr);
    return buf;
}

TEST(ClientGoneError, SaysGoneOnlyForAClientOrObjectThatIsGone)
{
    const HRESULT expected[] = { (HRESULT)0x80010108, (HRESULT)0x800401FD, (HRESULT)0x80010114,
                                 (HRESULT)0x80010007, (HRESULT)0x80010012, (HRESULT)0x80010008,
                                 (HRESULT)0x80080008, (HRESULT)0x80010006, (HRESULT)0x800706BA,
                                 (HRESULT)0x800706BE, (HRESULT)0x800706BF, (HRESULT)0x8007071C };
    ASSERT_EQ(sizeof expected / sizeof expected[0], sizeof kGone / sizeof kGone[0]);
    for (size_t i = 0; i < sizeof kGone / sizeof kGone[0]; ++i) {
        EXPECT_EQ(expected[i], kGone[i]);
        EXPECT_TRUE(capture::IsClientGoneError(kGone[i])) << Hex(kGone[i]);
    }
    // Busy, refused, timed out, cancelled, the object's own errors, successes,
    // and a Win32 code that is no HRESULT.
    const HRESULT notGone[] = {
        S_OK, S_FALSE, E_FAIL, E_OUTOFMEMORY, E_ACCESSDENIED, E_NOTIMPL, E_NOINTERFACE,
        DISP_E_EXCEPTION, DISP_E_MEMBERNOTFOUND, DISP_E_UNKNOWNNAME, DISP_E_BADINDEX,
        RPC_E_CALL_REJECTED, RPC_E_SERVERCALL_RETRYLATER, RPC_E_SERVERCALL_REJECTED, RPC_E_TIMEOUT,
        RPC_E_CALL_CANCELED, RPC_E_CANTCALLOUT_ININPUTSYNCCALL, RPC_E_WRONG_THREAD, RPC_E_SERVERFAULT,
        HRESULT_FROM_WIN32(RPC_S_SERVER_TOO_BUSY), HRESULT_FROM_WIN32(RPC_S_CALL_CANCELLED),
        HRESULT_FROM_WIN32(ERROR_NOACCESS), HRESULT_FROM_WIN32(ERROR_BROKEN_PIPE),
        (HRESULT)RPC_S_SERVER_UNAVAILABLE, TYPE_E_ELEMENTNOTFOUND, CO_E_NOTINITIALIZED,
    };
    for (HRESULT hr : notGone)
        EXPECT_FALSE(capture::IsClientGoneError(hr)) << Hex(hr);
}

// The line that the last node of a call's first level shows for the answer.
std::wstring GoneLine(HRESULT hr)
{
    VARIANT name, value;
    VariantInit(&name);
    VariantInit(&value);
    value.vt = VT_ERROR;
    value.scode = hr;
    CLogNode* p = NodeFromNameValue(&value, &name);
    std::wstring s = ChainText(p);
    FreeNodeTree(p);
    return s;
}

// Nodes anywhere in the tree whose value shows the code.
int NodesShowing(const CLogNode* p, HRESULT hr)
{
    wchar_t head[16];
    _snwprintf(head, 15, L"0x%08x", (unsigned)hr);
    head[15] = 0;
    int n = 0;
    for (; p; p = p->m_pNext) {
        if (p->m_pEntry && wcsncmp(p->m_pEntry->m_value.m_str, head, 10) == 0)
            ++n;
        n += NodesShowing(p->m_pChildren, hr);
    }
    return n;
}

const CLogNode* LastOf(const CLogNode* p)
{
    while (p && p->m_pNext)
        p = p->m_pNext;
    return p;
}

// A node anywhere in the tree whose members can still be loaded.
CLogNode* FirstLoadable(CLogNode* p)
{
    for (; p; p = p->m_pNext) {
        if (p->m_pEntry && p->m_pEntry->m_key != 0 && p->m_pEntry->CanLoadMembers())
            return p;
        if (CLogNode* q = FirstLoadable(p->m_pChildren))
            return q;
    }
    return nullptr;
}

HRESULT ReturnEnum(IEnumVARIANT* pEnum, VARIANT* p)
{
    p->vt = VT_UNKNOWN;
    p->punkVal = pEnum;
    pEnum->AddRef();
    return S_OK;
}

void Add(CTestScriptObject& o, LPCWSTR pszName, VARIANT v)
{
    o.Add(pszName, v);
    VariantClear(&v);
}

// The objects of one client, made anew for each capture: the pairs
//   obj:    an object with variables and getters (one failing on its own, one
//           giving the object itself) and a collection of two named items;
//   script: a script object without type information, holding another;
//   list:   a script array ["p", 1, "q", item], read by index as a member.
struct CWorld {
    ITypeInfo* pObjInfo = TestTypeInfo(DIID_DTestObject);
    ITypeInfo* pItemInfo = TestTypeInfo(DIID_DTestItem);
    CTestDisp obj{ pObjInfo };
    CTestDisp item1{ pItemInfo }, item2{ pItemInfo };
    CTestScriptObject inner, script, list;
    CTestEnum* pEnum = nullptr;
    SAFEARRAY* args = nullptr;

    CWorld()
    {
        obj.OnLong(1, 2);              // b
        obj.OnString(2, L"text");      // A
        obj.OnLong(10, 3);             // a
        obj.OnLong(11, 2);             // Count
        obj.OnObject(12, &obj);        // Self
        obj.OnFail(13, E_NOTIMPL);     // Broken: its own error, shown in its place
        item1.OnString(1, L"first");
        item1.OnLong(2, 1);
        item2.OnString(1, L"second");
        item2.OnLong(2, 2);
        pEnum = new CTestEnum({ VDisp(&item1), VDisp(&item2) });
        obj.On(DISPID_NEWENUM, [this](VARIANT* p) { return ReturnEnum(pEnum, p); },
               DISPATCH_PROPERTYGET | DISPATCH_METHOD);
        Add(inner, L"y", VStr(L"z"));
        Add(script, L"x", VLong(1));
        script.Add(L"inner", VDisp(&inner));
        list.SetArrayLength(4);
        Add(list, L"0", VStr(L"p"));
        Add(list, L"1", VLong(1));
        Add(list, L"2", VStr(L"q"));
        list.Add(L"3", VDisp(&item1));
        args = MakeVariantArray({ { 6, 0 } });
        VARIANT* e = (VARIANT*)args->pvData;
        IDispatch* values[] = { &obj, &script, &list };
        LPCWSTR names[] = { L"obj", L"script", L"list" };
        for (int i = 0; i < 3; ++i) {
            e[2 * i] = VStr(names[i]);
            e[2 * i + 1] = VDisp(values[i]);
            values[i]->AddRef();
        }
    }
    ~CWorld()
    {
        SafeArrayDestroy(args);
        delete pEnum;
        pObjInfo->Release();
        pItemInfo->Release();
    }
    std::vector<LONG> Refs() const
    {
        return { obj.Refs(), item1.Refs(), item2.Refs(), inner.Refs(), script.Refs(), list.Refs(), pEnum->Refs() };
    }
};

struct CResult {
    UINT code = 0;
    int nCalls = 0;
    std::wstring first;        // the first level's lines
    std::wstring last;         // the last line of the first level
    std::vector<std::wstring> names;
    int nShowing = 0;          // nodes that show the answer
    int nCallsOnLoad = 0;      // calls made by loading a node left unloaded
    bool bLoadable = false;
};

// Captures the world's pairs with the client gone from call nGoneAt on
// (0: never); the second Stop comes after nBudget calls.
CResult CaptureWorld(int nGoneAt, HRESULT hr, int nBudget = 100000)
{
    CResult r;
    CWorld w;
    const std::vector<LONG> refs = w.Refs();
    CTestClient client;
    client.nGoneAt = nGoneAt;
    client.hr = hr;
    g_pTestClient = &client;
    {
        CObjTable table;
        VARIANT v = VArray(w.args);
        CLogNode* pTree = nullptr;
        try {
            pTree = table.BuildArgumentTree(&v, 4, 100);
        } catch (const CExcept& ex) {
            r.code = ex.m_nCode;
        }
        r.nCalls = client.nCalls;
        EXPECT_LT(client.nCalls, nBudget);
        r.first = ChainText(pTree);
        r.last = ChainText(LastOf(pTree));
        for (const CLogNode* p = pTree; p; p = p->m_pNext)
            r.names.push_back(p->m_pEntry->m_name.m_str);
        r.nShowing = NodesShowing(pTree, hr);
        // A break's load of a node left unloaded makes no call either.
        if (CLogNode* pLoadable = FirstLoadable(pTree)) {
            r.bLoadable = true;
            const int nBefore = client.nCalls;
            table.AttachMembers(pLoadable, 100);
            r.nCallsOnLoad = client.nCalls - nBefore;
        }
        FreeNodeTree(pTree);
    }
    g_pTestClient = nullptr;
    EXPECT_EQ(refs, w.Refs()) << "references the capture kept";
    return r;
}

class ClientGone : public CaptureTest {};

// Whichever call into the client first answers that it is gone, that call is
// the last: the pairs read before it stay, the answer is shown once, as the
// last node of the first level, and the call is captured (no exception).
TEST_F(ClientGone, FirstGoneAnswerAnywhereEndsTheCapture)
{
    const CResult healthy = CaptureWorld(0, S_OK);
    ASSERT_EQ(0u, healthy.code);
    ASSERT_EQ((std::vector<std::wstring>{ L"obj", L"script", L"list" }), healthy.names) << Narrow(healthy.first);
    // Every path is on the way: getters, the collection and its items' names,
    // script members, nested script objects, a script array by index.
    ASSERT_GT(healthy.nCalls, 40);
    for (HRESULT hr : kGone) {
        for (int k = 1; k <= healthy.nCalls; ++k) {
            SCOPED_TRACE(Hex(hr) + " from call " + std::to_string(k));
            const CResult r = CaptureWorld(k, hr);
            ASSERT_EQ(0u, r.code);
            ASSERT_EQ(k, r.nCalls) << "calls after the client went";
            ASSERT_EQ(GoneLine(hr), r.last) << Narrow(r.first);
            ASSERT_EQ(1, r.nShowing) << Narrow(r.first);
            // What was read before stays, in its place.
            ASSERT_LE(r.names.size() - 1, healthy.names.size());
            ASSERT_TRUE(std::equal(r.names.begin(), r.names.end() - 1, healthy.names.begin()));
            ASSERT_EQ(0, r.nCallsOnLoad);
        }
        // A client that never goes within the capture gives the full tree.
        const CResult r = CaptureWorld(healthy.nCalls + 1, hr);
        EXPECT_EQ(healthy.first, r.first);
        EXPECT_EQ(0, r.nShowing);
    }
}

// Objects that the client went before reading keep their members unloaded.
TEST_F(ClientGone, ObjectNotReadKeepsItsMembersUnloaded)
{
    // The first call asks the first object for its type.
    const CResult r = CaptureWorld(1, HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE));
    EXPECT_EQ(L"obj", r.names.front());
    EXPECT_EQ(4u, r.names.size()) << Narrow(r.first);   // the three pairs and the answer
    EXPECT_TRUE(r.bLoadable);
    EXPECT_EQ(0, r.nCallsOnLoad);
}

// A script array as ObjectArray: short, read by index; of length 2^32 - 1
// with holes, read with a walk of its members; the same with more than 2^20
// members. The client goes at a chosen call, and every call after it would
// answer the same: the read ends there, within a budget of calls past which
// the second Stop comes.
TEST_F(ClientGone, ScriptPairListEndsAtTheFirstGoneAnswer)
{
    const int kMany = (1 << 20) + 500;
    struct Case {
        const char* label;
        double length;
        int nNamed;         // named members besides the elements
        bool bEveryCall;    // the client goes at every call in turn, else at a few
    };
    const Case cases[] = {
        { "short", 10, 0, true },
        { "2^32 - 1 with holes", 4294967295.0, 20, true },
        { "2^32 - 1 with more than 2^20 members", 4294967295.0, kMany, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // ["k0", 1, "k1", 2, "k2", 3, ...] to 10 elements (short), or the
        // elements 0 to 3 and 100, 101 in the long ones.
        CTestScriptObject arr;
        arr.SetArrayLength(c.length);
        const int indexes[] = { 0, 1, 2, 3, 100, 101 };
        if (c.length == 10) {
            for (int i = 0; i < 10; ++i)
                Add(arr, std::to_wstring(i).c_str(),
                    i % 2 == 0 ? VStr((L"k" + std::to_wstring(i / 2)).c_str()) : VLong(i));
        } else {
            for (int i : indexes)
                Add(arr, std::to_wstring(i).c_str(),
                    i % 2 == 0 ? VStr((L"k" + std::to_wstring(i / 2)).c_str()) : VLong(i));
        }
        for (int i = 0; i < c.nNamed; ++i)
            Add(arr, (L"m" + std::to_wstring(i)).c_str(), VLong(i));
        const int nBudget = 4 * (c.nNamed + 20) + 200;

        std::wstring last;
        auto capture = [&](int nGoneAt, HRESULT hr, std::wstring& text, std::vector<std::wstring>& names) {
            CTestClient client;
            client.nGoneAt = nGoneAt;
            client.hr = hr;
            g_pTestClient = &client;
            arr.m_onStep = [&client, nBudget] {
                if (client.nCalls >= nBudget)
                    g_bForcedStop = 1;
            };
            UINT code = 0;
            {
                CObjTable table;
                VARIANT v = VDisp(&arr);
                CLogNode* pTree = nullptr;
                try {
                    pTree = table.BuildArgumentTree(&v, 4, 100);
                } catch (const CExcept& ex) {
                    code = ex.m_nCode;
                }
                text = ChainText(pTree);
                last = ChainText(LastOf(pTree));
                names.clear();
                for (const CLogNode* p = pTree; p; p = p->m_pNext)
                    names.push_back(p->m_pEntry->m_name.m_str);
                if (nGoneAt > 0) {
                    EXPECT_EQ(1, NodesShowing(pTree, hr)) << Narrow(text);
                }
                FreeNodeTree(pTree);
            }
            g_bForcedStop = 0;
            arr.m_onStep = nullptr;
            g_pTestClient = nullptr;
            EXPECT_EQ(0u, code) << "the read went on past the budget: " << client.nCalls << " calls";
            EXPECT_EQ(1, arr.Refs());
            return client.nCalls;
        };

        std::wstring healthy;
        std::vector<std::wstring> healthyNames;
        const int nCalls = capture(0, S_OK, healthy, healthyNames);
        ASSERT_EQ(c.length == 10 ? 5u : 3u, healthyNames.size()) << Narrow(healthy);
        std::vector<int> goneAt;
        if (c.bEveryCall) {
            for (int k = 1; k <= nCalls; ++k)
                goneAt.push_back(k);
        } else {
            // The length, the first lookups, early in the walk, late in it,
            // the reads after it: one answer of each kind in turn.
            const int spots[] = { 1, 3, 8, 50, 1000, nCalls / 4, nCalls / 2, 3 * nCalls / 4,
                                  nCalls - 20, nCalls - 5, nCalls - 2, nCalls };
            goneAt.assign(spots, spots + sizeof spots / sizeof spots[0]);
        }
        for (size_t i = 0; i < goneAt.size(); ++i) {
            const int k = goneAt[i];
            for (size_t j = 0; j < sizeof kGone / sizeof kGone[0]; ++j) {
                // Every answer at every call of the small ones; one answer at
                // each chosen call of the large one, each answer once.
                if (!c.bEveryCall && j != i % (sizeof kGone / sizeof kGone[0]))
                    continue;
                const HRESULT hr = kGone[j];
                SCOPED_TRACE(Hex(hr) + " from call " + std::to_string(k) + " of " + std::to_string(nCalls));
                std::wstring text;
                std::vector<std::wstring> names;
                const int nMade = capture(k, hr, text, names);
                ASSERT_EQ(k, nMade) << "calls after the client went";
                ASSERT_FALSE(names.empty());
                ASSERT_EQ(GoneLine(hr), last) << Narrow(text);
                ASSERT_LE(names.size() - 1, healthyNames.size());
                ASSERT_TRUE(std::equal(names.begin(), names.end() - 1, healthyNames.begin())) << Narrow(text);
            }
        }
    }
}

} // namespace
