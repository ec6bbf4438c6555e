// Pairs handed over as a JScript array against the same pairs as VBScript's
// Array(...): real cscript clients, the real main frame and document in this
// process. A JScript array reaches the server as one script object; its
// elements must come out in index order whatever they hold, as those of the
// VBScript array do, so every case must give the same tree from both
// languages. An array-like object of a C++ client whose calls fail loses
// no element either.
#include <gtest/gtest.h>

#include <windows.h>
#include <dispex.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Zavetra_h.h"

#include "ScriptHost.h"
#include "common/Variants.h"
#include "mainframe_fakes.h"
#include "server/core/Globals.h"
#include "server/core/LogNode.h"
#include "server/settings/AppSettings.h"

namespace {

// The array-like object of a C++ client: it names "length" (10) and "join",
// lists its elements first, holds "n0", 1, "n2", 3, <hole>, 5, ... 9; its
// walk fails after 3 steps, and from the lookup of the index named
// failFrom on every call answers hrFail.
class CClientArray final : public IDispatchEx {
public:
    CClientArray(const wchar_t* failFrom, HRESULT hrFail) : m_failFrom(failFrom ? failFrom : L""), m_hrFail(hrFail) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (InlineIsEqualGUID(riid, IID_IUnknown) || InlineIsEqualGUID(riid, IID_IDispatch) ||
            InlineIsEqualGUID(riid, __uuidof(IDispatchEx))) {
            *ppv = static_cast<IDispatchEx*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(::InterlockedIncrement(&m_cRef)); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(::InterlockedDecrement(&m_cRef)); }
    STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override {
        if (pctinfo) *pctinfo = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** pp) override {
        if (pp) *pp = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT cNames, LCID, DISPID* ids) override {
        if (cNames != 1) return E_INVALIDARG;
        BSTR b = ::SysAllocString(names[0]);
        const HRESULT hr = GetDispID(b, 0, ids);
        ::SysFreeString(b);
        return hr;
    }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID lcid, WORD wFlags, DISPPARAMS* pdp, VARIANT* pv, EXCEPINFO* pei,
                        UINT*) override {
        return InvokeEx(id, lcid, wFlags, pdp, pv, pei, nullptr);
    }
    STDMETHODIMP GetDispID(BSTR name, DWORD, DISPID* pid) override {
        *pid = DISPID_UNKNOWN;
        const std::wstring n = name ? name : L"";
        if (!m_failFrom.empty() && n == m_failFrom) m_hrBroken = m_hrFail;
        if (FAILED(m_hrBroken)) return m_hrBroken;
        if (n == L"length") *pid = kLength;
        else if (n == L"join") *pid = kJoin;
        else if (n.size() == 1 && n[0] >= L'0' && n[0] <= L'9' && n[0] != L'4') *pid = n[0] - L'0' + 1;
        return *pid == DISPID_UNKNOWN ? DISP_E_UNKNOWNNAME : S_OK;
    }
    STDMETHODIMP InvokeEx(DISPID id, LCID, WORD, DISPPARAMS*, VARIANT* pv, EXCEPINFO*, IServiceProvider*) override {
        if (FAILED(m_hrBroken)) return m_hrBroken;
        if (!pv) return E_POINTER;
        if (id == kLength) {
            *pv = VLong(10);
        } else if (id >= 1 && id <= 10 && id != 5) {
            const int i = id - 1;
            *pv = i % 2 ? VLong(i) : VStr((L"n" + std::to_wstring(i)).c_str());
        } else {
            return DISP_E_MEMBERNOTFOUND;
        }
        return S_OK;
    }
    STDMETHODIMP DeleteMemberByName(BSTR, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP DeleteMemberByDispID(DISPID) override { return E_NOTIMPL; }
    STDMETHODIMP GetMemberProperties(DISPID, DWORD, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP GetMemberName(DISPID id, BSTR* pName) override {
        *pName = nullptr;
        if (FAILED(m_hrBroken)) return m_hrBroken;
        if (id < 1 || id > 10 || id == 5) return DISP_E_UNKNOWNNAME;
        *pName = ::SysAllocString(std::to_wstring(id - 1).c_str());
        return S_OK;
    }
    STDMETHODIMP GetNextDispID(DWORD, DISPID id, DISPID* pid) override {
        *pid = DISPID_UNKNOWN;
        if (FAILED(m_hrBroken)) return m_hrBroken;
        if (++m_nSteps > 3) return E_FAIL;
        DISPID next = id == DISPID_STARTENUM ? 1 : id + 1;
        if (next == 5) ++next;
        if (next > 10) return S_FALSE;
        *pid = next;
        return S_OK;
    }
    STDMETHODIMP GetNameSpaceParent(IUnknown** pp) override {
        *pp = nullptr;
        return E_NOTIMPL;
    }

private:
    static constexpr DISPID kLength = 100, kJoin = 101;
    LONG m_cRef = 1;
    int m_nSteps = 0;
    std::wstring m_failFrom;
    HRESULT m_hrFail;
    HRESULT m_hrBroken = S_OK;
};

struct ClientArrayCase {
    const char* label;
    const wchar_t* failFrom;
    HRESULT hrFail;
};

const ClientArrayCase kClientArrays[] = {
    {"walk fails", nullptr, S_OK},
    {"out of memory", L"2", E_OUTOFMEMORY},
    {"disconnected", L"2", RPC_E_DISCONNECTED},
};

}  // namespace

// The client process: hands each array-like object over as the pair list.
int RunScriptArrayClient() {
    IConnect* c = nullptr;
    HRESULT hr = S_OK;
    if (!ConnectAsClient(IID_IConnect, reinterpret_cast<void**>(&c), &hr)) return 2;
    if (SUCCEEDED(hr)) {
        for (const ClientArrayCase& k : kClientArrays) {
            // Never deleted: what the platform keeps of it is the platform's.
            auto* pArray = new CClientArray(k.failFrom, k.hrFail);
            BSTR label = ::SysAllocString(std::wstring(k.label, k.label + strlen(k.label)).c_str());
            printf("%s=%08lX\n", k.label, static_cast<unsigned long>(c->Tr(label, VDisp(pArray))));
            ::SysFreeString(label);
        }
        printf("released=%lu\n", static_cast<unsigned long>(c->Release()));
    }
    fflush(stdout);
    ::CoUninitialize();
    return 0;
}

namespace {

std::string Narrow(const std::wstring& s) {
    std::string r;
    for (wchar_t c : s) r += c < 128 ? static_cast<char>(c) : '?';
    return r;
}

std::wstring Name(const CLogNode* p) { return p && p->m_pEntry ? std::wstring(p->m_pEntry->m_name) : L"<none>"; }

std::vector<std::wstring> ChildNames(const CLogNode* p) {
    std::vector<std::wstring> names;
    for (const CLogNode* c = p ? p->m_pChildren : nullptr; c; c = c->m_pNext) names.push_back(Name(c));
    return names;
}

const CLogNode* Child(const CLogNode* p, const std::wstring& name) {
    for (const CLogNode* c = p ? p->m_pChildren : nullptr; c; c = c->m_pNext)
        if (Name(c) == name) return c;
    return nullptr;
}

bool IsIndexName(const std::wstring& s) { return s.size() > 4 && s.compare(0, 2, L"[ ") == 0 && s.back() == L']'; }

// The tree below a node, one line per node: its depth, name, type, value and
// kind. An array of either language (a SAFEARRAY, or a script object whose
// members are all indexes) shows as "<array>"; the free space of a drive,
// which changes between the two runs, is left out.
void TreeText(const CLogNode* p, int depth, std::string& out) {
    for (; p; p = p->m_pNext) {
        const CLogEntry* e = p->m_pEntry;
        if (e == nullptr) continue;
        std::vector<std::wstring> children = ChildNames(p);
        bool bArray = !children.empty();
        for (const std::wstring& n : children) bArray = bArray && IsIndexName(n);
        const std::wstring name(e->m_name);
        out += std::string(depth * 2, ' ') + Narrow(name) + " | ";
        if (bArray && (e->Kind() == LOGK_ARRAY || e->Kind() == LOGK_OBJECT))
            out += "<array>";
        else if (name == L"FreeSpace" || name == L"AvailableSpace")
            out += Narrow(std::wstring(e->m_type));
        else
            out += Narrow(std::wstring(e->m_type)) + " | " + Narrow(std::wstring(e->m_value)) + " | " +
                   std::to_string(e->Kind());
        out += "\n";
        TreeText(p->m_pChildren, depth + 1, out);
    }
}

// The same pairs in both languages (VBScript's literals are of the types that
// JScript hands over: LONG numbers).
struct PairCase {
    const char* label;
    const char* js;
    const char* vbs;
};

const PairCase kCases[] = {
    {"guide example", R"(["dict", d, "count", d.Count])", R"(Array("dict", d, "count", d.Count))"},
    {"file system", R"(["fso", fso, "n", 2])", R"(Array("fso", fso, "n", CLng(2)))"},
    {"drive", R"(["drive", drive, "letter", drive.DriveLetter])", R"(Array("drive", drive, "letter", drive.DriveLetter))"},
    {"nested array", R"(["arr", [1, d], "s", "x"])", R"(Array("arr", Array(CLng(1), d), "s", "x"))"},
    // Numbers alone: the engine gives the array's type information, whose
    // members come in the text order of their names.
    {"twelve elements", R"(["list", [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11]])",
     R"(Array("list", Array(CLng(0), CLng(1), CLng(2), CLng(3), CLng(4), CLng(5), CLng(6), CLng(7), CLng(8), CLng(9), CLng(10), CLng(11))))"},
    {"twelve pairs", R"(["a", 1, "b", 2, "c", 3, "d", d, "e", 5, "f", 6, "g", 7, "h", 8, "i", 9, "j", 10, "k", 11, "l", 12])",
     R"(Array("a", CLng(1), "b", CLng(2), "c", CLng(3), "d", d, "e", CLng(5), "f", CLng(6), "g", CLng(7), "h", CLng(8), "i", CLng(9), "j", CLng(10), "k", CLng(11), "l", CLng(12)))"},
    {"plain values", R"(["n", 1, "s", "text", "b", true, "f", 2.5, "nul", null])",
     R"(Array("n", CLng(1), "s", "text", "b", True, "f", 2.5, "nul", Null))"},
    {"name that is no string", R"([5, "five", "dict", d])", R"(Array(CLng(5), "five", "dict", d))"},
    {"name without value", R"(["a", 1, "b"])", R"(Array("a", CLng(1), "b"))"},
};

const char kJsPrelude[] = R"(WScript.Echo("begin");
var z = new ActiveXObject("Zavetra.Connect");
var d = new ActiveXObject("Scripting.Dictionary");
d.Add("k", 5);
var fso = new ActiveXObject("Scripting.FileSystemObject");
var drive = fso.GetDrive("C:");
)";

const char kVbsPrelude[] = R"(WScript.Echo "begin"
Set z = CreateObject("Zavetra.Connect")
Set d = CreateObject("Scripting.Dictionary")
d.Add "k", 5
Set fso = CreateObject("Scripting.FileSystemObject")
Set drive = fso.GetDrive("C:")
)";

