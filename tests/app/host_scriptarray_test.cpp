// Pairs handed over as a JScript array against the same pairs as VBScript's
// Array(...): real cscript clients, the real main frame and document in this
// process. A JScript array reaches the server as one script object; its
// elements must come out in index order whatever they hold, as those of the
// VBScript array do, so every case must give the same tree from both
// languages.
#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "ScriptHost.h"
#include "mainframe_fakes.h"
#include "server/core/Globals.h"
#include "server/core/LogNode.h"
#include "server/settings/AppSettings.h"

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

}  // namespace
