/*
 * Times the argument capture in the benchmark's own process and builds the pair-list arguments it
 * is timed on. CaptureArguments times BuildArgumentTree on a new CObjTable, and EndCapture must
 * then be called on its result to delete that table and, if asked, free the tree. CaptureSeconds
 * pairs the two calls, and MedianCaptureSeconds repeats that pair. PairList fills a
 * one-dimensional SAFEARRAY of VARIANTs with name/value pairs, and MakeWidePairs and
 * MakePairsOfArrays supply the values.
 */
#include "bench/support/Capture.h"

#include <cwchar>

#include "bench/support/Timing.h"
#include "server/capture/ObjTable.h"
#include "server/core/LogNode.h"

CCapture CaptureArguments(const VARIANT& objectArray, int nLevels, int nItems) {
    CCapture c;
    c.pTable = new CObjTable;
    const double t0 = Now();
    c.pTree = c.pTable->BuildArgumentTree(&objectArray, nLevels, nItems);
    // Only BuildArgumentTree falls inside the timed span; creating the table happens before t0 is
    // taken.
    c.dSeconds = Now() - t0;
    return c;
}

void EndCapture(CCapture& c, bool bFreeTree) {
    delete c.pTable;
    c.pTable = nullptr;
    // pTree is set to null either way, so a caller that passes false and keeps the nodes must copy
    // pTree before this call.
    if (bFreeTree && c.pTree) FreeNodeTree(c.pTree);
    c.pTree = nullptr;
}

double CaptureSeconds(const VARIANT& objectArray, int nLevels, int nItems) {
    CCapture c = CaptureArguments(objectArray, nLevels, nItems);
    EndCapture(c, true);
    return c.dSeconds;
}

double MedianCaptureSeconds(const VARIANT& objectArray, int nLevels, int nItems, int n) {
    std::vector<double> t;
    // The first three captures (i = -3..-1) warm up and are dropped. For n = 5 that is 8 captures,
    // of which 5 are kept; for n <= 0 none are kept and Median returns 0.
    for (int i = -3; i < n; ++i) {
        const double d = CaptureSeconds(objectArray, nLevels, nItems);
        if (i >= 0) t.push_back(d);
    }
    return Median(t);
}

namespace {

// A VT_ARRAY | VT_VARIANT of 2n elements: the names "<prefix><i>", each
// followed by the value that setValue(i, element) puts in.
template <class F>
VARIANT PairList(size_t n, const wchar_t* prefix, F&& setValue) {
    // Two elements per pair with lower bound 0. For n = 3 this makes 6 elements: names at 0, 2 and
    // 4, values at 1, 3 and 5.
    SAFEARRAYBOUND b = {static_cast<ULONG>(2 * n), 0};
    SAFEARRAY* psa = SafeArrayCreate(VT_VARIANT, 1, &b);
    VARIANT* e = static_cast<VARIANT*>(psa->pvData);
    wchar_t buf[32];
    for (size_t i = 0; i < n; ++i) {
        // With prefix "m" and i = 12 the name is "m12".
        swprintf(buf, 32, L"%ls%zu", prefix, i);
        e[2 * i].vt = VT_BSTR;
        e[2 * i].bstrVal = SysAllocString(buf);
        setValue(i, e[2 * i + 1]);
    }
    VARIANT arg;
    VariantInit(&arg);
    arg.vt = VT_ARRAY | VT_VARIANT;
    arg.parray = psa;
    return arg;
}

}  // namespace

VARIANT MakeWidePairs(size_t n) {
    return PairList(n, L"m", [](size_t i, VARIANT& v) {
        // Values alternate by index: pair 0 gets the LONG 0, pair 1 a string, pair 2 the LONG 2,
        // and so on.
        if (i & 1) {
            v.vt = VT_BSTR;
            v.bstrVal = SysAllocString(L"a string value");
        } else {
            v.vt = VT_I4;
            v.lVal = static_cast<LONG>(i);
        }
    });
}

VARIANT MakePairsOfArrays(size_t n, size_t m) {
    return PairList(n, L"a", [m](size_t, VARIANT& v) {
        // Each pair gets its own m-element VT_I4 array holding 0..m-1, so n pairs allocate n
        // arrays.
        SAFEARRAYBOUND bi = {static_cast<ULONG>(m), 0};
        SAFEARRAY* pItems = SafeArrayCreate(VT_I4, 1, &bi);
        LONG* items = static_cast<LONG*>(pItems->pvData);
        for (size_t k = 0; k < m; ++k) items[k] = static_cast<LONG>(k);
        v.vt = VT_ARRAY | VT_I4;
        v.parray = pItems;
    });
}