class ScriptArrayTest : public ScriptHostTest {
protected:
    // Runs the script and returns the trees of its call lines, by label.
    std::map<std::string, std::string> Run(const wchar_t* file, const std::string& text) {
        const size_t nBefore = Lines().size();
        std::wstring script = ScriptFolder(L"zv_scriptarray") + L"\\" + file;
        EXPECT_TRUE(WriteText(script, text));
        ClientRun run = RunClient(CscriptCommand(script), script + L".out", 120000);
        EXPECT_TRUE(run.ended) << run.output;
        EXPECT_NE(std::string::npos, run.output.find("end")) << run.output;
        std::map<std::string, std::string> trees;
        std::vector<const CLogNode*> lines = Lines();
        for (size_t i = nBefore; i < lines.size(); ++i) TreeText(lines[i]->m_pChildren, 0, trees[Narrow(Name(lines[i]))]);
        return trees;
    }

    std::vector<const CLogNode*> Lines() const {
        std::vector<const CLogNode*> lines;
        for (const CLogNode* p = host->Doc()->GetHead(); p; p = p->m_pNext) lines.push_back(p);
        return lines;
    }
};

TEST_F(ScriptArrayTest, JScriptPairsGiveTheTreeOfVBScriptPairs) {
    std::string js = kJsPrelude, vbs = kVbsPrelude;
    for (const PairCase& c : kCases) {
        js += std::string("z.Tr(\"") + c.label + "\", " + c.js + ");\n";
        vbs += std::string("z.Tr \"") + c.label + "\", " + c.vbs + "\n";
    }
    js += "WScript.Echo(\"end\");\n";
    vbs += "WScript.Echo \"end\"\n";
    std::map<std::string, std::string> jsTrees = Run(L"pairs.js", js);
    std::map<std::string, std::string> vbsTrees = Run(L"pairs.vbs", vbs);
    for (const PairCase& c : kCases) {
        SCOPED_TRACE(c.label);
        EXPECT_FALSE(vbsTrees[c.label].empty());
        EXPECT_EQ(vbsTrees[c.label], jsTrees[c.label]);
    }
    EXPECT_TRUE(boxes.TakeTexts().empty());

    // The guide's example as the log shows it.
    const CLogNode* pCall = Lines().front();
    ASSERT_EQ(L"guide example", Name(pCall));
    EXPECT_EQ((std::vector<std::wstring>{L"dict", L"count"}), ChildNames(pCall));
    const CLogNode* pDict = Child(pCall, L"dict");
    ASSERT_NE(nullptr, pDict);
    EXPECT_EQ(LOGK_OBJECT, pDict->m_pEntry->Kind());
    EXPECT_STREQ(L"IDictionary", pDict->m_pEntry->m_value.m_str);
    EXPECT_EQ((std::vector<std::wstring>{L"CompareMode", L"Count", L"Items"}), ChildNames(pDict));
    EXPECT_STREQ(L"1, 0x00000001", Child(pCall, L"count")->m_pEntry->m_value.m_str);
}

