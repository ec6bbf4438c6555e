/*
 * Tests the search conditions and the set that holds them. The tests build member nodes with a
 * given type and value text, or date members made the way the capture makes them, through the
 * shared helpers. Prepare stores each comparison and parses its value the same way for every
 * table-driven case, so Match sees what a copied set would hold. The ConditionSet fixture builds a
 * small log of call lines with members. Those nodes key the conditions whose colours, validation,
 * copying into a skeleton, pool return and found-node marking are checked. The second half of the
 * file depends on calls being made in order: conditions are added to a dialog set, copied with
 * CopyFrom, and only then matched or cleared.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include <functional>
#include <vector>
#include "SearchTestUtil.h"

namespace {

// Adds nothing of its own: all setup comes from PoolTest, so nodes made by Member come from the
// same pools as in the other tests.
class SearchCondition : public PoolTest {};

// A condition of a copied set: texts stored and parsed as CopyFrom does.
void Prepare(CSearchCondition& c, const wchar_t* t1, int op1, BOOL case1, const wchar_t* t2 = L"", int op2 = 0,
           BOOL case2 = FALSE, bool bAnd = true)
{
    // The IsValid test below shows what this stores in m_flags: the operator is masked to its low
    // 4 bits, and the case flag is set or cleared.
    c.SetComparison1(t1, op1, case1);
    c.SetComparison2(t2, op2, case2);
    // The join is set or cleared explicitly in both directions, so the result never depends on
    // what the flag word held before.
    if (bAnd)
        c.m_flags |= SCF_AND;
    else
        c.m_flags &= ~SCF_AND;
    // Operators numbered SOP_BEGINS and above are text searches and keep the typed text as a
    // string ("123" shows as S:123). Lower operators parse it into a typed value ("5" shows as
    // I:5). The blank second comparison, with operator 0, is parsed too.
    if (op1 >= SOP_BEGINS) c.m_value1.SetString(t1); else c.m_value1.Parse(t1);
    if (op2 >= SOP_BEGINS) c.m_value2.SetString(t2); else c.m_value2.Parse(t2);
}

TEST_F(SearchCondition, TypeCategories)
{
    // Pointer types take the category of what they point to (LONG*, DATE*, VARIANT_BOOL*).
    // VARIANT*, IDispatch* and SAFEARRAY* stay other. CURRENCY counts as floating, while HRESULT
    // and SCODE count as other, not integer.
    const struct { const wchar_t* type; int cat; } cases[] = {
        { L"BSTR", STC_OTHER }, { L"BYTE", STC_INTEGER }, { L"CHAR", STC_INTEGER }, { L"CURRENCY", STC_FLOATING },
        { L"DATE", STC_DATE }, { L"DECIMAL", STC_DECIMAL }, { L"DOUBLE", STC_FLOATING }, { L"FLOAT", STC_FLOATING },
        { L"INT", STC_INTEGER }, { L"IDispatch*", STC_OTHER }, { L"IUnknown*", STC_OTHER },
        { L"LONG", STC_INTEGER }, { L"LONGLONG", STC_INTEGER }, { L"UINT", STC_INTEGER }, { L"ULONG", STC_INTEGER },
        { L"ULONGLONG", STC_INTEGER }, { L"USHORT", STC_INTEGER }, { L"SHORT", STC_INTEGER }, { L"SCODE", STC_OTHER },
        { L"SAFEARRAY*", STC_OTHER }, { L"VARIANT_BOOL", STC_BOOLEAN }, { L"VARIANT", STC_OTHER },
        { L"VARIANT*", STC_OTHER }, { L"", STC_OTHER }, { L"(empty)", STC_OTHER }, { L"null", STC_OTHER },
        { L"HRESULT", STC_OTHER }, { L"LONG*", STC_INTEGER }, { L"DATE*", STC_DATE }, { L"VARIANT_BOOL*", STC_BOOLEAN },
    };
    for (const auto& c : cases) {
        // Only the type text matters to the category, so the value stays empty.
        CLogNode* n = Member(L"m", c.type, L"");
        EXPECT_EQ(GetTypeCategory(n), c.cat) << testing::PrintToString(std::wstring(c.type));
    }
    // A default-constructed node, given no type text at all, must also come out as other.
    CLogNode bare;
    EXPECT_EQ(GetTypeCategory(&bare), STC_OTHER);
}

// One row: the member's type and value text, the operator, the comparison text, the case flag and
// the expected Match result.
struct OperatorCase {
    const wchar_t* type;
    const wchar_t* value;     // the member's value text
    int op;
    const wchar_t* text;      // the comparison text
    BOOL bCase;
    bool expected;
};

// One comparison of each operator on each category.
TEST_F(SearchCondition, OperatorsOnCategories)
{
    // Integer members show as "decimal, 0xhex". A hexadecimal comparison is matched against the
    // hex part as an unsigned value, so -1 (0xffffffff) is greater than 0x7fffffff. The text
    // "1.24e2" reads as 124, so 123 >= 124 fails. Text operators compare the whole value text
    // whatever the type.
    static const OperatorCase cases[] = {
        { L"LONG", L"123, 0x0000007b", SOP_EQUAL, L"123", FALSE, true },
        { L"LONG", L"123, 0x0000007b", SOP_NOT_EQUAL, L"123", FALSE, false },
        { L"LONG", L"123, 0x0000007b", SOP_LESS, L"124", FALSE, true },
        { L"LONG", L"123, 0x0000007b", SOP_GREATER, L"124", FALSE, false },
        { L"LONG", L"123, 0x0000007b", SOP_LESS_EQUAL, L"123", FALSE, true },
        { L"LONG", L"123, 0x0000007b", SOP_GREATER_EQUAL, L"1.24e2", FALSE, false },
        { L"LONG", L"123, 0x0000007b", SOP_EQUAL, L"0x7b", FALSE, true },     // the hexadecimal part
        { L"LONG", L"-1, 0xffffffff", SOP_GREATER, L"0x7fffffff", FALSE, true },
        { L"LONG", L"-1, 0xffffffff", SOP_LESS, L"0", FALSE, true },
        { L"LONG", L"0, 0x00000000", SOP_LESS, L"0x1f", FALSE, true },       // a zero member
        { L"LONG", L"0, 0x00000000", SOP_EQUAL, L"0x0", FALSE, true },
        { L"SHORT", L"-3, 0xfffd", SOP_LESS, L"-2", FALSE, true },
        { L"BYTE", L"7, 0x07", SOP_EQUAL, L"7.0", FALSE, true },
        { L"ULONGLONG", L"18446744073709551615, 0xffffffffffffffff", SOP_GREATER, L"1.8e19", FALSE, true },
        { L"INT", L"-5, 0xfffffffb", SOP_LESS, L"-4", FALSE, true },
        { L"UINT", L"7, 0x00000007", SOP_EQUAL, L"0x7", FALSE, true },
        { L"LONG*", L"", SOP_EQUAL, L"5", FALSE, false },                    // a null reference:
        { L"LONG*", L"", SOP_NOT_EQUAL, L"5", FALSE, true },                 // not comparable
        { L"ULONG*", L"", SOP_NOT_EQUAL, L"0x5", FALSE, true },
        { L"DOUBLE", L"1.5E-05", SOP_EQUAL, L"0.000015", FALSE, true },
        { L"DOUBLE", L"1.5E-05", SOP_LESS, L"1e-4", FALSE, true },
        { L"DOUBLE", L"", SOP_NOT_EQUAL, L"1", FALSE, true },
        { L"DECIMAL", L"12.50", SOP_EQUAL, L"12.5", FALSE, true },
        { L"CURRENCY", L"3.25", SOP_GREATER, L"3.2", FALSE, true },
        { L"DOUBLE", L"2.5", SOP_EQUAL, L"0x2", FALSE, false },              // hexadecimal wants an integer
        { L"DOUBLE", L"2.5", SOP_NOT_EQUAL, L"0x2", FALSE, true },
        { L"BSTR", L"abc", SOP_NOT_EQUAL, L"5", FALSE, true },               // cannot be compared
        { L"BSTR", L"5", SOP_EQUAL, L"5", FALSE, false },
        { L"BSTR", L"abc", SOP_LESS, L"5", FALSE, false },
        { L"BSTR", L"abc", SOP_GREATER, L"5", FALSE, false },
        { L"BSTR", L"ABC", SOP_EQUAL, L"abc", FALSE, true },
        { L"BSTR", L"ABC", SOP_EQUAL, L"abc", TRUE, false },
        { L"BSTR", L"abc", SOP_LESS, L"ABD", FALSE, true },
        { L"BSTR", L"abc", SOP_LESS, L"ABD", TRUE, false },                 // 'a' is above 'A'
        { L"BSTR", L"abc", SOP_GREATER_EQUAL, L"ab", FALSE, true },
        { L"BSTR", L"abc", SOP_LESS_EQUAL, L"ab", FALSE, false },
        { L"BSTR", L"ab", SOP_BEGINS, L"abc", FALSE, false },
        { L"BSTR", L"abcdef", SOP_BEGINS, L"ABC", FALSE, true },
        { L"BSTR", L"abcdef", SOP_BEGINS, L"ABC", TRUE, false },
        { L"BSTR", L"abcdef", SOP_ENDS, L"DEF", FALSE, true },
        { L"BSTR", L"abcdef", SOP_ENDS, L"abc", FALSE, false },
        { L"BSTR", L"xabcx", SOP_CONTAINS, L"ABC", FALSE, true },
        { L"BSTR", L"xabcx", SOP_CONTAINS, L"ABC", TRUE, false },
        { L"LONG", L"1234, 0x000004d2", SOP_BEGINS, L"12", FALSE, true },      // texts, whatever the type
        { L"BSTR", L"12", SOP_EQUAL, L"\"12\"", FALSE, true },
        { L"BSTR", L"1/5/2020", SOP_EQUAL, L"2020/1/5", FALSE, false },
        { L"BSTR", L"1/5/2020", SOP_NOT_EQUAL, L"2020/1/5", FALSE, true },
        { L"VARIANT_BOOL", L"True", SOP_EQUAL, L"true", FALSE, true },
        { L"VARIANT_BOOL", L"True", SOP_GREATER, L"FALSE", FALSE, true },
        { L"VARIANT_BOOL", L"False", SOP_GREATER_EQUAL, L"true", FALSE, false },
        { L"BSTR", L"True", SOP_EQUAL, L"true", FALSE, false },
        { L"LONG", L"5, 0x00000005", SOP_NOT_EQUAL, L"true", FALSE, true },
    };
    // Printed with each failure so the failing entry can be found in the table.
    int row = 0;
    for (const OperatorCase& c : cases) {
        // A fresh condition per row keeps flags and parsed values from leaking between cases.
        CSearchCondition cond;
        Prepare(cond, c.text, c.op, c.bCase);
        CLogNode* m = Member(L"m", c.type, c.value);
        EXPECT_EQ(cond.Match(m), c.expected)
            << "row " << row << ": " << testing::PrintToString(std::wstring(c.type)) << " "
            << testing::PrintToString(std::wstring(c.value)) << " op " << c.op << " "
            << testing::PrintToString(std::wstring(c.text));
        ++row;
    }
}

// A member whose text shows no value of the comparison's kind cannot be
// compared with it: "!=" holds and every other operator fails.
TEST_F(SearchCondition, UncomparableMembersMatchOnlyNotEqual)
{
    // Doubles as the capture writes them.
    auto shown = [](double d) {
        VARIANT v, s;
        VariantInit(&v);
        VariantInit(&s);
        v.vt = VT_R8;
        v.dblVal = d;
        // The text the default locale gives. "?" marks a failed conversion so it cannot pass as a
        // real value.
        std::wstring t = SUCCEEDED(VariantChangeType(&s, &v, 0, VT_BSTR)) ? s.bstrVal : L"?";
        VariantClear(&s);
        return t;
    };
    const double zero = 0.0;
    // Dividing by a variable zero yields infinity and NaN at run time. Their shown texts are what
    // a double member would carry.
    const std::wstring inf = shown(1.0 / zero), nan = shown(zero / zero);
    // In each row the member's text holds no value of the kind the comparison text parses to: a
    // null reference, a bool against an integer, infinity or NaN, a date text with no stored date,
    // or a string type.
    const struct { const wchar_t* type; std::wstring value; const wchar_t* text; } cases[] = {
        { L"LONG*", L"", L"5" },
        { L"ULONG*", L"", L"0x5" },
        { L"LONG", L"5, 0x00000005", L"true" },
        { L"DOUBLE", inf, L"5" },
        { L"DOUBLE", nan, L"5" },
        { L"DOUBLE", L"", L"1.5e3" },
        { L"DATE*", L"", L"2020/1/5" },   // a null reference keeps no date
        { L"DATE", L"1/5/2020", L"2020/1/5" },   // nor does a text alone
        { L"VARIANT_BOOL*", L"(NULL)", L"true" },
        { L"BSTR", L"5", L"5" },
        { L"BSTR", L"True", L"true" },
    };
    for (const auto& c : cases) {
        // This walks every comparison operator from SOP_EQUAL to SOP_GREATER_EQUAL, which assumes
        // they are numbered contiguously. Only SOP_NOT_EQUAL may match.
        for (int op = SOP_EQUAL; op <= SOP_GREATER_EQUAL; ++op) {
            CSearchCondition cond;
            Prepare(cond, c.text, op, FALSE);
            EXPECT_EQ(cond.Match(Member(L"m", c.type, c.value.c_str())), op == SOP_NOT_EQUAL)
                << testing::PrintToString(std::wstring(c.type)) << " " << testing::PrintToString(c.value) << " op "
                << op << " " << testing::PrintToString(std::wstring(c.text));
        }
    }

    // Date members as the capture makes them from DATEs that name no day:
    // beyond the range, infinite, NaN (which the platform reads as day 0).
    for (DATE d : { 1e10, 1.0 / zero, -1.0 / zero, zero / zero }) {
        // These texts include day 0, midnight alone and an ordinary day, so no date the member
        // might be mistaken for can match.
        for (const wchar_t* text : { L"1899/12/30", L"0:00", L"2020/1/5", L"12/30/1899 12:00:00 AM" }) {
            for (int op = SOP_EQUAL; op <= SOP_GREATER_EQUAL; ++op) {
                CSearchCondition cond;
                Prepare(cond, text, op, FALSE);
                // Checks that the typed text really parsed as a date, so a failure is owed to the
                // member side.
                ASSERT_EQ(cond.m_value1.Kind(), SVK_DATE) << testing::PrintToString(std::wstring(text));
                EXPECT_EQ(cond.Match(DateMember(d)), op == SOP_NOT_EQUAL)
                    << d << " op " << op << " " << testing::PrintToString(std::wstring(text));
            }
        }
    }
}

// A date typed as the log shows it, in the user's own short date format, is
// the member's day: day first here, where the locale's default is month first.
TEST_F(SearchCondition, TypedDateInTheUsersShortDateFormat)
{
    // The short date is day first for as long as this object lives. IsSet confirms that the
    // setting took hold before anything depends on it.
    UserLocale format({ { LOCALE_SSHORTDATE, L"dd/MM/yyyy" } });
    ASSERT_TRUE(format.IsSet());
    // DATE counts days from 1899/12/30, so 43835 days later is 2020/01/05.
    CLogNode* member = DateMember(43835.0);   // 2020/01/05
    // The member's text follows the user format, which proves the locale reached the capture path.
    ASSERT_STREQ(member->m_pEntry->m_value, L"05/01/2020");
    // Day first, "03/01/2020" is 3 January, before 5 January, so GREATER holds and LESS and
    // LESS_EQUAL fail. "01/05/2020" is 1 May and not equal. A year-first text is read as such
    // under any format.
    const struct { int op; const wchar_t* text; bool expected; } cases[] = {
        { SOP_EQUAL, L"05/01/2020", true },
        { SOP_NOT_EQUAL, L"05/01/2020", false },
        { SOP_GREATER, L"03/01/2020", true },      // 3 January, not 1 March
        { SOP_LESS, L"03/01/2020", false },
        { SOP_LESS_EQUAL, L"03/01/2020", false },
        { SOP_LESS, L"10/01/2020", true },
        { SOP_EQUAL, L"01/05/2020", false },       // 1 May
        { SOP_EQUAL, L"2020/1/5", true },          // year first still reads as such
    };
    for (const auto& c : cases) {
        CSearchCondition cond;
        Prepare(cond, c.text, c.op, FALSE);
        ASSERT_EQ(cond.m_value1.Kind(), SVK_DATE) << testing::PrintToString(std::wstring(c.text));
        EXPECT_EQ(cond.Match(member), c.expected)
            << "op " << c.op << " " << testing::PrintToString(std::wstring(c.text));
    }
}

// A member is compared as the date and time it holds, whatever the user's
// formats make of its text: two-digit years (1926 shows as 26, as 2026
// would), AM/PM designators before the time and the Korean day that the
// platform cannot read back. The log keeps showing the text the formats
// give; the typed texts are read as they always were.
TEST_F(SearchCondition, MemberDatesInTheUsersFormats)
{
    // Each entry holds a name for the trace, then a short date format, a time format, and the AM
    // and PM designators.
    const struct {
        const char* name;
        const wchar_t *shortDate, *time, *am, *pm;
    } formats[] = {
        { "M/d/yy", L"M/d/yy", L"h:mm:ss tt", L"AM", L"PM" },
        { "dd-MMM-yy", L"dd-MMM-yy", L"h:mm:ss tt", L"AM", L"PM" },
        { "AM/PM first", L"M/d/yyyy", L"tt h:mm:ss", L"AM", L"PM" },
        { "ko-KR", L"yyyy. M. d.", L"tt h:mm:ss", L"\uc624\uc804", L"\uc624\ud6c4" },
        { "zh-TW", L"yyyy/M/d", L"tth:mm:ss", L"\u4e0a\u5348", L"\u4e0b\u5348" },
        { "zh-HK", L"d/M/yyyy", L"tth:mm:ss", L"\u4e0a\u5348", L"\u4e0b\u5348" },
        { "de-DE", L"dd.MM.yyyy", L"HH:mm:ss", L"AM", L"PM" },
        { "es-ES", L"dd/MM/yyyy", L"H:mm:ss", L"AM", L"PM" },
        { "nl-NL", L"d-M-yyyy", L"H:mm:ss", L"AM", L"PM" },
        { "tr-TR", L"d.MM.yyyy", L"HH:mm:ss", L"\u00d6\u00d6", L"\u00d6S" },
        { "ja-JP", L"yyyy/MM/dd", L"H:mm:ss", L"\u5348\u524d", L"\u5348\u5f8c" },
    };
    // MakeDate(1899, 12, 29) is -1.0, a day before day 0. 1926 and 2050 sit on either side of
    // where a two-digit year would be folded.
    const DATE y1926 = MakeDate(1926, 1, 5), y2050 = MakeDate(2050, 6, 30), y1899 = MakeDate(1899, 12, 29);
    const DATE noon = MakeDate(2020, 1, 5, 12), afternoon = MakeDate(2020, 1, 5, 15, 30);
    // On 1899/12/30, day 0, a DATE holds only a time, for example 9:05 as about 0.378 of a day.
    // Such members match typed times with no date.
    const DATE morningAlone = MakeDate(1899, 12, 30, 9, 5), eveningAlone = MakeDate(1899, 12, 30, 21, 5);
    const struct {
        DATE member;
        int op;
        const wchar_t* text;
        bool expected;
    } cases[] = {
        { y1926, SOP_EQUAL, L"1926/1/5", true },
        { y1926, SOP_NOT_EQUAL, L"1926/1/5", false },
        { y1926, SOP_EQUAL, L"2026/1/5", false },
        { y1926, SOP_NOT_EQUAL, L"2026/1/5", true },
        { y1926, SOP_LESS, L"2000/1/1", true },
        { y1926, SOP_GREATER, L"2000/1/1", false },
        { y2050, SOP_EQUAL, L"2050/6/30", true },
        { y2050, SOP_GREATER, L"2000/1/1", true },
        { y2050, SOP_LESS, L"2000/1/1", false },
        { y1899, SOP_EQUAL, L"1899/12/29", true },
        { y1899, SOP_LESS, L"1900/1/1", true },
        { y1899, SOP_GREATER_EQUAL, L"1999/12/29", false },
        { noon, SOP_EQUAL, L"2020/1/5 12:00", true },
        { noon, SOP_NOT_EQUAL, L"2020/1/5 12:00", false },
        { noon, SOP_GREATER, L"2020/1/5", true },
        { noon, SOP_LESS, L"2020/1/5 12:00:01", true },
        { afternoon, SOP_EQUAL, L"2020/1/5 15:30", true },
        { afternoon, SOP_LESS, L"2020/1/5 16:00", true },
        { afternoon, SOP_GREATER, L"2020/1/5 16:00", false },
        { morningAlone, SOP_EQUAL, L"9:05", true },
        { morningAlone, SOP_NOT_EQUAL, L"9:05", false },
        { morningAlone, SOP_LESS, L"10:00", true },
        { morningAlone, SOP_GREATER, L"9:00", true },
        { eveningAlone, SOP_EQUAL, L"21:05", true },
        { eveningAlone, SOP_LESS_EQUAL, L"21:00", false },
    };
    // SCOPED_TRACE tags every failure with the format's name, since the same cases run under each
    // format.
    for (const auto& f : formats) {
        SCOPED_TRACE(f.name);
        // All four settings are replaced together, so short date, time, and designator order and
        // text all change at once.
        UserLocale locale({ { LOCALE_SSHORTDATE, f.shortDate }, { LOCALE_STIMEFORMAT, f.time },
                            { LOCALE_S1159, f.am }, { LOCALE_S2359, f.pm } });
        ASSERT_TRUE(locale.IsSet());
        for (const auto& c : cases) {
            CLogNode* member = DateMember(c.member);
            const std::wstring shown = member->m_pEntry->m_value.m_str;
            // The member's text must equal a plain VariantChangeType under the same locale. The
            // dates are compared correctly without the shown text being changed.
            EXPECT_EQ(shown, ShownDate(c.member));   // the log's text as it was
            CSearchCondition cond;
            Prepare(cond, c.text, c.op, FALSE);
            // The typed texts are year first and 24-hour, so they must parse as dates under every
            // format.
            ASSERT_EQ(cond.m_value1.Kind(), SVK_DATE) << testing::PrintToString(std::wstring(c.text));
            EXPECT_EQ(cond.Match(member), c.expected) << testing::PrintToString(shown) << " op " << c.op << " "
                                                      << testing::PrintToString(std::wstring(c.text));
        }
    }
}

// One row: two comparisons with their operators, the join, the LONG member's value text and the
// expected result.
struct JoinCase {
    const wchar_t* t1; int op1;
    const wchar_t* t2; int op2;
    bool bAnd;
    const wchar_t* value;
    bool expected;
};

TEST_F(SearchCondition, AndOrWithBlankComparisons)
{
    // A second comparison with blank text and SOP_NONE leaves the first deciding under both joins.
    // A first text of only blanks reads as Null, which matches every member under AND and none
    // under OR. In the OR rows, "< 1 or > 10" takes 0 and 11 but not 5.
    static const JoinCase cases[] = {
        { L"5", SOP_EQUAL, L"", SOP_NONE, true, L"5, 0x5", true },
        { L"5", SOP_EQUAL, L"", SOP_NONE, true, L"6, 0x6", false },
        { L"5", SOP_EQUAL, L"", SOP_NONE, false, L"5, 0x5", true },
        { L"5", SOP_EQUAL, L"", SOP_NONE, false, L"6, 0x6", false },
        { L"   ", SOP_EQUAL, L"", SOP_NONE, true, L"6, 0x6", true },    // blanks: Null, every member
        { L"   ", SOP_EQUAL, L"", SOP_NONE, false, L"6, 0x6", false },  // and none under OR
        { L"1", SOP_GREATER, L"10", SOP_LESS, true, L"5, 0x5", true },
        { L"1", SOP_GREATER, L"10", SOP_LESS, true, L"11, 0xb", false },
        { L"1", SOP_LESS, L"10", SOP_GREATER, false, L"11, 0xb", true },
        { L"1", SOP_LESS, L"10", SOP_GREATER, false, L"5, 0x5", false },
        { L"1", SOP_LESS, L"10", SOP_GREATER, false, L"0, 0x0", true },
    };
    int row = 0;
    for (const JoinCase& c : cases) {
        CSearchCondition cond;
        // Both comparisons are case-insensitive, and the join flag comes from the row.
        Prepare(cond, c.t1, c.op1, FALSE, c.t2, c.op2, FALSE, c.bAnd);
        EXPECT_EQ(cond.Match(Member(L"m", L"LONG", c.value)), c.expected) << "row " << row;
        ++row;
    }
}

TEST_F(SearchCondition, IsValid)
{
    // The rows show the rule: the first comparison needs a text (blanks count) and an operator.
    // The second needs both or neither.
    const struct { const wchar_t* t1; int op1; const wchar_t* t2; int op2; bool valid; } cases[] = {
        { L"1", SOP_EQUAL, L"", SOP_NONE, true },
        { L" ", SOP_EQUAL, L"", SOP_NONE, true },     // blanks are not empty
        { L"", SOP_EQUAL, L"", SOP_NONE, false },
        { L"1", SOP_NONE, L"", SOP_NONE, false },
        { L"1", SOP_EQUAL, L"2", SOP_LESS, true },
        { L"1", SOP_EQUAL, L"", SOP_LESS, false },
        { L"1", SOP_EQUAL, L"2", SOP_NONE, false },
    };
    for (const auto& c : cases) {
        CSearchCondition cond;
        cond.SetComparison1(c.t1, c.op1, TRUE);
        cond.SetComparison2(c.t2, c.op2, FALSE);
        EXPECT_EQ(cond.IsValid(), c.valid) << testing::PrintToString(std::wstring(c.t1)) << " " << c.op1 << " "
                                           << testing::PrintToString(std::wstring(c.t2)) << " " << c.op2;
    }
    CSearchCondition cond;
    // 0x19 has low nibble 9, so the stored operator is 9 and the high bit is dropped.
    cond.SetComparison1(L"x", 0x19, TRUE);   // only the low 4 bits
    cond.SetComparison2(L"y", SOP_CONTAINS, TRUE);
    EXPECT_EQ(cond.Operator1(), 9);
    EXPECT_EQ(cond.Operator2(), SOP_CONTAINS);
    // Passing TRUE to both setters sets both case flags.
    EXPECT_EQ(cond.m_flags & (SCF_CASE1 | SCF_CASE2), SCF_CASE1 | SCF_CASE2);
    cond.SetComparison1(L"x", SOP_EQUAL, FALSE);
    // Setting the first comparison again replaces its operator bits and clears its case flag,
    // leaving only SOP_EQUAL in the first operator's field.
    EXPECT_EQ(cond.m_flags & (SCF_OP1_MASK | SCF_CASE1), (DWORD)SOP_EQUAL << SCF_OP1_SHIFT);
}

// ---- sets ----------------------------------------------------------------------------

// The find dialog's member tree: call lines with their members.
class ConditionSet : public PoolTest {
protected:
    // Indexed by the row numbers in the comments of BuildTree. The number or-ed into a call line's
    // kind is its client: A has client 1, A client 2, A client 1 again, and B client 1.
    std::vector<CLogNode*> tree;
    void SetUp() override
    {
        PoolTest::SetUp();
        tree = BuildTree({
            { L"A", -1, Kind(LOGK_CALL) | 1 },      // 0
            { L"x", 0 },                            // 1
            { L"o", 0, Kind(LOGK_OBJECT) },         // 2
            { L"y", 2 },                            // 3
            { L"A", -1, Kind(LOGK_CALL) | 2 },      // 4
            { L"x", 4 },                            // 5
            { L"A", -1, Kind(LOGK_CALL) | 1 },      // 6
            { L"x", 6 },                            // 7
            { L"B", -1, Kind(LOGK_CALL) | 1 },      // 8
            { L"x", 8 },                            // 9
        });
    }
    // The first comparison is always case-insensitive. A condition added with bEnabled false is
    // left as created, and a new condition is not enabled.
    CSearchCondition* Add(CSearchConditionSet& set, int row, const wchar_t* text, int op = SOP_EQUAL,
                          bool bEnabled = true)
    {
        CSearchCondition* c = set.GetOrCreateCondition(tree[row]);
        c->SetComparison1(text, op, FALSE);
        if (bEnabled)
            set.SetEnabled(c, true);
        return c;
    }
    // Leaves of the skeleton (nodes without children), all levels.
    static int CountLeaves(const CLogNode* root)
    {
        // The tree form links siblings through m_pBack and m_pNext as two branches. Following both
        // visits every node of a level once, and a node with no children counts as one leaf.
        if (!root) return 0;
        return CountLeaves(root->m_pBack) + CountLeaves(root->m_pNext) +
               (root->m_pChildren ? CountLeaves(root->m_pChildren) : 1);
    }
};

TEST_F(ConditionSet, GetOrCreateAndLeastUsedColor)
{
    CSearchConditionSet set;
    // An empty set has no counts, so the lowest colour, 0, is least used.
    EXPECT_EQ(set.LeastUsedColor(), 0);
    CSearchCondition* a = Add(set, 1, L"1");
    EXPECT_EQ(set.GetOrCreateCondition(tree[1]), a);
    EXPECT_EQ(set.FindCondition(tree[1]), a);
    EXPECT_EQ(set.FindCondition(tree[3]), nullptr);
    EXPECT_EQ(a->ColorIndex(), 0);
    // A new condition takes the least used colour at creation: 0 already has one user, so b gets
    // 1.
    CSearchCondition* b = Add(set, 3, L"1");   // colour 0 is taken once
    EXPECT_EQ(b->ColorIndex(), 1);
    set.SetColor(b, 0);
    set.SetColor(Add(set, 5, L"1"), 1);   // enabled colours 0, 0, 1
    // The counts are 2, 1, 0, and so on, so colour 2 is the first with no user.
    EXPECT_EQ(set.LeastUsedColor(), 2);
    CSearchCondition* off = set.GetOrCreateCondition(tree[7]);   // a new condition is not enabled
    EXPECT_FALSE(off->IsEnabled());
    // A disabled condition still draws the least used colour at creation, but SetColor on it
    // changes no count.
    EXPECT_EQ(off->ColorIndex(), 2);
    set.SetColor(off, 2);
    EXPECT_EQ(set.LeastUsedColor(), 2);   // disabled ones are not counted
    EXPECT_EQ(set.CountEnabled(), 3);

    CSearchConditionSet all;
    // Eight enabled conditions take colours 0 to 7 in turn. Once every colour has one user, the
    // tie goes to the lowest, 0.
    for (int i = 0; i < 8; ++i) {
        CLogNode* n = Member(L"m", L"LONG", L"");
        CSearchCondition* c = all.GetOrCreateCondition(n);
        all.SetEnabled(c, true);
        EXPECT_EQ(c->ColorIndex(), i);
    }
    EXPECT_EQ(all.LeastUsedColor(), 0);

    CSearchConditionSet held;   // a null mapping is replaced
    // A map entry holding null counts as absent: GetOrCreateCondition puts a new condition in its
    // place.
    held.m_conditions[tree[1]] = nullptr;
    EXPECT_NE(held.GetOrCreateCondition(tree[1]), nullptr);
}

// The per-colour counts behind LeastUsedColor against a recount of the
// enabled conditions, after each operation that adds, removes, enables,
// disables or colours a condition.
TEST_F(ConditionSet, ColourCountsFollowEveryChange)
{
    // Rebuilds the per-colour counts from the map, walking each node's chain through m_pSameNode
    // and counting only enabled conditions with colours below 8.
    auto Recount = [](const CSearchConditionSet& set) {
        std::vector<int> n(8, 0);
        for (const auto& e : set.m_conditions)
            for (const CSearchCondition* c = e.second; c; c = c->m_pSameNode)
                if (c->IsEnabled() && c->ColorIndex() < 8)
                    ++n[c->ColorIndex()];
        return n;
    };
    auto Counts = [](const CSearchConditionSet& set) {
        return std::vector<int>(set.m_colorUse, set.m_colorUse + 8);
    };
    CSearchConditionSet set;
    std::vector<CLogNode*> nodes;
    for (int i = 0; i < 12; ++i)
        nodes.push_back(Member(L"m", L"LONG", L""));
    struct Step {
        const char* what;
        std::function<void()> act;
        int nLeast;   // LeastUsedColor afterwards
    };
    CSearchConditionSet other;
    CSearchCondition* moved = nullptr;
    // The counts after each step: 2,2,1,1,1,1,1,1 gives 2. Moving colour 0 to 2 gives 1,2,2,1,...
    // and 0. Taking the colour-0 one (nodes[8]) out and back gives 0 either way. Removing colour 3
    // gives 3, and enabling nodes[10] on 3 gives 0. Swapping nodes[4]'s colour 4 for an enabled
    // colour 6 gives 4.
    const Step steps[] = {
        { "ten enabled one by one", [&] {
              for (int i = 0; i < 10; ++i)
                  set.SetEnabled(set.GetOrCreateCondition(nodes[i]), true);
          }, 2 },   // colours 0..7, 0, 1
        { "an enabled one moved to colour 2", [&] { set.SetColor(set.FindCondition(nodes[0]), 2); }, 0 },
        { "a disabled one coloured", [&] {
              CSearchCondition* c = set.GetOrCreateCondition(nodes[10]);
              EXPECT_EQ(c->ColorIndex(), 0);
              set.SetColor(c, 5);
          }, 0 },
        { "the one on colour 0 disabled", [&] { set.SetEnabled(set.FindCondition(nodes[8]), false); }, 0 },
        { "colour 0 enabled again", [&] { set.SetEnabled(set.FindCondition(nodes[8]), true); }, 0 },
        { "an enabled one removed", [&] { set.RemoveCondition(nodes[3]); }, 3 },
        { "a whole flag word", [&] {
              set.SetFlags(set.FindCondition(nodes[10]), SCF_ENABLED | (3u << SCF_COLOR_SHIFT));
          }, 0 },
        { "a condition of another set taken over, replacing an enabled one", [&] {
              moved = other.GetOrCreateCondition(nodes[11]);
              other.SetEnabled(moved, true);
              other.SetColor(moved, 6);
              // The other set no longer maps the node, so the condition now belongs only to the
              // set that adopts it.
              other.m_conditions[nodes[11]] = nullptr;   // the other set gives it up
              CSearchCondition* replaced = set.FindCondition(nodes[4]);
              set.Adopt(nodes[4], moved);
              delete replaced;   // its owner's to free
          }, 4 },
        { "cleared", [&] { set.Clear(); }, 0 },
        { "a new condition after the clear", [&] {
              EXPECT_EQ(set.GetOrCreateCondition(nodes[0])->ColorIndex(), 0);
          }, 0 },
    };
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(Recount(set), Counts(set)) << s.what;
        EXPECT_EQ(set.LeastUsedColor(), s.nLeast) << s.what;
    }

    // A copy counts its own conditions, those on one skeleton node too.
    CSearchConditionSet src, copy;
    // Rows 1 and 7 are both x under a client-1 A line and land on one skeleton node. The third Add
    // draws colour 0, the least used in src.
    src.SetColor(Add(src, 1, L"5"), 3);
    src.SetColor(Add(src, 7, L"7"), 4);
    Add(src, 5, L"1");
    EXPECT_EQ(copy.CopyFrom(&src), 3);
    EXPECT_EQ(Recount(copy), Counts(copy));
    EXPECT_EQ(Recount(src), Counts(src));
    // The copy's enabled colours are 3, 4 and 0, so 1 is the lowest colour with no user.
    EXPECT_EQ(copy.LeastUsedColor(), 1);   // colours 3, 4 and 0
}

TEST_F(ConditionSet, Validate)
{
    CSearchConditionSet empty;
    // -1 means no enabled condition: an empty set or one whose conditions are all disabled.
    EXPECT_EQ(empty.Validate(), -1);

    CSearchConditionSet disabled;
    Add(disabled, 1, L"", SOP_EQUAL, false);
    Add(disabled, 3, L"1", SOP_EQUAL, false);
    EXPECT_EQ(disabled.Validate(), -1);

    CSearchConditionSet set;
    Add(set, 1, L"1");
    CSearchCondition* bad = Add(set, 3, L"1");
    bad->SetComparison2(L"", SOP_NOT_EQUAL, FALSE);
    CSearchCondition* off = Add(set, 5, L"", SOP_EQUAL, false);
    // 1 reports an enabled invalid condition (a second operator with no text). Only that one is
    // marked, and the disabled empty one is neither counted nor marked.
    EXPECT_EQ(set.Validate(), 1);
    EXPECT_TRUE(bad->m_flags & SCF_INVALID);
    EXPECT_FALSE(set.FindCondition(tree[1])->m_flags & SCF_INVALID);
    EXPECT_FALSE(off->m_flags & SCF_INVALID);
    bad->SetComparison2(L"2", SOP_NOT_EQUAL, FALSE);
    // 0 once every enabled condition is valid again, but the earlier mark stays.
    EXPECT_EQ(set.Validate(), 0);
    EXPECT_TRUE(bad->m_flags & SCF_INVALID);   // never cleared here
}

TEST_F(ConditionSet, CopyFromTakesEnabledValidConditions)
{
    CSearchConditionSet src;
    src.m_options = SSO_OBJECT | SSO_PATH | SSO_MATCH_OBJECTS;
    CSearchCondition* a = Add(src, 3, L"5");
    a->m_flags |= SCF_MARK | SCF_AND;
    a->SetColorIndex(6);
    a->m_reserved[0] = 11;
    a->m_reserved[1] = 22;
    a->SetComparison2(L"123", SOP_BEGINS, TRUE);
    // The disabled and the invalid (empty text) source conditions are left out, so CopyFrom
    // reports 1.
    Add(src, 1, L"7", SOP_EQUAL, false);             // disabled
    Add(src, 9, L"", SOP_EQUAL);                     // invalid

    CSearchConditionSet copy;
    EXPECT_EQ(copy.CopyFrom(&src), 1);
    EXPECT_EQ(copy.m_options, src.m_options);
    ASSERT_EQ(copy.m_conditions.size(), 1u);
    EXPECT_EQ(CountLeaves(copy.m_root.m_pChildren), 1);
    EXPECT_EQ(copy.m_root.m_pNext, nullptr);
    EXPECT_EQ(copy.m_root.m_pEntry, nullptr);
    // the skeleton without Client and Label: o { y }, own entries
    CLogNode* o = copy.m_root.m_pChildren;
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(Dump(o), L"o(y)");
    // The skeleton's nodes carry their own entries, not those of the log they were copied from.
    EXPECT_NE(o->m_pEntry, tree[2]->m_pEntry);
    EXPECT_EQ(o->m_pEntry->Kind(), LOGK_OBJECT);
    const auto& e = *copy.m_conditions.begin();
    EXPECT_EQ(e.first, o->m_pChildren);
    const CSearchCondition* c = e.second;
    // The flag word and both reserved words travel unchanged. Only the copy parses its comparison
    // texts.
    EXPECT_EQ(c->m_flags, a->m_flags);
    EXPECT_EQ(c->m_reserved[0], 11u);
    EXPECT_EQ(c->m_reserved[1], 22u);
    EXPECT_EQ(Show(c->m_value1), L"I:5");
    EXPECT_EQ(Show(c->m_value2), L"S:123");          // a text search takes the text as it is
    EXPECT_EQ(Show(a->m_value1), L"null");           // the dialog's conditions stay unparsed

    // A null source empties the copy, map and skeleton alike, and reports 0.
    EXPECT_EQ(copy.CopyFrom(nullptr), 0);
    EXPECT_TRUE(copy.m_conditions.empty());
    EXPECT_EQ(copy.m_root.m_pChildren, nullptr);
}

// Two source conditions on one path (x under two call lines): both take part.
TEST_F(ConditionSet, ConditionsOnOneSkeletonNodeAreKept)
{
    CSearchConditionSet src;
    CSearchCondition* five = Add(src, 1, L"5");
    src.SetColor(five, 3);
    CSearchCondition* seven = Add(src, 7, L"7");
    src.SetColor(seven, 4);
    CSearchConditionSet copy;
    EXPECT_EQ(copy.CopyFrom(&src), 2);
    ASSERT_EQ(copy.m_conditions.size(), 1u);
    CLogNode* x = copy.m_conditions.begin()->first;
    EXPECT_EQ(NameOf(x), L"x");
    EXPECT_EQ(copy.CountEnabled(), 2);

    // Three call lines with x valued 5, 7 and 9: the 5 matches colour 3 and the 7 colour 4, while
    // the 9 matches neither condition.
    std::vector<CLogNode*> log = BuildTree({
        { L"C", -1, Kind(LOGK_CALL) | 1 }, { L"x", 0 },
        { L"C", -1, Kind(LOGK_CALL) | 1 }, { L"x", 2 },
        { L"C", -1, Kind(LOGK_CALL) | 1 }, { L"x", 4 },
    });
    const wchar_t* values[] = { L"5, 0x5", L"7, 0x7", L"9, 0x9" };
    for (int i = 0; i < 3; ++i) {
        log[2 * i + 1]->m_pEntry->m_type = L"LONG";
        log[2 * i + 1]->m_pEntry->m_value = values[i];
    }
    CFoundNodeMap map;
    // The count returned is the number of matching members, 2 here.
    EXPECT_EQ(copy.HighlightMatches(log[0], map), 2);
    ASSERT_TRUE(map.count(log[1]) && map.count(log[3]));
    EXPECT_EQ(map[log[1]]->ColorIndex(), 3);
    EXPECT_EQ(map[log[3]]->ColorIndex(), 4);
    EXPECT_FALSE(map.count(log[5]));
    copy.Clear();
    EXPECT_EQ(copy.CountEnabled(), 0);
}

TEST_F(ConditionSet, SkeletonByClientAndLabel)
{
    CSearchConditionSet src;
    Add(src, 1, L"1");   // A (client 1) x
    Add(src, 5, L"1");   // A (client 2) x
    Add(src, 7, L"1");   // A (client 1) x again
    Add(src, 9, L"1");   // B (client 1) x

    // With no option all four x merge into one node. SSO_LABEL groups them by call-line name,
    // SSO_CLIENT by client 1 and 2, and both give client 1 {A, B} and client 2 {A}, three
    // condition nodes.
    const struct { DWORD options; const wchar_t* skeleton; int nodes; } cases[] = {
        { 0, L"x", 1 },
        { SSO_LABEL, L"A(x),B(x)", 2 },
        { SSO_CLIENT, L"#(x),#(x)", 2 },
        { SSO_CLIENT | SSO_LABEL, L"#(A(x),B(x)),#(A(x))", 3 },
    };
    for (const auto& c : cases) {
        src.m_options = c.options;
        CSearchConditionSet copy;
        EXPECT_EQ(copy.CopyFrom(&src), 4);
        EXPECT_EQ((int)copy.m_conditions.size(), c.nodes) << c.options;
        // the skeleton as lists, for reading
        CLogNode* pTail;
        // Turns the skeleton into a list to walk it by m_pNext. The copy's root is pointed at the
        // list meanwhile.
        copy.m_root.m_pChildren = NodeTreeToList(copy.m_root.m_pChildren, pTail);
        // client groups show their empty names
        std::wstring shown;
        for (const CLogNode* g = copy.m_root.m_pChildren; g; g = g->m_pNext) {
            if (!shown.empty()) shown += L",";
            // Client groups carry empty names, so only a mark is shown.
            shown += (c.options & SSO_CLIENT) ? L"#" : NameOf(g);
            if (g->m_pChildren) shown += L"(" + Dump(g->m_pChildren) + L")";
        }
        EXPECT_EQ(shown, c.skeleton) << c.options;
        if (c.options & SSO_CLIENT) {
            EXPECT_EQ(NodeClientId(copy.m_root.m_pChildren), 1);
            EXPECT_EQ(NodeClientId(copy.m_root.m_pChildren->m_pNext), 2);
        }
        CLogNode* pList = copy.m_root.m_pChildren;
        // Restores the tree form before the copy is destroyed.
        copy.m_root.m_pChildren = NodeListToTree(pList, NodeCountList(pList));
    }
}

TEST_F(ConditionSet, ClearReturnsTheSkeletonToThePools)
{
    const int before = NodesInUse();
    CSearchConditionSet src;
    src.m_options = SSO_CLIENT | SSO_LABEL;
    Add(src, 3, L"1");
    Add(src, 5, L"1");
    {
        CSearchConditionSet copy;
        copy.CopyFrom(&src);
        // Row 3 gives client 1, A, o and y, and row 5 gives client 2, A and x: 7 nodes drawn from
        // the pools.
        EXPECT_EQ(NodesInUse(), before + 7);   // 2 groups, 2 labels, o, y, x
        // With a cursor into the map and an extra option set, Clear must still return every node.
        // It keeps the options, as checked below.
        copy.m_cursor = copy.m_conditions.begin();
        copy.m_options |= SSO_PATH;
        copy.Clear();
        EXPECT_EQ(NodesInUse(), before);
        EXPECT_EQ(copy.m_root.m_pChildren, nullptr);
        EXPECT_EQ(copy.m_options, (DWORD)(SSO_CLIENT | SSO_LABEL | SSO_PATH));
        // Filled again so that the destructor's own clearing is what brings the count back.
        copy.CopyFrom(&src);
    }   // the destructor clears too
    EXPECT_EQ(NodesInUse(), before);
}

TEST_F(ConditionSet, FoundNodeMap)
{
    CSearchCondition first, second;
    first.m_flags = SCF_MARK;
    CFoundNodeMap map;
    // Adding y puts y and its call line (tree[0]) into the map, but not o. The call line maps to
    // null, and 1 means a node was newly added.
    EXPECT_EQ(AddFoundNode(map, tree[3], &first), 1);   // y below o below call line 0
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(map[tree[0]], nullptr);
    // A node already present keeps its first condition, and 0 is returned, as it is for a null
    // node.
    EXPECT_EQ(AddFoundNode(map, tree[3], &second), 0);
    EXPECT_EQ(map[tree[3]], &first);
    EXPECT_EQ(AddFoundNode(map, nullptr, &first), 0);
    EXPECT_EQ(AddFoundNode(map, tree[1], &second), 1);
    EXPECT_EQ(map.size(), 3u);

    EXPECT_TRUE(IsFoundNode(map, tree[3], FALSE));
    EXPECT_TRUE(IsFoundNode(map, tree[3], TRUE));
    EXPECT_TRUE(IsFoundNode(map, tree[1], FALSE));
    // With TRUE, a found node also needs SCF_MARK on its condition.
    EXPECT_FALSE(IsFoundNode(map, tree[1], TRUE));     // its condition carries no mark
    EXPECT_FALSE(IsFoundNode(map, tree[0], FALSE));    // a call line, though the map holds it
    EXPECT_FALSE(IsFoundNode(map, tree[5], FALSE));
    EXPECT_FALSE(IsFoundNode(map, nullptr, FALSE));

    // A call line holding a condition is reset to null when one of its members is added.
    map[tree[6]] = &second;   // an entry of the trace root becomes null
    EXPECT_EQ(AddFoundNode(map, tree[7], &first), 1);
    EXPECT_EQ(map[tree[6]], nullptr);
}

} // namespace
