// The texts of the log entries live in CLogStrings, apart from the process
// heap, and a release of the node pools gives all their memory back: a big
// call followed by Release Memory leaves nothing behind, however many came
// before.
#include <gtest/gtest.h>
#include <windows.h>
#include <oleauto.h>
#include <string>
#include <vector>
#include "FailingAlloc.h"
#include "TreeBuilder.h"
#include "server/core/Bstr.h"
#include "server/core/Except.h"
#include "server/core/LogStrings.h"

namespace {

class LogStrings : public PoolTest {};

// Busy blocks of the process heap.
size_t ProcessHeapBlocks()
{
    HANDLE h = GetProcessHeap();
    PROCESS_HEAP_ENTRY e = {};
    size_t n = 0;
    HeapLock(h);
    while (HeapWalk(h, &e))
        if ((e.wFlags & PROCESS_HEAP_ENTRY_BUSY) && !(e.wFlags & PROCESS_HEAP_REGION))
            ++n;
    HeapUnlock(h);
    return n;
}

// n call members as a capture makes them: a name, a type text and a value.
std::vector<CLogNode*> Capture(int n)
{
    std::vector<CLogNode*> v;
    for (int i = 0; i < n; ++i) {
        CLogNode* p = AllocNode();
        p->m_pEntry->m_name.Format(L"pair %d", i);
        p->m_pEntry->m_type = L"LONG";
        p->m_pEntry->m_value.Format(L"%d, 0x%08x", i, i);
        v.push_back(p);
    }
    return v;
}

bool SameBstr(const CBstr& b, const wchar_t* text, UINT nLen)
{
    return SysStringLen(b.m_str) == nLen && memcmp(b.m_str, text, nLen * sizeof(WCHAR)) == 0 && b.m_str[nLen] == 0;
}

} // namespace

TEST_F(LogStrings, EntryTextsStayOutOfTheProcessHeapAndAReleaseGivesAllBack)
{
    const size_t nHeapBefore = ProcessHeapBlocks();
    std::vector<CLogNode*> v = Capture(20000);
    EXPECT_LT(ProcessHeapBlocks(), nHeapBefore + 1000) << "the entries' texts went to the process heap";
    for (CLogNode* p : { v.front(), v[10000], v.back() }) {
        EXPECT_TRUE(CLogStrings::Owns(p->m_pEntry->m_name.m_str));
        EXPECT_TRUE(CLogStrings::Owns(p->m_pEntry->m_type.m_str));
        EXPECT_TRUE(CLogStrings::Owns(p->m_pEntry->m_value.m_str));
    }
    EXPECT_STREQ(L"pair 19999", v.back()->m_pEntry->m_name);
    EXPECT_EQ(10u, SysStringLen(v.back()->m_pEntry->m_name.m_str));
    EXPECT_GT(CLogStrings::State().nChunks, 0u);

    ReleaseNodePools();
    EXPECT_EQ(0u, CLogStrings::State().nChunks);
    EXPECT_EQ(0u, CLogStrings::State().nBytes);
    EXPECT_FALSE(CLogStrings::Owns(v.front()->m_pEntry));   // nothing here is an entry's text any more
}

// Capture, recycle part of it (the texts take other sizes), release: every
// cycle holds the same memory at its height and none after it.
TEST_F(LogStrings, RepeatedCaptureAndReleaseDoesNotGrow)
{
    std::vector<size_t> heights;
    for (int cycle = 0; cycle < 4; ++cycle) {
        std::vector<CLogNode*> v = Capture(30000);
        for (size_t i = 0; i + 1 < v.size(); i += 2) {
            v[i]->m_pNext = nullptr;
            FreeNodeTree(v[i]);
        }
        for (int i = 0; i < 15000; ++i)
            AllocNode()->m_pEntry->m_value = L"a somewhat longer value text than the ones before it";
        heights.push_back(CLogStrings::State().nBytes);
        ReleaseNodePools();
        EXPECT_EQ(0u, CLogStrings::State().nBytes);
    }
    for (size_t h : heights)
        EXPECT_EQ(heights.front(), h);
}