// A script object that holds an object of another kind gives no type
// information; its members are still read, by the names it gives them.
TEST_F(ScriptArrayTest, JScriptObjectHoldingAnObjectShowsItsMembers) {
    std::map<std::string, std::string> trees = Run(L"object.js", std::string(kJsPrelude) + R"(
z.Tr("object", ["o", {dict: d, n: 1, list: [d]}]);
WScript.Echo("end");
)");
    const CLogNode* pObject = Child(Lines().front(), L"o");
    ASSERT_NE(nullptr, pObject) << trees["object"];
    EXPECT_EQ((std::vector<std::wstring>{L"dict", L"list", L"n"}), ChildNames(pObject)) << trees["object"];
    const CLogNode* pDict = Child(pObject, L"dict");
    ASSERT_NE(nullptr, pDict);
    EXPECT_STREQ(L"IDictionary", pDict->m_pEntry->m_value.m_str);
    EXPECT_EQ((std::vector<std::wstring>{L"CompareMode", L"Count", L"Items"}), ChildNames(pDict));
    const CLogNode* pList = Child(pObject, L"list");
    EXPECT_EQ(std::vector<std::wstring>{L"[ 0 ]"}, ChildNames(pList)) << trees["object"];
    EXPECT_EQ(pDict->m_pEntry->m_key, Child(pList, L"[ 0 ]")->m_pEntry->m_key);
}

