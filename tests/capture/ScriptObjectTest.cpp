// Objects of script engines read through IDispatchEx: an array's elements in
// index order whatever order the object names them in, as ObjectArray and as
// a member, read by index up to what is shown; holes; a pair list that costs
// the elements it holds, not its length; a member that cannot be read; an
// object without type information; the second Stop in the middle; failed
// calls into the array, which lose no element; a pair list that costs the
// smaller of its length and its members.
#include "TestObjects.h"
#include "server/capture/LogValue.h"
#include "server/capture/ObjTable.h"
#include "server/core/Except.h"
#include "server/core/Globals.h"

namespace {

void Add(CTestScriptObject& o, LPCWSTR pszName, VARIANT v, HRESULT hr = S_OK)
{
    o.Add(pszName, v, hr);
    VariantClear(&v);
}

// The elements 0 to 13, named in a scrambled order: 3 cannot be read (a
// value), 4 neither (a name); one member has no name.
void FillArray(CTestScriptObject& arr, IDispatch* pObject)
{
    arr.SetArrayLength(14);
    const int order[] = { 10, 2, 0, 13, 1, 3, 4, 5, 6, 7, 8, 9, 11, 12 };
    for (int i : order) {
        const std::wstring name = std::to_wstring(i);
        switch (i) {
        case 3: Add(arr, name.c_str(), VLong(0), DISP_E_EXCEPTION); break;
        case 4: Add(arr, name.c_str(), VLong(0), E_ACCESSDENIED); break;
        case 7: arr.Add(name.c_str(), VDisp(pObject)); break;
        default:
            if (i % 2 == 0)
                Add(arr, name.c_str(), VStr(std::wstring(1, (wchar_t)(L'a' + i / 2)).c_str()));
            else
                Add(arr, name.c_str(), VLong(i));
        }
        if (i == 0)
            arr.AddUnnamed(VLong(99));
    }
}

std::vector<std::wstring> NameList(const CLogNode* p)
{
    std::vector<std::wstring> names;
    for (; p; p = p->m_pNext)
        names.push_back(p->m_pEntry->m_name.m_str);
    return names;
}

std::wstring ValueOf(const CLogNode* p) { return p ? p->m_pEntry->m_value.m_str : L"<none>"; }

// An array of one pair whose value is the object (the array takes a reference).
SAFEARRAY* OnePair(LPCWSTR pszName, IDispatch* pDisp)
{
    SAFEARRAY* args = MakeVariantArray({ { 2, 0 } });
    VARIANT* e = (VARIANT*)args->pvData;
    e[0] = VStr(pszName);
    e[1] = VDisp(pDisp);
    pDisp->AddRef();
    return args;
}

// The argument tree of the array as ObjectArray, read within a budget of
// calls into it: past it the second Stop comes, so a read that goes on (or
// never ends) ends with code 3, which is returned.
UINT CaptureWithBudget(CTestScriptObject& arr, int nBudget, CLogNode*& pTree)
{
    arr.m_onStep = [&arr, nBudget] {
        if (arr.Calls() > nBudget)
            g_bForcedStop = 1;
    };
    CObjTable table;
    VARIANT v = VDisp(&arr);
    pTree = nullptr;
    UINT code = 0;
    try {
        pTree = table.BuildArgumentTree(&v, 4, 100);
    } catch (const CExcept& ex) {
        code = ex.m_nCode;
    }
    g_bForcedStop = 0;
    arr.m_onStep = nullptr;
    return code;
}

class ScriptObject : public CaptureTest {};

TEST_F(ScriptObject, ArrayAsPairsInIndexOrderLosesNoPair)
{
    CTestDisp obj(nullptr);
    CTestScriptObject arr;
    FillArray(arr, &obj);
    {
        CObjTable table;
        VARIANT v = VDisp(&arr);
        CLogNode* pTree = table.BuildArgumentTree(&v, 4, 100);
        std::vector<std::wstring> names = NameList(pTree);
        ASSERT_EQ(7u, names.size()) << Narrow(ChainText(pTree));
        EXPECT_EQ(L"a", names[0]);
        EXPECT_EQ(L"b", names[1]);
        EXPECT_EQ(0u, names[2].find(L"(? 0x80070005, ")) << Narrow(names[2]);   // the name's error
        EXPECT_EQ((std::vector<std::wstring>{ L"d", L"e", L"f", L"g" }),
                  std::vector<std::wstring>(names.begin() + 3, names.end()));
        EXPECT_EQ(L"1, 0x00000001", ValueOf(Child(pTree, L"a")));
        EXPECT_STREQ(L"SCODE", Child(pTree, L"b")->m_pEntry->m_type.m_str);
        EXPECT_EQ(0u, ValueOf(Child(pTree, L"b")).find(L"0x80020009, "));
        EXPECT_EQ((DWORD)LOGK_OBJECT, Child(pTree, L"d")->m_pEntry->Kind());
        EXPECT_EQ(L"13, 0x0000000d", ValueOf(Child(pTree, L"g")));
        FreeNodeTree(pTree);
    }
    // Without a hole it is read by index: its members are not walked.
    EXPECT_LE(arr.m_nSteps, 1);
    EXPECT_LE(arr.m_nLookups, 14 + 3);
    EXPECT_EQ(1, arr.Refs());
    EXPECT_EQ(2, obj.Refs());   // the array's own reference
}

// A pair list costs the elements it holds, whatever its length: the elements
// are placed by their indexes (listed in any order), a hole inside a pair is
// an empty name or value, two holes make no pair, and what is no index below
// the length is no element.
TEST_F(ScriptObject, SparsePairListCostsTheElementsItHolds)
{
    struct Member {
        LPCWSTR name;
        VARIANT value;
    };
    struct Case {
        const char* label;
        double length;
        std::vector<Member> members;   // in the order the array lists them
        LPCWSTR want;
    };
    const Case cases[] = {
        { "far apart", 20002,
          { { L"20001", VLong(2) }, { L"0", VStr(L"first") }, { L"20000", VStr(L"far") }, { L"1", VLong(1) } },
          L"first|LONG|1, 0x00000001\nfar|LONG|2, 0x00000002" },
        { "length 2^32 - 1", 4294967295.0, { { L"1", VLong(1) }, { L"0", VStr(L"n") } }, L"n|LONG|1, 0x00000001" },
        { "only the last index", 4294967295.0, { { L"4294967294", VLong(1) } }, L"" },
        { "names that are no index", 1e9,
          { { L"0", VStr(L"n0") }, { L"1", VStr(L"v1") }, { L"length", VLong(1000000000) }, { L"join", VLong(0) },
            { L"01", VStr(L"x") }, { L"4294967295", VStr(L"y") }, { L"1000000000", VStr(L"z") } },
          L"n0|BSTR|v1" },
        { "holes inside pairs", 11,
          { { L"9", VLong(3) }, { L"0", VStr(L"a") }, { L"1", VLong(1) }, { L"2", VStr(L"b") }, { L"5", VLong(5) },
            { L"8", VStr(L"c") }, { L"10", VStr(L"lone") } },
          L"a|LONG|1, 0x00000001\nb|(empty)|\n(? )|LONG|5, 0x00000005\nc|LONG|3, 0x00000003" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CTestScriptObject arr;
        arr.SetArrayLength(c.length);
        for (const Member& m : c.members)
            Add(arr, m.name, m.value);
        // A read that goes by the length is stopped long before its end.
        CLogNode* pTree = nullptr;
        const UINT code = CaptureWithBudget(arr, 8 * (int)c.members.size() + 16, pTree);
        EXPECT_EQ(0u, code) << "calls into the array: " << arr.Calls();
        EXPECT_EQ(c.want, ChainText(pTree));
        FreeNodeTree(pTree);
    }
}

TEST_F(ScriptObject, ArrayAsMemberGivesItsElementsInIndexOrderUpToTheLimit)
{
    CTestDisp obj(nullptr);
    CTestScriptObject arr;
    FillArray(arr, &obj);
    for (int nItems : { 100, 5 }) {
        SCOPED_TRACE(nItems);
        SAFEARRAY* args = OnePair(L"list", &arr);
        {
            CObjTable table;
            VARIANT v = VArray(args);
            CLogNode* pTree = table.BuildArgumentTree(&v, 4, nItems);
            ASSERT_NE(nullptr, pTree);
            std::vector<std::wstring> want;
            for (int i = 0; i < 14 && i < nItems; ++i)
                want.push_back(L"[ " + std::to_wstring(i) + L" ]");
            EXPECT_EQ(want, NameList(pTree->m_pChildren));
            EXPECT_EQ(0u, ValueOf(Child(pTree->m_pChildren, L"[ 3 ]")).find(L"0x80020009, "));
            EXPECT_EQ(0u, ValueOf(Child(pTree->m_pChildren, L"[ 4 ]")).find(L"0x80070005, "));
            if (nItems > 13) {
                EXPECT_EQ(L"13, 0x0000000d", ValueOf(Child(pTree->m_pChildren, L"[ 13 ]")));
            }
            // Read by index up to what is shown: its members are not walked.
            EXPECT_LE(arr.m_nSteps, 1);
            EXPECT_LE(arr.m_nLookups, std::min(nItems, 14) + 3);
            FreeNodeTree(pTree);
        }
        SafeArrayDestroy(args);
        EXPECT_EQ(1, arr.Refs());
        arr.m_nSteps = arr.m_nLookups = 0;
    }
}

TEST_F(ScriptObject, ObjectWithoutTypeInformationShowsTheMembersItNames)
{
    CTestScriptObject o;
    Add(o, L"b", VLong(2));
    Add(o, L"A", VStr(L"first"));
    o.AddUnnamed(VLong(3));
    Add(o, L"c", VLong(0), DISP_E_EXCEPTION);
    Add(o, L"B", VLong(4));   // the same name as b: b, met first, stays
    SAFEARRAY* args = OnePair(L"o", &o);
    {
        CObjTable table;
        VARIANT v = VArray(args);
        CLogNode* pTree = table.BuildArgumentTree(&v, 4, 100);
        ASSERT_NE(nullptr, pTree);
        EXPECT_EQ((std::vector<std::wstring>{ L"A", L"b", L"c" }), NameList(pTree->m_pChildren));
        EXPECT_EQ(L"2, 0x00000002", ValueOf(Child(pTree->m_pChildren, L"b")));
        EXPECT_EQ(0u, ValueOf(Child(pTree->m_pChildren, L"c")).find(L"0x80020009, "));
        FreeNodeTree(pTree);

        // As ObjectArray it is no array: its members are read as pairs.
        VARIANT single = VDisp(&o);
        pTree = table.BuildArgumentTree(&single, 4, 100);
        EXPECT_EQ(L"first|LONG|2, 0x00000002", ChainText(pTree));
        FreeNodeTree(pTree);
    }
    SafeArrayDestroy(args);
    EXPECT_EQ(1, o.Refs());
}

// An index that names no member (a hole, or an elision of the script) is an
// empty element in its place: the pairs stay pairs, as with an explicit
// empty value.
TEST_F(ScriptObject, HoleIsAnEmptyElementInItsPlace)
{
    struct Element {
        LPCWSTR index;
        VARIANT value;
    };
    // ["a", 1, "b", <hole>, "c", 3, <hole>, 4] and the same with the holes
    // given as empty members.
    for (bool bHoles : { true, false }) {
        SCOPED_TRACE(bHoles ? "holes" : "empty members");
        CTestScriptObject arr;
        arr.SetArrayLength(8);
        const Element elements[] = { { L"5", VLong(3) }, { L"0", VStr(L"a") }, { L"1", VLong(1) },
                                     { L"2", VStr(L"b") }, { L"4", VStr(L"c") }, { L"7", VLong(4) } };
        for (const Element& e : elements)
            Add(arr, e.index, e.value);
        if (!bHoles) {
            VARIANT empty;
            VariantInit(&empty);
            arr.Add(L"3", empty);
            arr.Add(L"6", empty);
        }
        CObjTable table;
        VARIANT v = VDisp(&arr);
        CLogNode* pTree = table.BuildArgumentTree(&v, 4, 100);
        EXPECT_EQ(L"a|LONG|1, 0x00000001\n"
                  L"b|(empty)|\n"
                  L"c|LONG|3, 0x00000003\n"
                  L"(? )|LONG|4, 0x00000004",
                  ChainText(pTree));
        FreeNodeTree(pTree);

        // As a member: eight elements, the holes empty.
        SAFEARRAY* args = OnePair(L"list", &arr);
        VARIANT a = VArray(args);
        pTree = table.BuildArgumentTree(&a, 4, 100);
        ASSERT_NE(nullptr, pTree);
        EXPECT_EQ(L"[ 0 ]|BSTR|a\n[ 1 ]|LONG|1, 0x00000001\n[ 2 ]|BSTR|b\n[ 3 ]|(empty)|\n"
                  L"[ 4 ]|BSTR|c\n[ 5 ]|LONG|3, 0x00000003\n[ 6 ]|(empty)|\n[ 7 ]|LONG|4, 0x00000004",
                  ChainText(pTree->m_pChildren));
        FreeNodeTree(pTree);
        SafeArrayDestroy(args);
    }
}

// The second Stop while a script object is read ends the capture with code
// 3 at the next step: an array read by index as ObjectArray, a long array
// whose pairs lie far apart, whose members are walked beside the lookups
// (stopped in the walk, and in the reads of the elements it listed), the
// members of an object walked; nothing made is left behind.
TEST_F(ScriptObject, ForcedStopEndsTheReadOfAScriptObject)
{
    enum Kind { kArray, kArrayWithHole, kObject };
    const int kMembers = 2000;
    const struct {
        const char* label;
        Kind kind;
        int nStopAt;   // the call into the object at which the Stop comes
        bool bWalked;  // the walk has listed every member by then
    } cases[] = {
        { "array", kArray, 50, false },
        { "array with a hole, in the walk", kArrayWithHole, 50, false },
        // The walk ends after about 3 * kMembers calls, the reads after it
        // end at about 4 * kMembers.
        { "array with a hole, after the walk", kArrayWithHole, 7 * kMembers / 2, true },
        { "object", kObject, 50, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CTestScriptObject o;
        const bool bArray = c.kind != kObject;
        if (bArray)
            o.SetArrayLength(c.kind == kArrayWithHole ? 10 * kMembers : kMembers);
        for (int i = 0; i < kMembers; ++i) {
            // With holes: the pairs at 0 and 1, 20 and 21, ...
            const int index = c.kind == kArrayWithHole ? i / 2 * 20 + i % 2 : i;
            const std::wstring name = bArray ? std::to_wstring(index) : L"m" + std::to_wstring(i);
            Add(o, name.c_str(), bArray && i % 2 == 0 ? VStr(name.c_str()) : VLong(i));
        }
        int nCalls = 0, nAfterStop = 0;
        o.m_onStep = [&] {
            if (g_bForcedStop)
                ++nAfterStop;
            else if (++nCalls == c.nStopAt)
                g_bForcedStop = 1;
        };
        SAFEARRAY* args = bArray ? nullptr : OnePair(L"o", &o);
        {
            CObjTable table;
            VARIANT v = bArray ? VDisp(&o) : VArray(args);
            UINT code = 0;
            try {
                table.BuildArgumentTree(&v, 4, 100);
            } catch (const CExcept& ex) {
                code = ex.m_nCode;
            }
            EXPECT_EQ(3u, code);
            EXPECT_EQ(c.nStopAt, nCalls);
            EXPECT_LE(nAfterStop, 1) << "the read goes on after the stop";
            EXPECT_EQ(c.bWalked, o.m_nSteps > kMembers) << o.m_nSteps << " steps";
            g_bForcedStop = 0;
        }
        if (args)
            SafeArrayDestroy(args);
        EXPECT_EQ(1, o.Refs());
    }
}

VARIANT VError(HRESULT hr)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ERROR;
    v.scode = hr;
    return v;
}

VARIANT VEmpty()
{
    VARIANT v;
    VariantInit(&v);
    return v;
}

// The line that ChainText shows for the pair of that name and value.
std::wstring PairLine(VARIANT name, VARIANT value)
{
    CLogNode* p = NodeFromNameValue(&value, &name);
    std::wstring s = ChainText(p);
    FreeNodeTree(p);
    VariantClear(&name);
    VariantClear(&value);
    return s;
}

// A call into the array that fails never makes the pair list look complete:
// the array of a C++ client names "length" and "join" and lists an index
// first; its elements 0 to 9 hold "n0", 1, "n2", ... with a hole at 4. When
// its walk fails, or never ends, the elements it did not give are read by
// index; when a lookup fails, that element and every one after it that
// cannot be read show the error, unless the error says that the client is
// gone, which ends the read.
TEST_F(ScriptObject, FailedCallLosesNoElementOfAPairList)
{
    const std::wstring healthy = L"n0|LONG|1, 0x00000001\nn2|LONG|3, 0x00000003\n(? )|LONG|5, 0x00000005\n"
                                 L"n6|LONG|7, 0x00000007\nn8|LONG|9, 0x00000009";
    auto brokenFrom2 = [](HRESULT hr) {
        std::wstring s = PairLine(VStr(L"n0"), VLong(1));
        for (int p = 1; p < 5; ++p)
            s += L"\n" + PairLine(VError(hr), VError(hr));
        return s;
    };
    const struct {
        const char* label;
        double length;
        int nStepFailAfter;   // -1: the walk does not fail
        bool bEndless;
        HRESULT hrFrom2;      // what the lookup of 2, and every call after it, answer (S_OK: no failure)
        std::wstring want;
        int nMaxSteps;        // walk steps it may take beside the lookups
    } cases[] = {
        { "walk fails after 3 steps", 10, 3, false, S_OK, healthy, 4 },
        { "walk fails after 3 steps, long", 100000, 3, false, S_OK, healthy, 4 },
        { "walk fails at once, long", 100000, 1, false, S_OK, healthy, 2 },
        { "walk never ends, long", 100000, -1, true, S_OK, healthy, 100000 },
        // Dropped when the lookups reach the end, however long that takes.
        { "walk never ends, longer than 2^20", 1 << 21, -1, true, S_OK, healthy, 1 << 21 },
        { "lookup out of memory", 10, -1, false, E_OUTOFMEMORY, brokenFrom2(E_OUTOFMEMORY), 1 },
        // An answer that the client is gone ends the read: it is shown once, last.
        { "client gone", 10, -1, false, RPC_E_DISCONNECTED,
          PairLine(VStr(L"n0"), VLong(1)) + L"\n" + PairLine(VEmpty(), VError(RPC_E_DISCONNECTED)), 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CTestScriptObject arr;
        arr.SetArrayLength(c.length);
        for (int i = 0; i < 10; ++i) {
            if (i == 4)
                continue;
            const std::wstring name = std::to_wstring(i);
            Add(arr, name.c_str(), i % 2 == 0 ? VStr((L"n" + name).c_str()) : VLong(i));
        }
        arr.m_nStepFailAfter = c.nStepFailAfter;
        arr.m_bEndlessWalk = c.bEndless;
        if (FAILED(c.hrFrom2))
            arr.FailFrom(L"2", c.hrFrom2);
        CLogNode* pTree = nullptr;
        // Every index read once and the walk beside it.
        const UINT code = CaptureWithBudget(arr, 4 * (int)c.length + 100, pTree);
        EXPECT_EQ(0u, code) << "calls into the array: " << arr.Calls();
        EXPECT_EQ(c.want, ChainText(pTree));
        EXPECT_LE(arr.m_nSteps, c.nMaxSteps);
        FreeNodeTree(pTree);
        EXPECT_EQ(1, arr.Refs());
    }
}

// A pair list costs about the smaller of its length and its members: a short
// list is read by index whatever else the array holds, a long one with holes
// is walked no further than reading it by index would cost, and no less far
// than its members go, however many they are.
TEST_F(ScriptObject, PairListCostsTheSmallerOfItsLengthAndItsMembers)
{
    const struct {
        const char* label;
        double length;
        int nNamed;    // named members, listed after the elements
        int nBudget;   // calls into the array it may cost
    } cases[] = {
        // ["k0", "v0", "k1", "v1", , , , , , , "k5", "v5"] and 10,000 named members.
        { "6 elements with a hole and 10,000 named members", 12, 10000, 100 },
        { "long, with more named members than its length", 2000, 10000, 4 * 2000 + 100 },
        // The walk stays cheaper than the length.
        { "very long, few members", 4294967295.0, 10, 200 },
        { "very long, more than 2^20 members", 4294967295.0, (1 << 20) + 1000, 4 * ((1 << 20) + 1000) + 200 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CTestScriptObject arr;
        arr.SetArrayLength(c.length);
        Add(arr, L"0", VStr(L"k0"));
        Add(arr, L"1", VStr(L"v0"));
        Add(arr, L"2", VStr(L"k1"));
        Add(arr, L"3", VStr(L"v1"));
        Add(arr, L"10", VStr(L"k5"));
        Add(arr, L"11", VStr(L"v5"));
        for (int i = 0; i < c.nNamed; ++i)
            Add(arr, (L"m" + std::to_wstring(i)).c_str(), VLong(i));
        CLogNode* pTree = nullptr;
        const UINT code = CaptureWithBudget(arr, c.nBudget, pTree);
        EXPECT_EQ(0u, code) << "calls into the array: " << arr.Calls();
        EXPECT_EQ(L"k0|BSTR|v0\nk1|BSTR|v1\nk5|BSTR|v5", ChainText(pTree));
        FreeNodeTree(pTree);
    }
}

} // namespace