// Every operation of a holder keeps an entry's text in CLogStrings and keeps
// it a BSTR to its readers: stored length, NUL, the text itself.
TEST_F(LogStrings, HolderOperationsKeepTheTextInPlaceAndBstrShaped)
{
    CLogEntry* e = AllocNode()->m_pEntry;
    CBstr& s = e->m_value;
    const std::wstring big(40000, L'x');
    struct {
        const char* what;
        void (*op)(CBstr&, const std::wstring&);
        std::wstring expected;
    } const kOps[] = {
        { "assign", [](CBstr& b, const std::wstring&) { b = L"abc"; }, L"abc" },
        { "format", [](CBstr& b, const std::wstring&) { b.Format(L"%d-%s", 42, L"z"); }, L"42-z" },
        { "append", [](CBstr& b, const std::wstring&) { b = L"ab"; b.Append(L"cd"); }, L"abcd" },
        { "trim", [](CBstr& b, const std::wstring&) { b = L"  t  "; b.Trim(); }, L"t" },
        { "int", [](CBstr& b, const std::wstring&) { b.SetInt(-17); }, L"-17" },
        { "own tail", [](CBstr& b, const std::wstring&) { b = L"0123456789"; b = b.m_str + 4; }, L"456789" },
        { "big", [](CBstr& b, const std::wstring& x) { b = x.c_str(); }, big },
        { "big format", [](CBstr& b, const std::wstring& x) { b.Format(L"%s!", x.c_str()); }, big + L"!" },
        { "copy", [](CBstr& b, const std::wstring&) { CBstr src(L"copied"); b = src; }, L"copied" },
        { "move", [](CBstr& b, const std::wstring&) { CBstr src(L"moved"); b = std::move(src); }, L"moved" },
        { "attach", [](CBstr& b, const std::wstring&) { b.Attach(SysAllocStringLen(L"a\0b", 3)); },
          std::wstring(L"a\0b", 3) },
        { "empty", [](CBstr& b, const std::wstring&) { b = L"gone"; b.Empty(); }, L"" },
    };
    for (const auto& k : kOps) {
        SCOPED_TRACE(k.what);
        k.op(s, big);
        EXPECT_TRUE(CLogStrings::Owns(s.m_str));
        EXPECT_TRUE(SameBstr(s, k.expected.c_str(), (UINT)k.expected.size()));
    }
    // Emptying keeps the block: a recycled entry reuses its storage.
    s = L"storage";
    const BSTR before = s.m_str;
    e->Reset();
    EXPECT_EQ(before, s.m_str);
    EXPECT_TRUE(SameBstr(s, L"", 0));
}

// A text never leaves CLogStrings for a holder that may outlive the pools.
TEST_F(LogStrings, CopiesAndMovesOutOfAnEntryAreOrdinaryBstrs)
{
    CLogEntry* e = AllocNode()->m_pEntry;
    e->m_name = L"kept";
    CBstr copy(e->m_name);
    CBstr moved;
    moved = std::move(e->m_name);
    ReleaseNodePools();
    for (CBstr* b : { &copy, &moved }) {
        EXPECT_FALSE(CLogStrings::Owns(b->m_str));
        EXPECT_STREQ(L"kept", b->m_str);
    }
}

TEST_F(LogStrings, WithoutMemoryAnEntryTextStaysAsItWas)
{
    CLogEntry* e = AllocNode()->m_pEntry;
    e->m_name = L"before";
    {
        CFailingBstrAlloc fail(0);
        try {
            e->m_name = L"a text that needs a bigger block";
            ADD_FAILURE() << "no failure";
        } catch (const CExcept& x) {
            EXPECT_EQ(11u, x.m_nCode);
        }
        EXPECT_THROW(CBstr(CBstr::LOG_STRINGS), CExcept);
    }
    EXPECT_STREQ(L"before", e->m_name);
    EXPECT_EQ(6u, SysStringLen(e->m_name.m_str));
}