// An elision or a hole of a JScript array is an empty element in its place:
// every tree is that of the same array with explicit undefined values, as
// ObjectArray (the pairs stay pairs, and a pair of two holes is none) and as
// a member.
TEST_F(ScriptArrayTest, JScriptHolesGiveTheTreeOfExplicitUndefined) {
    struct HoleCase {
        const char* label;
        const char* holes;
        const char* undefineds;
    };
    const HoleCase cases[] = {
        {"elided value", R"(["a", 1, "b", , "c", 3])", R"(["a", 1, "b", undefined, "c", 3])"},
        {"elided name", R"(["a", 1, , 2, "c", 3])", R"(["a", 1, undefined, 2, "c", 3])"},
        // A pair of two holes is no pair at all; two undefined values are one.
        {"leading elisions", R"([, , "b", d])", R"(["b", d])"},
        {"pair of two holes", R"(["a", 1, , , "c", 3])", R"(["a", 1, "c", 3])"},
        {"member with elisions", R"(["list", [1, , , d, , 6]])", R"(["list", [1, undefined, undefined, d, undefined, 6]])"},
        {"hole made by delete", R"((function () { var a = ["a", 1, "b", 2, "c", 3]; delete a[3]; return a; })())",
         R"(["a", 1, "b", undefined, "c", 3])"},
        {"elements set out of order",
         R"((function () { var a = []; a[5] = 3; a[2] = "b"; a[0] = "a"; a[1] = 1; a[4] = "c"; return a; })())",
         R"(["a", 1, "b", undefined, "c", 3])"},
    };
    std::string js = kJsPrelude;
    for (const HoleCase& c : cases) {
        js += std::string("z.Tr(\"holes: ") + c.label + "\", " + c.holes + ");\n";
        js += std::string("z.Tr(\"undefined: ") + c.label + "\", " + c.undefineds + ");\n";
    }
    js += "WScript.Echo(\"end\");\n";
    std::map<std::string, std::string> trees = Run(L"holes.js", js);
    for (const HoleCase& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string& want = trees[std::string("undefined: ") + c.label];
        EXPECT_FALSE(want.empty());
        EXPECT_EQ(want, trees[std::string("holes: ") + c.label]);
    }
    // The pair after the elided value keeps its own name and value.
    EXPECT_EQ("a | LONG | 1, 0x00000001 | 0\nb | (empty) |  | 0\nc | LONG | 3, 0x00000003 | 0\n",
              trees["holes: elided value"]);
    EXPECT_TRUE(boxes.TakeTexts().empty());
}

