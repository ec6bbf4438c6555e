/*
 * Tests how CSearchValue reads a typed comparison text, a member's value text, a kept DATE and a
 * boolean text, and how Compare orders two values. Most tests are tables: each row pairs an input
 * with the text Show is expected to give, or with the expected Compare result, and every row is
 * read into a fresh value. Two tests change the user's locale, either the decimal separator or the
 * short date format, before reading. The separator test calls CSearchValue::ReadMemberLocale after
 * setting the comma and again at its end.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <oleauto.h>
#include <cwchar>
#include <string>
#include "SearchTestUtil.h"

namespace {

// One Parse row: the typed text and the exact text Show must give for the value it produces.
struct ParseCase {
    const wchar_t* text;
    const wchar_t* shown;
};

// A comparison text as the find dialog hands it over.
TEST(SearchValue, ParseTable)
{
    // Expected texts start with a kind letter, or read "null". A 63-digit integer is still a
    // number, while 64 digits fall back to a string. Exponent texts are normalised to one leading
    // digit, so "12.5e3" shows as 1.25e4. Some exponents cancel out: "12e-1" lands in point form
    // as 1.2, and "50e-1" as the integer 5. Date rows show the day and time separated by '|', and
    // an empty side means that part was not typed.
    static const ParseCase cases[] = {
        { L"", L"null" },
        { L"   ", L"null" },
        { L"abc", L"S:abc" },
        { L" abc ", L"S: abc " },          // only the classification trims
        { L"\"123\"", L"S:123" },
        { L"\"", L"S:\"" },
        { L"\"a\"b\"", L"S:a\"b" },        // one pair of quotes goes
        { L"TRUE", L"B:t" },
        { L" false ", L"B:f" },
        { L"yes", L"S:yes" },
        { L"0x1F", L"H:1f" },
        { L"0x000", L"H:0" },              // the hexadecimal zero stays hexadecimal
        { L"0x", L"S:0x" },
        { L"-0x5", L"S:-0x5" },
        { L"10x5", L"S:10x5" },
        { L"0x0g", L"S:0x0g" },
        { L"-007", L"I:-7" },
        { L"-0", L"I:0" },
        { L"+0", L"I:0" },
        { L"+5", L"I:5" },
        { L"123456789012345678901234567890123456789012345678901234567890123",
          L"I:123456789012345678901234567890123456789012345678901234567890123" },
        { L"1234567890123456789012345678901234567890123456789012345678901234",
          L"S:1234567890123456789012345678901234567890123456789012345678901234" },
        { L"12.50", L"P:12.5" },
        { L"5.0", L"I:5" },
        { L"-.25", L"P:-0.25" },
        { L"0.000", L"I:0" },
        { L"007.010", L"P:7.01" },
        { L"1.2.3", L"S:1.2.3" },          // two points: no number
        { L"1..2", L"S:1..2" },
        { L"1.5-", L"S:1.5-" },
        { L"1.2e3", L"E:1.2e3" },
        { L"12.5e3", L"E:1.25e4" },
        { L"0.05e1", L"E:5.e-1" },
        { L"12e-1", L"P:1.2" },
        { L"5e0", L"I:5" },
        { L"50e-1", L"I:5" },
        { L"-5e0", L"I:-5" },
        { L"0e7", L"I:0" },
        { L"-1E+10", L"E:-1.e10" },
        { L"1e00000003", L"E:1.e3" },      // leading zeros of the exponent do not count
        { L"1e12345678", L"S:1e12345678" },  // an exponent of 8 digits cannot be held
        { L"1e123456789", L"S:1e123456789" },
        { L"1e4294967297", L"S:1e4294967297" },  // would wrap to 1e1
        { L"1.23456789012345678901234567890123456789012345678901234567890123e62",
          L"S:1.23456789012345678901234567890123456789012345678901234567890123e62" },
        { L"1e", L"S:1e" },
        { L"e5", L"S:e5" },
        { L".e5", L"S:.e5" },              // a point alone is no mantissa
        { L"-.e5", L"S:-.e5" },
        { L"+.e-5", L"S:+.e-5" },
        { L".5e1", L"I:5" },
        { L"5.e1", L"E:5.e1" },
        { L"1e5e5", L"S:1e5e5" },
        { L"1e5.5", L"S:1e5.5" },
        { L"2020/1/5", L"D:2020/01/05|" },
        { L"2020-01-05", L"D:2020/01/05|" },
        { L"12:30", L"D:|12:30:00" },
        { L"2020/1/5 9:5", L"D:2020/01/05|9:05:00" },
        { L"1899/12/30", L"D:1899/12/30|" },   // the zero day named is a day
        { L"1899/12/30 12:00", L"D:1899/12/30|12:00:00" },
        { L"1/2/3/4", L"S:1/2/3/4" },
        { L"2020/13/45", L"S:2020/13/45" },
    };
    // Each row gets a new value. The kind that Parse returns must also agree with Kind()
    // afterwards.
    for (const ParseCase& c : cases) {
        CSearchValue v;
        const int kind = v.Parse(c.text);
        EXPECT_EQ(Show(v), c.shown) << "text [" << testing::PrintToString(std::wstring(c.text)) << "]";
        EXPECT_EQ(kind, v.Kind()) << testing::PrintToString(std::wstring(c.text));
    }
}

// A second Parse must replace every trace of the first, whatever kind the first one left behind.
TEST(SearchValue, ParseStartsAfresh)
{
    CSearchValue v;
    v.Parse(L"1.5e30");
    v.Parse(L"7");
    EXPECT_EQ(Show(v), L"I:7");
    // After an exponent text is replaced by an integer, m_aux must hold a zero-length string, so
    // no exponent leftovers remain.
    EXPECT_EQ(::SysStringLen(v.m_aux.m_str), 0u);
    // Blank text and a null pointer both end as SVK_NULL, even on a value that already held a
    // number.
    v.Parse(L"  ");
    EXPECT_EQ(v.Kind(), SVK_NULL);
    v.Parse(nullptr);
    EXPECT_EQ(v.Kind(), SVK_NULL);
}

// GetTypeName gives one name per kind. Integer, point and exponent values all report "Numeric".
TEST(SearchValue, TypeNames)
{
    const struct { const wchar_t* text; const wchar_t* name; } cases[] = {
        { L"", L"Null" }, { L"x", L"String" }, { L"1", L"Numeric" }, { L"1.5", L"Numeric" },
        { L"1e9", L"Numeric" }, { L"0xa", L"Hexadecimal" }, { L"12:00", L"Date" }, { L"true", L"Boolean" },
    };
    for (const auto& c : cases) {
        CSearchValue v;
        v.Parse(c.text);
        EXPECT_STREQ(v.GetTypeName(), c.name) << testing::PrintToString(std::wstring(c.text));
    }
    CSearchValue v;
    // Writing m_format directly makes Kind() negative. GetTypeName must then give an empty string
    // rather than a name.
    v.m_format = 9;   // would read as a negative kind
    EXPECT_LT(v.Kind(), 0);
    EXPECT_STREQ(v.GetTypeName(), L"");
}

// A member's value text, as the capture writes it.
TEST(SearchValue, NumberTextTable)
{
    // Texts as the capture writes them. The row with count 2 carries a hexadecimal form after a
    // comma, yet it must read as the decimal -5. A member's "12.50" keeps its trailing zero in
    // Show, unlike the typed "12.50", yet it still compares equal to 12.5.
    const struct { const wchar_t* text; int count; const wchar_t* shown; } cases[] = {
        { L"123", -1, L"I:123" },
        { L"-5, 0xfffffffb", 2, L"I:-5" },
        { L"0", -1, L"I:0" },
        { L"2.25", -1, L"P:2.25" },
        { L"-0.25", -1, L"P:-0.25" },
        { L"12.50", -1, L"P:12.50" },
        { L"1.5E-05", -1, L"E:1.5e-5" },
        { L"-1.5E-05", -1, L"E:-1.5e-5" },
        { L"1E+20", -1, L"E:1.e20" },
        { L"0x000000ff", -1, L"H:ff" },
        { L"0x00000000", -1, L"H:0" },            // a zero member stays hexadecimal
        { L"0xFFFF", -1, L"H:ffff" },
        { L"", -1, L"null" },                     // an INT member or a failed conversion
        { L"abc", -1, L"null" },
        { L"1.#INF", -1, L"null" },
        { L"-", -1, L"null" },
    };
    for (const auto& c : cases) {
        CSearchValue v;
        v.ParseNumberText(c.text, c.count);
        EXPECT_EQ(Show(v), c.shown) << testing::PrintToString(std::wstring(c.text));
    }
    // "1.5E+00" is reported as SVK_EXPONENT but holds no exponent form, and it compares equal to a
    // plain typed 1.5.
    CSearchValue v;
    // an exponent of zero digits: the mantissa alone
    EXPECT_EQ(v.ParseNumberText(L"1.5E+00", -1), SVK_EXPONENT);
    EXPECT_FALSE(v.HasExponentForm());
    CSearchValue same;
    same.Parse(L"1.5");
    EXPECT_EQ(v.Compare(same), SVC_EQUAL);
    CSearchValue neg;
    neg.ParseNumberText(L"-1.5E-05", -1);
    // For "-1.5E-05" the exponent is negative and the mantissa offset is 1, with the minus sign as
    // the first character.
    EXPECT_TRUE(neg.IsExponentNegative());
    EXPECT_EQ(neg.MantissaOffset(), 1);
}

// A member's kept DATE: its day and time, a time alone on day 0; a DATE
// beyond the platform's range, infinite or NaN leaves the value as it was.
TEST(SearchValue, KeptDatesAndBooleanTexts)
{
    // The OLE DATE counts days from 1899/12/30, so 43835 is 2020/01/05 and adding 12.5/24 puts it
    // at 12:30. A whole number gives a day with no time. A fraction alone gives a time with no
    // day. -1.0 is the day before the epoch.
    CSearchValue d;
    d.SetDate(43835.0 + 12.5 / 24);
    EXPECT_EQ(Show(d), L"D:2020/01/05|12:30:00");
    d.SetDate(43835.0);
    EXPECT_EQ(Show(d), L"D:2020/01/05|");
    d.SetDate(9.0 / 24 + 5.0 / 1440);
    EXPECT_EQ(Show(d), L"D:|9:05:00");
    d.SetDate(0.0);
    EXPECT_EQ(Show(d), L"D:|0:00:00");
    d.SetDate(-1.0);
    EXPECT_EQ(Show(d), L"D:1899/12/29|");
    // Beyond the range, infinite or NaN: no day.
    const double zero = 0.0;
    // 1e10 lies beyond the DATE range; the others are +inf, -inf and NaN. A fresh value must stay
    // null, and a value already holding "abc" must keep it.
    for (DATE none : { 1e10, 1.0 / zero, -1.0 / zero, zero / zero }) {
        CSearchValue stays;
        stays.SetDate(none);
        EXPECT_EQ(stays.Kind(), SVK_NULL) << none;
        stays.Parse(L"abc");
        stays.SetDate(none);
        EXPECT_EQ(Show(stays), L"S:abc") << none;
    }

    // The match is case-insensitive, and any text other than true reads as false rather than null.
    CSearchValue b;
    b.ParseBooleanText(L"True");
    EXPECT_EQ(Show(b), L"B:t");
    b.ParseBooleanText(L"FALSE");
    EXPECT_EQ(Show(b), L"B:f");
    b.ParseBooleanText(L"maybe");
    EXPECT_EQ(Show(b), L"B:f");
}

// Selects which reader fills the first value of a compare row.
enum Reading { PARSE, NUMBER, KEPT_DATE };   // KEPT_DATE: the text is the DATE in decimal

struct CompareCase {
    Reading how;          // how the first (member) text is read
    const wchar_t* a;
    const wchar_t* b;     // the comparison text (Parse)
    DWORD expected;
};

// KEPT_DATE goes through wcstod, so "43835.5" becomes noon on 2020/01/05.
void Read(CSearchValue& v, Reading how, const wchar_t* text)
{
    switch (how) {
    case PARSE: v.Parse(text); break;
    case NUMBER: v.ParseNumberText(text, -1); break;
    case KEPT_DATE: v.SetDate(wcstod(text, nullptr)); break;
    }
}

// The second value is always a typed text. Rows check mixed forms against each other: point
// against exponent, a member's hexadecimal against a typed one, and dates against times. Mixed
// kinds give SVC_NOT_EQUAL, including decimal against hexadecimal, string against anything, null
// against null, and a time against a plain number.
TEST(SearchValue, CompareTable)
{
    // Short names keep each row on a single line.
    const DWORD EQ = SVC_EQUAL, LT = SVC_LESS, GT = SVC_GREATER, NC = SVC_NOT_EQUAL;
    static const CompareCase cases[] = {
        { PARSE, L"10", L"9", GT },
        { PARSE, L"-10", L"-9", LT },
        { PARSE, L"1.5", L"1.25", GT },
        { PARSE, L"5", L"5.5", LT },
        { PARSE, L"-5", L"-5.5", GT },
        { PARSE, L"-1", L"0", LT },
        { PARSE, L"0", L"-0.5", GT },
        { PARSE, L"-.25", L"-0.25", EQ },
        { NUMBER, L"-0.25", L"-.25", EQ },
        { NUMBER, L"10000000000000000000", L"1e19", EQ },
        { NUMBER, L"1E+20", L"1e20", EQ },
        { NUMBER, L"1.5E-05", L"0.000015", EQ },
        { NUMBER, L"0.001", L"1e-3", EQ },
        { NUMBER, L"12.50", L"12.5", EQ },        // trailing zeros of a member's fraction
        { NUMBER, L"1200000", L"12e5", EQ },
        { NUMBER, L"1199999", L"12e5", LT },
        { NUMBER, L"1.5E+300", L"1e300", GT },
        { NUMBER, L"-1.5E+300", L"-1e300", LT },
        { NUMBER, L"1.5E-300", L"0", GT },
        { NUMBER, L"-1.5E-300", L"0", LT },
        { NUMBER, L"0", L"1e-300", LT },
        { NUMBER, L"5", L"5e0", EQ },
        { NUMBER, L"99", L"1e2", LT },
        { NUMBER, L"1E+16", L"9999999999999999", GT },
        { PARSE, L"1.5", L"15e-1", EQ },
        { PARSE, L"2e-5", L"1.9e-5", GT },
        { PARSE, L"2e-5", L"2e-4", LT },
        { PARSE, L"123456789012345678901234567890123456789012345678901234500000000",
          L"1.234567890123456789012345678901234567890123456789012345e62", EQ },
        { PARSE, L"123456789012345678901234567890123456789012345678901234500000001",
          L"1.234567890123456789012345678901234567890123456789012345e62", GT },
        { PARSE, L"123456789012345678901234567890123456789012345678901234567890123", L"1e63", LT },
        { NUMBER, L"0x000000ff", L"0xff", EQ },
        { NUMBER, L"0x00000100", L"0xff", GT },
        { NUMBER, L"0x0000000f", L"0xf0", LT },
        { NUMBER, L"0x00000000", L"0x1f", LT },    // the zero member against a hexadecimal
        { NUMBER, L"0x00000000", L"0x0", EQ },
        { NUMBER, L"255", L"0xff", NC },
        { NUMBER, L"0x000000ff", L"255", NC },
        { NUMBER, L"", L"0", NC },
        { KEPT_DATE, L"43835", L"2020/1/5 0:00:00", EQ },   // 2020/1/5
        { KEPT_DATE, L"43835", L"2020/1/6", LT },
        { KEPT_DATE, L"43876", L"2020/10/5", LT },          // 2020/2/15: fixed-width fields
        { KEPT_DATE, L"43835.5", L"2020/1/5", GT },         // 2020/1/5 12:00
        { KEPT_DATE, L"0.5", L"12:00", EQ },                // a time alone
        { KEPT_DATE, L"0.5", L"2020/1/5 12:00", EQ },
        { PARSE, L"9:05:00", L"10:00:00", LT },
        { PARSE, L"12:30", L"2020/1/5 12:30", EQ },      // a time alone fits every day
        { PARSE, L"2020/1/5", L"1899/12/30", GT },       // not every midnight
        { PARSE, L"1899/12/30", L"12:00", LT },
        { PARSE, L"true", L"false", GT },
        { PARSE, L"false", L"true", LT },
        { PARSE, L"TRUE", L"true", EQ },
        { PARSE, L"abc", L"abc", NC },
        { PARSE, L"", L"", NC },
        { PARSE, L"5", L"abc", NC },
        { PARSE, L"5", L"true", NC },
        { PARSE, L"true", L"1", NC },
        { PARSE, L"12:00", L"12", NC },
    };
    // Counts rows so a failure message names the row that broke.
    int row = 0;
    for (const CompareCase& c : cases) {
        CSearchValue a, b;
        Read(a, c.how, c.a);
        b.Parse(c.b);
        EXPECT_EQ(a.Compare(b), c.expected) << "row " << row << ": " << testing::PrintToString(std::wstring(c.a))
                                            << " against " << testing::PrintToString(std::wstring(c.b));
        ++row;
    }
}

TEST(SearchValue, OtherForms)
{
    // ToPointForm turns an exponent value into integer or point form. For example, 1.2e3 becomes
    // 1200, and 1e1 becomes the integer 10.
    const struct { const wchar_t* text; const wchar_t* shown; } toPoint[] = {
        { L"1.2e3", L"I:1200" }, { L"1.25e-2", L"P:0.0125" }, { L"-1.2345e2", L"P:-123.45" },
        { L"1e1", L"I:10" },
    };
    for (const auto& c : toPoint) {
        CSearchValue v;
        v.Parse(c.text);
        v.ToPointForm();
        EXPECT_EQ(Show(v), c.shown) << testing::PrintToString(std::wstring(c.text));
    }
    const struct { const wchar_t* text; const wchar_t* exponent; } toExp[] = {
        { L"1200", L"E:1.2e3" }, { L"-0.0125", L"E:-1.25e-2" }, { L"5", L"" }, { L"0", L"" },
        { L"0.5", L"E:5.e-1" },
    };
    // ToExponentForm adds an exponent form without changing the kind. 5 and 0 get none, so
    // ShowExponentForm must stay empty for them.
    for (const auto& c : toExp) {
        CSearchValue v;
        v.Parse(c.text);
        const int kind = v.Kind();
        v.ToExponentForm();
        EXPECT_EQ(v.Kind(), kind);   // stays what it was in every other respect
        EXPECT_EQ(ShowExponentForm(v), c.exponent) << testing::PrintToString(std::wstring(c.text));
    }
}

// Member texts follow the user's locale: a comma as decimal separator.
TEST(SearchValue, MemberDecimalSeparatorOfTheLocale)
{
    // Keeps the current separator in an 8-character buffer, switches it to a comma, then rereads
    // it into CSearchValue.
    WCHAR saved[8] = {};
    ASSERT_GT(::GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, saved, 8), 0);
    ASSERT_TRUE(::SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, L","));
    CSearchValue::ReadMemberLocale();

    VARIANT v, s;
    VariantInit(&v);
    VariantInit(&s);
    v.vt = VT_R8;
    v.dblVal = 2.25;
    // Under the comma locale the conversion writes "2,25". The second conversion, of -1.5e-7,
    // gives the small-number text that is checked below.
    ASSERT_EQ(VariantChangeType(&s, &v, 0, VT_BSTR), S_OK);   // as the capture writes it
    const std::wstring text = s.bstrVal;
    VariantClear(&s);
    v.dblVal = -1.5e-7;
    ASSERT_EQ(VariantChangeType(&s, &v, 0, VT_BSTR), S_OK);
    const std::wstring small = s.bstrVal;
    VariantClear(&s);

    ::SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, saved);
    EXPECT_EQ(text, L"2,25");
    CSearchValue m, c;
    m.ParseNumberText(text.c_str(), -1);
    c.Parse(L"2.25");
    // The comma member must equal the typed text with a point.
    EXPECT_EQ(m.Compare(c), SVC_EQUAL);
    CSearchValue m2, c2;
    m2.ParseNumberText(small.c_str(), -1);
    c2.Parse(L"-0.00000015");
    EXPECT_EQ(m2.Compare(c2), SVC_EQUAL) << testing::PrintToString(small);
    // Reads the restored separator back, so later tests see the user's own setting.
    CSearchValue::ReadMemberLocale();
}

} // namespace

// A typed year of two digits is placed in the platform's window of a
// hundred years, 1950 to 2049 here, in the user's short date and in the
// year/month/day form alike; four digits are read as they are.
TEST(SearchValue, TwoDigitYearsFollowThePlatformsWindow)
{
    // Sets the short date to M/d/yy for this test. The rows then check two-digit years in both
    // M/d/yy and year/month/day order.
    UserLocale locale{ { LOCALE_SSHORTDATE, L"M/d/yy" } };
    ASSERT_TRUE(locale.IsSet());
    const struct { const wchar_t *text, *shown; } cases[] = {
        { L"1/5/49", L"D:2049/01/05|" },
        { L"1/5/50", L"D:1950/01/05|" },
        { L"1/5/00", L"D:2000/01/05|" },
        { L"1/5/99", L"D:1999/01/05|" },
        { L"1/5/2050", L"D:2050/01/05|" },
        { L"1/5/1949", L"D:1949/01/05|" },
        { L"49/1/5", L"D:2049/01/05|" },
        { L"50/1/5", L"D:1950/01/05|" },
    };
    // 49 maps to 2049 and 50 to 1950. Four-digit years such as 2050 or 1949 are taken as written.
    for (const auto& c : cases) {
        CSearchValue v;
        v.Parse(c.text);
        EXPECT_EQ(Show(v), c.shown) << testing::PrintToString(std::wstring(c.text));
    }
}
