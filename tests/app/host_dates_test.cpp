// Dates that name no day (infinite, NaN), handed over by a C++ client in
// another process (this executable started with --date-client), by value
// and by reference: the member shows no text, and a search on a date finds
// it with "!=" alone; a real date beside them shows and compares as ever.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Zavetra_h.h"

#include "ScriptHost.h"
#include "common/Variants.h"
#include "mainframe_fakes.h"
#include "search/SearchCondition.h"
#include "server/core/LogNode.h"

namespace {

struct DateCall {
    const char* label;
    DATE date;
    bool byReference;
    bool namesDay;   // a day 2020/01/05 as the log shows it
};

const DateCall kCalls[] = {
    {"day", 43835.0, false, true},
    {"infinite", std::numeric_limits<double>::infinity(), false, false},
    {"minus infinite", -std::numeric_limits<double>::infinity(), false, false},
    {"NaN", std::numeric_limits<double>::quiet_NaN(), false, false},
    {"NaN by reference", std::numeric_limits<double>::quiet_NaN(), true, false},
    {"day by reference", 43835.0, true, true},
};

std::wstring Wide(const char* psz) { return std::wstring(psz, psz + strlen(psz)); }

}  // namespace

// The client process.
int RunDateClient() {
    IConnect* c = nullptr;
    HRESULT hr = S_OK;
    if (!ConnectAsClient(IID_IConnect, reinterpret_cast<void**>(&c), &hr)) return 2;
    if (SUCCEEDED(hr)) {
        for (const DateCall& call : kCalls) {
            DATE held = call.date;
            SAFEARRAY* pairs = ::SafeArrayCreateVector(VT_VARIANT, 0, 2);
            VARIANT* e = static_cast<VARIANT*>(pairs->pvData);
            e[0] = VStr(L"d");
            if (call.byReference) {
                e[1].vt = VT_DATE | VT_BYREF;
                e[1].pdate = &held;
            } else {
                e[1].vt = VT_DATE;
                e[1].date = held;
            }
            VARIANT arg = VArray(pairs);
            BSTR label = ::SysAllocString(Wide(call.label).c_str());
            printf("%s=%08lX\n", call.label, static_cast<unsigned long>(c->Tr(label, arg)));
            ::SysFreeString(label);
            ::VariantClear(&arg);
        }
        printf("released=%lu\n", static_cast<unsigned long>(c->Release()));
    }
    fflush(stdout);
    ::CoUninitialize();
    return 0;
}

namespace {

class DateHostTest : public ScriptHostTest {};

TEST_F(DateHostTest, DatesThatNameNoDayShowNoTextAndMatchOnlyNotEqual) {
    ClientRun run = RunSelfClient("--date-client", L"dates");
    ASSERT_TRUE(run.started);
    SCOPED_TRACE(run.output);
    ASSERT_TRUE(run.ended);
    std::vector<std::string> want = {"create=00000000"};
    for (const DateCall& call : kCalls) want.push_back(std::string(call.label) + "=00000000");
    want.push_back("released=0");
    EXPECT_EQ(want, TextLines(run.output));
    EXPECT_TRUE(host->IsOpen());

    // The day as the log shows it in this locale.
    VARIANT day, text;
    ::VariantInit(&day);
    ::VariantInit(&text);
    day.vt = VT_DATE;
    day.date = 43835.0;
    ASSERT_TRUE(SUCCEEDED(::VariantChangeType(&text, &day, 0, VT_BSTR)));
    const std::wstring dayText = text.bstrVal;
    ::VariantClear(&text);

    const CLogNode* p = host->Doc()->GetHead();
    for (const DateCall& call : kCalls) {
        SCOPED_TRACE(call.label);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(Wide(call.label), std::wstring(p->m_pEntry->m_name));
        const CLogNode* d = p->m_pChildren;
        ASSERT_NE(nullptr, d);
        EXPECT_STREQ(call.byReference ? L"DATE*" : L"DATE", d->m_pEntry->m_type.m_str);
        EXPECT_EQ(call.namesDay ? dayText : L"", std::wstring(d->m_pEntry->m_value));
        // A day that names no day compares with nothing, not even day 0
        // (what the platform makes of NaN); the real day as ever.
        const std::vector<const wchar_t*> typedTexts =
            call.namesDay ? std::vector<const wchar_t*>{L"2020/1/5", L"2000/1/1"}
                          : std::vector<const wchar_t*>{L"1899/12/30", L"0:00", L"2020/1/5", L"2000/1/1"};
        for (const wchar_t* typed : typedTexts) {
            const bool same = wcscmp(typed, L"2020/1/5") == 0;   // else the member is later
            for (int op = SOP_EQUAL; op <= SOP_GREATER_EQUAL; ++op) {
                CSearchCondition cond;
                cond.SetComparison1(typed, op, FALSE);
                cond.m_value1.Parse(typed);
                bool expected = op == SOP_NOT_EQUAL;
                if (call.namesDay)
                    expected = same ? (op == SOP_EQUAL || op == SOP_LESS_EQUAL || op == SOP_GREATER_EQUAL)
                                    : (op == SOP_NOT_EQUAL || op == SOP_GREATER || op == SOP_GREATER_EQUAL);
                EXPECT_EQ(expected, cond.Match(d)) << testing::PrintToString(std::wstring(typed)) << " op " << op;
            }
        }
        p = p->m_pNext;
    }
    EXPECT_EQ(nullptr, p);
}

}  // namespace