// A JScript pair list whose length is far beyond the elements it holds shows
// the pairs of those elements, placed by their indexes, and returns as soon
// as a dense one does; as a member the same array shows ArrayRange elements,
// holes empty. VBScript hands arrays over as SAFEARRAYs, which have no holes:
// these cases are JScript's alone.
TEST_F(ScriptArrayTest, JScriptSparsePairListsShowTheElementsTheyHold) {
    CAppSettings::Get().Settings.ArrayRange = 100;
    struct SparseCase {
        const char* label;
        const char* js;
        const char* pairs;   // the tree of the pair list
        const char* first;   // the value of [ 0 ] as a member; null: not asked
    };
    const SparseCase cases[] = {
        {"far apart", R"((function () { var a = ["first", 1]; a[20000] = "far"; a[20001] = 2; return a; })())",
         "first | LONG | 1, 0x00000001 | 0\nfar | LONG | 2, 0x00000002 | 0\n", "first"},
        {"length 4294967295", R"((function () { var a = ["n", 1]; a.length = 4294967295; return a; })())",
         "n | LONG | 1, 0x00000001 | 0\n", "n"},
        // Its one element names a pair that has no value: no pair.
        {"last index only", R"((function () { var a = []; a[4294967294] = 1; return a; })())", "", ""},
        {"object with a length", R"({0: "n0", 1: "v1", length: 1e9, join: function () {}})",
         "n0 | BSTR | v1 | 0\n", nullptr},
        {"holes inside pairs", R"((function () { var a = ["a", 1, "b"]; a[5] = 5; a[20000] = "c"; a[20001] = 3; return a; })())",
         "a | LONG | 1, 0x00000001 | 0\nb | (empty) |  | 0\n(? ) | LONG | 5, 0x00000005 | 0\n"
         "c | LONG | 3, 0x00000003 | 0\n",
         "a"},
    };
    std::string js = kJsPrelude;
    for (const SparseCase& c : cases) {
        js += std::string("z.Tr(\"pairs: ") + c.label + "\", " + c.js + ");\n";
        js += std::string("z.Tr(\"member: ") + c.label + "\", [\"list\", " + c.js + "]);\n";
    }
    js += "WScript.Echo(\"end\");\n";
    std::map<std::string, std::string> trees = Run(L"sparse.js", js);
    for (const SparseCase& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_EQ(1u, trees.count(std::string("pairs: ") + c.label));
        EXPECT_EQ(c.pairs, trees[std::string("pairs: ") + c.label]);
        if (c.first == nullptr) continue;
        const CLogNode* pCall = nullptr;
        for (const CLogNode* p : Lines())
            if (Narrow(Name(p)) == std::string("member: ") + c.label) pCall = p;
        const CLogNode* pList = Child(pCall, L"list");
        ASSERT_NE(nullptr, pList);
        std::vector<std::wstring> names = ChildNames(pList);
        ASSERT_EQ(100u, names.size()) << trees[std::string("member: ") + c.label];   // ArrayRange
        EXPECT_EQ(L"[ 99 ]", names.back());
        EXPECT_EQ(c.first, Narrow(std::wstring(pList->m_pChildren->m_pEntry->m_value)));
        // The shown elements beyond those set are holes, empty.
        EXPECT_STREQ(L"(empty)", Child(pList, L"[ 3 ]")->m_pEntry->m_type.m_str);
        EXPECT_STREQ(L"(empty)", Child(pList, L"[ 99 ]")->m_pEntry->m_type.m_str);
    }
    EXPECT_TRUE(boxes.TakeTexts().empty());
}

// A short JScript pair list is read by index whatever else the array holds:
// six elements with a hole and 100,000 named members give their three pairs
// at once (walking the members would cost two calls into the client for each
// of them: minutes), as the pair list and as a member, which shows its
// elements and not the named members.
TEST_F(ScriptArrayTest, JScriptShortPairListWithNamedMembersIsReadByIndex) {
    CAppSettings::Get().Settings.ArrayRange = 100;
    std::map<std::string, std::string> trees = Run(L"named.js", std::string(kJsPrelude) + R"(
var a = ["k0", "v0", "k1", "v1"];
a[10] = "k5";
a[11] = "v5";
for (var i = 0; i < 100000; i++) a["m" + i] = i;
z.Tr("pairs", a);
z.Tr("member", ["list", a]);
WScript.Echo("end");
)");
    EXPECT_EQ("k0 | BSTR | v0 | 0\nk1 | BSTR | v1 | 0\nk5 | BSTR | v5 | 0\n", trees["pairs"]);
    const CLogNode* pCall = nullptr;
    for (const CLogNode* p : Lines())
        if (Name(p) == L"member") pCall = p;
    const CLogNode* pList = Child(pCall, L"list");
    ASSERT_NE(nullptr, pList) << trees["member"];
    std::vector<std::wstring> want;
    for (int i = 0; i < 12; ++i) want.push_back(L"[ " + std::to_wstring(i) + L" ]");
    EXPECT_EQ(want, ChildNames(pList)) << trees["member"];
    EXPECT_STREQ(L"k5", Child(pList, L"[ 10 ]")->m_pEntry->m_value.m_str);
    EXPECT_STREQ(L"(empty)", Child(pList, L"[ 4 ]")->m_pEntry->m_type.m_str);
    EXPECT_TRUE(boxes.TakeTexts().empty());
}

// An array-like object of a C++ client whose walk fails, or whose lookups
// fail from an element on: every call returns S_OK, and the log shows all
// five pairs, those that could not be read with their errors; an error that
// says the object is gone ends the read instead, shown once after the pair
// read before it.
TEST_F(ScriptArrayTest, ClientArrayWhoseCallsFailLosesNoPair) {
    ClientRun run = RunSelfClient("--script-array-client", L"scriptarray");
    ASSERT_TRUE(run.started);
    SCOPED_TRACE(run.output);
    ASSERT_TRUE(run.ended);
    std::vector<std::string> want = {"create=00000000"};
    for (const ClientArrayCase& k : kClientArrays) want.push_back(std::string(k.label) + "=00000000");
    want.push_back("released=0");
    EXPECT_EQ(want, TextLines(run.output));
    std::vector<const CLogNode*> lines = Lines();
    ASSERT_EQ(sizeof(kClientArrays) / sizeof(kClientArrays[0]), lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        const ClientArrayCase& k = kClientArrays[i];
        SCOPED_TRACE(k.label);
        EXPECT_EQ(k.label, Narrow(Name(lines[i])));
        std::string tree;
        TreeText(lines[i]->m_pChildren, 0, tree);
        if (SUCCEEDED(k.hrFail)) {
            EXPECT_EQ("n0 | LONG | 1, 0x00000001 | 0\nn2 | LONG | 3, 0x00000003 | 0\n(? ) | LONG | 5, 0x00000005 | 0\n"
                      "n6 | LONG | 7, 0x00000007 | 0\nn8 | LONG | 9, 0x00000009 | 0\n",
                      tree);
            continue;
        }
        char error[32];
        snprintf(error, sizeof(error), "0x%08lx, ", static_cast<unsigned long>(k.hrFail));
        std::vector<std::wstring> names = ChildNames(lines[i]);
        if (k.hrFail == RPC_E_DISCONNECTED) {
            // The object is gone: the read ends there, the answer shown once, last.
            ASSERT_EQ((std::vector<std::wstring>{L"n0", L"(? )"}), names) << tree;
            const CLogNode* p = lines[i]->m_pChildren->m_pNext;
            EXPECT_STREQ(L"SCODE", p->m_pEntry->m_type.m_str);
            EXPECT_EQ(error, Narrow(std::wstring(p->m_pEntry->m_value)).substr(0, strlen(error)));
            continue;
        }
        // The first pair, then four pairs of the error.
        ASSERT_EQ(5u, names.size()) << tree;
        EXPECT_EQ(L"n0", names[0]);
        for (const CLogNode* p = lines[i]->m_pChildren->m_pNext; p; p = p->m_pNext) {
            EXPECT_EQ(std::string("(? ") + error, Narrow(Name(p)).substr(0, 3 + strlen(error)));
            EXPECT_STREQ(L"SCODE", p->m_pEntry->m_type.m_str);
            EXPECT_EQ(error, Narrow(std::wstring(p->m_pEntry->m_value)).substr(0, strlen(error)));
        }
    }
    EXPECT_TRUE(boxes.TakeTexts().empty());
}

}  // namespace
