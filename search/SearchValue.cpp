// Typed search values: the readings of comparison texts and of member texts
// (the forms of a number and the comparison are in SearchValueCompare.cpp).
#include "search/SearchValueParts.h"
#include "server/core/Except.h"
#include <oleauto.h>
#include <cmath>
#include <cwchar>
#include <new>
#include <string>

using namespace searchvalue;

namespace {

// Folds only ASCII capitals. The readers below compare against lowercase letters such as 'x', 'e'
// and "true", so every text is lowered with this before it is classified.
WCHAR Lower(WCHAR c) { return (c >= L'A' && c <= L'Z') ? (WCHAR)(c + (L'a' - L'A')) : c; }
bool IsDigit(WCHAR c) { return c >= L'0' && c <= L'9'; }
// Accepts lowercase 'a'..'f' only, because the texts reaching it have already passed through
// Lower.
bool IsHexDigit(WCHAR c) { return IsDigit(c) || (c >= L'a' && c <= L'f'); }

// ---- the user's locale as member texts show it ----------------------------------

WCHAR g_chDecimal = 0;   // 0: not read yet

// Takes the first character of the user's decimal separator. It falls back to '.' when the call
// fails or returns an empty text, so g_chDecimal is never 0 after a read.
void ReadDecimal()
{
    {
        WCHAR buf[8] = {};
        g_chDecimal = (::GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, buf, 8) > 0 && buf[0])
                          ? buf[0] : L'.';
    }
}

// Reads the locale lazily on first use. ReadMemberLocale forces a fresh read, for example after
// the user's locale has changed.
WCHAR MemberDecimal()
{
    if (!g_chDecimal)
        ReadDecimal();
    return g_chDecimal;
}

// ---- dates --------------------------------------------------------------------

// Whether a date text names a day, not only a time of day.
bool NamesDay(const Text& s, LCID lcid)
{
    // A slash, a hyphen or the locale's date separator counts as naming a day. The separator is
    // skipped when it is a colon, which separates times. If GetLocaleInfoW fails, sep stays zeroed
    // and only the slash and hyphen count.
    WCHAR sep[8] = {};
    ::GetLocaleInfoW(lcid, LOCALE_SDATE, sep, 8);
    for (WCHAR c : s)
        if (c == L'/' || c == L'-' || (sep[0] && c == sep[0] && c != L':'))
            return true;
    return false;
}

// The normalised date text: "yyyy/mm/dd h:mm:ss", the day alone at midnight,
// the time alone on day 0 unless bNamedDay (a typed text that named that
// day). Returns the format word of the date, 0 for a DATE out of the
// platform's range or NaN (no day; the platform would read it as day 0).
DWORD DateFormat(DATE d, bool bNamedDay, Text& out)
{
    // NaN is rejected before the conversion, and the conversion itself fails for values outside
    // its range. In both cases the result is 0, meaning no value.
    SYSTEMTIME st;
    if (std::isnan(d) || !::VariantTimeToSystemTime(d, &st))
        return 0;
    int dateLen = 0, timeOff = 0;
    // Day 0 of the DATE scale, where a text holding only a time of day lands.
    const bool zeroDay = st.wYear == 1899 && st.wMonth == 12 && st.wDay == 30;
    const bool midnight = st.wHour == 0 && st.wMinute == 0 && st.wSecond == 0;
    WCHAR day[16], tod[16];
    swprintf(day, 16, L"%04u/%02u/%02u", st.wYear, st.wMonth, st.wDay);
    swprintf(tod, 16, L"%u:%02u:%02u", st.wHour, st.wMinute, st.wSecond);
    // A typed "10:30" reads as day 0 and names no day, so it is kept as the time alone with
    // DigitBits(0, 0). Once a separator names that day, the full form is written.
    if (zeroDay && !bNamedDay) {
        out = tod;
        dateLen = timeOff = 0;
    } else if (midnight) {
        out = day;
        dateLen = (int)out.size();
        timeOff = 0;
    } else {
        out = day;
        dateLen = (int)out.size();
        // timeOff is where the time of day starts, after the day and SEP. DigitBits packs it with
        // the day's length.
        out += SEP;
        timeOff = (int)out.size();
        out += tod;
    }
    return KindBits(SVK_DATE) | DigitBits(timeOff, dateLen);
}

// ---- classification of a comparison text ----------------------------------------

int Classify(const Text& s)
{
    // Counts character classes in the trimmed, lowered text and proposes a candidate kind. The
    // chosen reader may still refuse the text, and Parse then falls back to boolean or string.
    if (s.empty())
        return SVK_NULL;
    int P = 0, M = 0, D = 0, S = 0, C = 0, H = 0, N = 0, E = 0, A = 0, O = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const WCHAR c = s[i];
        // A "0x" anywhere counts once as H and its 'x' is skipped. Any other 'x' falls into O.
        if (c == L'0' && i + 1 < s.size() && s[i + 1] == L'x') { ++H; ++i; }
        else if (IsDigit(c)) ++N;
        else if (c == L'+') ++P;
        else if (c == L'-') ++M;
        else if (c == L'.') ++D;
        else if (c == L'/') ++S;
        else if (c == L':') ++C;
        else if (c == L'e') ++E;
        else if (c >= L'a' && c <= L'f') ++A;
        else ++O;
    }
    // A colon makes a time candidate when there are at most two colons and two slashes, some
    // digits, no "0x", no 'e' and no plus sign. For example, "12:30" gives C=1 and N=4, so it is a
    // date. O is not consulted here.
    if (C > 0)
        return (C <= 2 && S <= 2 && N > 0 && H == 0 && E == 0 && P == 0) ? SVK_DATE : SVK_STRING;
    if (S > 0)
        return (S <= 2 && N > 0 && H == 0 && E == 0 && P == 0) ? SVK_DATE : SVK_STRING;
    // Any other character, such as a space inside the text or a letter past 'f', makes a string.
    if (O > 0)
        return SVK_STRING;
    // For example, "0x1f" gives H=1, N=1 and A=1, so it is hexadecimal. A point or a sign makes it
    // a string.
    if (H > 0)
        return (H == 1 && D == 0 && P + M == 0 && N + A + E > 0) ? SVK_HEX : SVK_STRING;
    // Hex letters without "0x", as in "1a", or no digits at all make a string.
    if (N == 0 || A > 0)
        return SVK_STRING;
    // Two or more signs without an 'e' are read as a date. For example, "1-2-3" gives M=2 and is a
    // date candidate, while "+1-2" becomes a string.
    if (E == 0 && P + M >= 2)
        return (P == 0 && M <= 2) ? SVK_DATE : SVK_STRING;
    if (E == 0 && D >= 2)
        return SVK_STRING;   // 1.2.3 is no number
    if (E == 0 && D == 1)
        return SVK_POINT;
    if (E == 0)
        return SVK_INTEGER;
    // For example, "-1.5e-3" gives E=1, D=1 and P+M=2, so it is an exponent candidate. A text like
    // "e5" also qualifies here, but ReadExponentText then refuses it.
    return (E == 1 && D <= 1 && P + M <= 2) ? SVK_EXPONENT : SVK_STRING;
}


} // namespace

// ---- construction ---------------------------------------------------------------

void CSearchValue::ReadMemberLocale()
{
    // Re-reads the separator unconditionally, unlike the lazy read in MemberDecimal.
    ReadDecimal();
}

CSearchValue::CSearchValue() : m_format(0) {}

CSearchValue::~CSearchValue() {}

LPCWSTR CSearchValue::GetTypeName() const
{
    switch (Kind()) {
    case SVK_NULL:     return L"Null";
    case SVK_STRING:   return L"String";
    case SVK_INTEGER:
    case SVK_POINT:
    case SVK_EXPONENT: return L"Numeric";
    case SVK_HEX:      return L"Hexadecimal";
    case SVK_DATE:     return L"Date";
    case SVK_BOOLEAN:  return L"Boolean";
    default:           return L"";
    }
}

// Replaces only the kind bits of the format word and keeps the other bits. One pair of enclosing
// double quotes is taken off; a lone quote character is kept as it is. The stored text is
// returned.
LPCOLESTR CSearchValue::SetString(LPCOLESTR psz)
{
    if (!psz)
        psz = L"";
    m_aux.Empty();
    m_format = (m_format & ~SVF_KIND_MASK) | KindBits(SVK_STRING);
    const size_t n = wcslen(psz);
    if (n >= 2 && psz[0] == L'"' && psz[n - 1] == L'"') {
        CBstr inner(psz, 1, (int)n - 2);
        m_text = std::move(inner);
    } else {
        m_text = psz;
    }
    return m_text;
}

// ---- comparison texts -----------------------------------------------------------

namespace {

// Each reading returns the new format word, or 0 when it fails; on success
// the text to store is left in out (the auxiliary text for the exponent form).
// A typed date is read in the user's locale with the user's own formats,
// those the log shows member dates in: a date typed as the log shows it is
// the member's day.
DWORD ReadUserDate(const Text& copy, Text& out)
{
    // Any failure returns 0, so Parse goes on to try true/false and then a string.
    DATE d = 0;
    if (FAILED(::VarDateFromStr(const_cast<LPOLESTR>(copy.c_str()), LOCALE_USER_DEFAULT, 0, &d)))
        return 0;
    return DateFormat(d, NamesDay(copy, LOCALE_USER_DEFAULT), out);
}

// Precondition: copy is not empty, because Classify returned SVK_NULL for the empty text. One
// leading sign is taken, then the leading zeros are skipped.
DWORD ReadInteger(const Text& copy, Text& out)
{
    size_t i = 0;
    bool neg = false;
    if (copy[0] == L'-' || copy[0] == L'+') { neg = copy[0] == L'-'; i = 1; }
    size_t lastZero = Text::npos;
    while (i < copy.size() && copy[i] == L'0') lastZero = i++;
    // A sign right after the leading zeros makes the text no integer.
    if (i < copy.size() && (copy[i] == L'-' || copy[i] == L'+'))
        return 0;
    // An all-zero text points at its last zero and never carries the negative flag. For example,
    // "-000" gives DigitBits(3, 1).
    if (i == copy.size()) {
        if (lastZero == Text::npos || !Fits((int)lastZero))
            return 0;
        out = copy;
        return KindBits(SVK_INTEGER) | DigitBits((int)lastZero, 1);
    }
    const size_t off = i;
    // A plus sign inside the digits rejects the text. A minus sign, as in "12-5", hands the text
    // to the date reader instead.
    for (size_t k = off; k < copy.size(); ++k) {
        if (copy[k] == L'+')
            return 0;
        if (copy[k] == L'-')
            return ReadUserDate(copy, out);
    }
    // The significant digits run from off to the end. For example, "-0042" gives off=3, cnt=2 and
    // the negative flag. The text is refused when Fits rejects the offset or the count.
    const int cnt = (int)(copy.size() - off);
    if (!Fits((int)off) || !Fits(cnt))
        return 0;
    out = copy;
    return KindBits(SVK_INTEGER) | (neg ? SVF_NEGATIVE : 0) | DigitBits((int)off, cnt);
}

// Hexadecimal digits from i (after "0x" and an optional sign); the zero is
// a hexadecimal value of its own, so that it compares with other ones.
DWORD ReadHexDigits(const Text& copy, size_t i, Text& out)
{
    // As with integers, an all-zero run keeps its last zero: "0x00" gives off=3 and cnt=1. A bare
    // "0x" has no digit and yields 0.
    size_t lastZero = Text::npos;
    while (i < copy.size() && copy[i] == L'0') lastZero = i++;
    size_t off = i;
    if (i == copy.size()) {
        if (lastZero == Text::npos)
            return 0;
        off = lastZero;
    }
    // After the zeros, only lowercase hex digits may follow; anything else yields 0.
    for (size_t k = off; k < copy.size(); ++k)
        if (!IsHexDigit(copy[k]))
            return 0;
    const int cnt = (int)(copy.size() - off);
    if (!Fits((int)off) || !Fits(cnt))
        return 0;
    out = copy;
    return KindBits(SVK_HEX) | DigitBits((int)off, cnt);
}

DWORD ReadHex(const Text& copy, Text& out)
{
    // The prefix must open the text. A candidate such as "10x5" fails here and ends up as a
    // string.
    if (copy.size() < 2 || copy[0] != L'0' || copy[1] != L'x')
        return 0;
    return ReadHexDigits(copy, 2, out);
}

// Classify guarantees exactly one '.', so pt is valid. A sign anywhere after the first character
// rejects the text.
DWORD ReadPoint(const Text& copy, Text& out)
{
    size_t i = 0;
    bool neg = false;
    if (copy[0] == L'-' || copy[0] == L'+') { neg = copy[0] == L'-'; i = 1; }
    const size_t pt = copy.find(L'.');
    for (size_t k = i; k < copy.size(); ++k)
        if (copy[k] == L'-' || copy[k] == L'+')
            return 0;
    // Trailing fraction zeros are trimmed, and frac tells whether any fraction digit is left. For
    // example, "12.500" keeps "12.5".
    size_t end = copy.size();
    while (end > pt + 1 && copy[end - 1] == L'0') --end;
    const bool frac = end > pt + 1;
    while (i < pt && copy[i] == L'0') ++i;
    // With a non-zero integer part, the text keeps its sign and leading zeros, and the offset
    // points past them. For example, "012.50" stores "012", SEP and "5", giving DigitBits(1, 2).
    // "12.0" becomes the integer "12".
    if (i < pt) {
        const int cnt = (int)(pt - i);
        if (!Fits((int)i) || !Fits(cnt))
            return 0;
        out = copy.substr(0, frac ? end : pt);
        if (frac)
            out[pt] = SEP;
        return KindBits(frac ? SVK_POINT : SVK_INTEGER) | (neg ? SVF_NEGATIVE : 0) | DigitBits((int)i, cnt);
    }
    // With a zero integer part, the text is rebuilt as "0", SEP and the fraction without the sign,
    // and the sign survives only as the negative flag. For example, "-0.25" is stored as "0", SEP,
    // "25".
    if (frac) {
        out = L"0";
        out += SEP;
        out.append(copy, pt + 1, end - pt - 1);
        return KindBits(SVK_POINT) | (neg ? SVF_NEGATIVE : 0) | DigitBits(0, 1);
    }
    // A value that is zero, such as "0.00", becomes a plain unsigned "0".
    out = L"0";
    return KindBits(SVK_INTEGER) | DigitBits(0, 1);
}

DWORD ReadExponentText(const Text& copy, Text& out)
{
    size_t i = 0;
    bool neg = false;
    if (copy[0] == L'-' || copy[0] == L'+') { neg = copy[0] == L'-'; i = 1; }
    const size_t e = copy.find(L'e', i);
    if (e == Text::npos || e == i)
        return 0;
    // a mantissa is a number: a point alone (".e5") is none
    bool bDigit = false;
    for (size_t k = i; k < e; ++k)
        bDigit = bDigit || IsDigit(copy[k]);
    if (!bDigit)
        return 0;
    // A point is allowed only before the 'e', and a sign only at the start or right after the 'e'.
    // An exponent with no digits, as in "1e", yields 0.
    for (size_t k = i; k < copy.size(); ++k) {
        const WCHAR c = copy[k];
        if (c == L'.' && k > e)
            return 0;
        if ((c == L'-' || c == L'+') && k != e + 1)
            return 0;
    }
    size_t x = e + 1;
    if (x < copy.size() && (copy[x] == L'-' || copy[x] == L'+'))
        ++x;
    if (x == copy.size())
        return 0;
    // The mantissa is split at its point into integer and fraction digits; without a point, the
    // fraction is empty.
    size_t pt = copy.find(L'.', i);
    if (pt == Text::npos || pt > e)
        pt = e;
    CBstr d, f, ex;
    const int r = CSearchValue::NormalizeNumber(copy.data() + i, (int)(pt - i),
                                                copy.data() + (pt < e ? pt + 1 : e),
                                                pt < e ? (int)(e - pt - 1) : 0,
                                                copy.data() + e + 1, (int)(copy.size() - e - 1), d, f, ex);
    // A code of 2 means zero or a single digit with exponent 0, stored as an integer. Zero drops
    // the sign.
    if (r == 2) {
        out = d.m_str;
        const bool z = d.m_str[0] == L'0';
        return KindBits(SVK_INTEGER) | (neg && !z ? SVF_NEGATIVE : 0) | DigitBits(0, 1);
    }
    // A code of 4 means several digits with exponent 0, stored as a point number.
    if (r == 4) {
        out = d.m_str;
        out += SEP;
        out += f.m_str;
        return KindBits(SVK_POINT) | (neg ? SVF_NEGATIVE : 0) | DigitBits(0, 1);
    }
    // A code of -1 means the exponent was too long or not digits, and the text is refused.
    if (r != 7)
        return 0;
    // The stored text is the digit, '.', the fraction, SEP and the exponent. The mantissa's sign
    // is kept only as SVF_MANT_NEGATIVE. The exponent offset skips its minus sign, and the digit
    // count must stay under 8.
    out = d.m_str;
    out += L'.';
    out += f.m_str;
    out += SEP;
    const size_t xs = out.size();
    out += ex.m_str;
    const bool xneg = ex.m_str[0] == L'-';
    const int xoff = (int)xs + (xneg ? 1 : 0);
    const int xcnt = (int)(out.size() - xoff);
    if (!Fits(xoff) || xcnt >= 8)
        return 0;
    return KindBits(SVK_EXPONENT) | (neg ? SVF_MANT_NEGATIVE : 0) | (xneg ? SVF_EXP_NEGATIVE : 0) |
           ((DWORD)xoff << SVF_EXP_OFF_SHIFT) | ((DWORD)xcnt << SVF_EXP_CNT_SHIFT);
}

} // namespace

int CSearchValue::NormalizeNumber(LPCWSTR pszInt, int nInt, LPCWSTR pszFrac, int nFrac,
                                  LPCWSTR pszExp, int nExp, CBstr& d, CBstr& f, CBstr& x)
{
    // The mantissa's sign is dropped; callers carry it themselves.
    if (nInt > 0 && (*pszInt == L'-' || *pszInt == L'+')) { ++pszInt; --nInt; }
    // The exponent: a sign and at most 8 significant digits, so that it
    // cannot wrap.
    bool xneg = false;
    if (nExp > 0 && (*pszExp == L'-' || *pszExp == L'+')) { xneg = *pszExp == L'-'; ++pszExp; --nExp; }
    // Leading exponent zeros are ignored before the 8-digit limit is checked, so "1e000000005" is
    // still accepted.
    while (nExp > 0 && *pszExp == L'0') { ++pszExp; --nExp; }
    if (nExp > 8)
        return -1;
    for (int k = 0; k < nExp; ++k)
        if (!IsDigit(pszExp[k]))
            return -1;
    const CNumber n = MakeNumber(pszInt, nInt, pszFrac, nFrac, ReadExponent(pszExp, nExp, xneg), false);
    if (n.zero) {
        d = L"0";
        f = L"";
        x = L"0";
        return 2;
    }
    // d holds the first significant digit and f the rest. The return codes are 2 for one digit, 4
    // for several digits with exponent 0, and 7 when an exponent remains.
    d = n.digits.substr(0, 1).c_str();
    f = n.digits.substr(1).c_str();
    if (n.exp == 0) {
        x = L"0";
        return n.digits.size() > 1 ? 4 : 2;
    }
    x.Format(L"%lld", n.exp);
    return 7;
}

// Only spaces are trimmed, and the text is lowered before classification. On bad_alloc a CExcept
// is thrown, and the caller must not rely on the value's state.
int CSearchValue::Parse(LPCOLESTR psz)
{
    if (!psz)
        psz = L"";
    try {
        m_format = 0;
        size_t b = 0, e = wcslen(psz);
        while (b < e && psz[b] == L' ') ++b;
        while (e > b && psz[e - 1] == L' ') --e;
        Text copy(psz + b, e - b);
        for (WCHAR& c : copy) c = Lower(c);

        const int cand = Classify(copy);
        // The exponent form keeps its text in m_aux and every other kind uses m_text, so the field
        // the candidate will not use is emptied first.
        if (cand == SVK_EXPONENT)
            m_text.Empty();
        else
            m_aux.Empty();
        if (cand == SVK_NULL)
            return SVK_NULL;
        Text out;
        DWORD fmt = 0;
        switch (cand) {
        case SVK_INTEGER:  fmt = ReadInteger(copy, out); break;
        case SVK_HEX:      fmt = ReadHex(copy, out); break;
        case SVK_POINT:    fmt = ReadPoint(copy, out); break;
        case SVK_DATE:     fmt = ReadUserDate(copy, out); break;
        case SVK_EXPONENT: fmt = ReadExponentText(copy, out); break;
        default: break;
        }
        if (fmt) {
            if ((int)(fmt & SVF_KIND_MASK) == SVK_EXPONENT) {
                m_text.Empty();
                SetRaw(m_aux, out);
            } else {
                m_aux.Empty();
                SetRaw(m_text, out);
            }
            m_format = fmt;
            return Kind();
        }
        // Booleans are recognised only after no reader accepted the text. "true" classifies as a
        // string, so no reader runs and it lands here. It is stored as "t" or "f".
        if (copy == L"true" || copy == L"false") {
            m_text = copy == L"true" ? L"t" : L"f";
            m_aux.Empty();
            m_format = KindBits(SVK_BOOLEAN);
            return SVK_BOOLEAN;
        }
        // Falls back to the original untrimmed, unlowered text. A quoted number such as "\"12\""
        // classifies as a string and keeps 12 as a text, so quoting forces a string comparison.
        SetString(psz);
        return Kind();
    } catch (const std::bad_alloc&) {
        throw CExcept(ZV_ERR_MEMORY_BSTR);
    }
}

// ---- member texts ---------------------------------------------------------------

int CSearchValue::ParseNumberText(LPCOLESTR psz, int nCount)
{
    try {
        m_format = 0;
        if (!psz)
            psz = L"";
        size_t n = wcslen(psz);
        if (nCount >= 0 && (size_t)nCount < n)
            n = (size_t)nCount;
        Text copy(psz, n);
        for (WCHAR& c : copy) c = Lower(c);
        const WCHAR chDec = MemberDecimal();
        size_t s = 0;
        bool neg = false;
        if (!copy.empty() && (copy[0] == L'-' || copy[0] == L'+')) { neg = copy[0] == L'-'; s = 1; }
        // The first 'e' or 'x' after the sign decides between the exponent and the hexadecimal
        // form.
        size_t pos = copy.find_first_of(L"ex", s);
        DWORD fmt = 0;
        Text out;
        if (pos != Text::npos && copy[pos] == L'x') {
            // "0x" and the hexadecimal digits; a sign after the "x" is passed over
            if (pos != s + 1 || copy[s] != L'0')
                return Kind();
            size_t i = pos + 1;
            if (i < copy.size() && (copy[i] == L'-' || copy[i] == L'+'))
                ++i;
            fmt = ReadHexDigits(copy, i, out);
        } else {
            const size_t mEnd = pos == Text::npos ? copy.size() : pos;
            size_t pt = Text::npos;
            int nDigits = 0;
            // The mantissa may hold digits and one point, written either with the user's separator
            // or with '.'. For example, "1,234" in a locale whose separator is '.' stops at the
            // comma.
            for (size_t k = s; k < mEnd; ++k) {
                const WCHAR c = copy[k];
                if (IsDigit(c)) ++nDigits;
                else if ((c == chDec || c == L'.') && pt == Text::npos) pt = k;
                else return Kind();        // no number: no value
            }
            if (nDigits == 0)
                return Kind();
            // The separator is turned into '.' so that the steps below see a single point
            // character.
            if (pt != Text::npos)
                copy[pt] = L'.';
            if (pos != Text::npos) {
                // exponent form: [-]mantissa (with a point) SEP [sign]digits
                size_t x = pos + 1;
                bool xneg = false;
                if (x < copy.size() && (copy[x] == L'-' || copy[x] == L'+')) { xneg = copy[x] == L'-'; ++x; }
                if (x == copy.size())
                    return Kind();
                for (size_t k = x; k < copy.size(); ++k)
                    if (!IsDigit(copy[k]))
                        return Kind();
                out = neg ? L"-" : L"";
                out.append(copy, s, mEnd - s);
                // A mantissa without a point gets one, so "2e5" is stored as "2.", SEP, "5".
                if (pt == Text::npos)
                    out += L'.';
                out += SEP;
                const size_t xStart = out.size();
                out.append(copy, pos + 1, Text::npos);
                size_t xoff = xStart + (x - pos - 1);
                while (xoff < out.size() && out[xoff] == L'0') ++xoff;
                const int xcnt = (int)(out.size() - xoff);
                fmt = KindBits(SVK_EXPONENT) | (neg ? SVF_MANT_NEGATIVE | SVF_MANT_OFFSET : 0) |
                      (xneg ? SVF_EXP_NEGATIVE : 0);
                if (Fits((int)xoff) && xcnt < 8)
                    fmt |= ((DWORD)xoff << SVF_EXP_OFF_SHIFT) | ((DWORD)xcnt << SVF_EXP_CNT_SHIFT);
                m_text.Empty();
                SetRaw(m_aux, out);
                m_format = fmt;
                return Kind();
            }
            // A plain number keeps its sign and leading zeros, and the offset skips only the sign.
            // For example, "-12,5" in a comma locale stores "-12", SEP, "5" with DigitBits(1, 2).
            out = copy;
            if (pt != Text::npos) {
                out[pt] = SEP;
                const int cnt = (int)(pt - s);
                fmt = KindBits(SVK_POINT) | (neg ? SVF_NEGATIVE : 0);
                if (Fits((int)s) && Fits(cnt))
                    fmt |= DigitBits((int)s, cnt);
                else
                    fmt = 0;
            } else {
                const int cnt = (int)(copy.size() - s);
                fmt = (Fits((int)s) && Fits(cnt))
                          ? KindBits(SVK_INTEGER) | (neg ? SVF_NEGATIVE : 0) | DigitBits((int)s, cnt)
                          : 0;
            }
        }
        if (fmt) {
            m_aux.Empty();
            SetRaw(m_text, out);
            m_format = fmt;
        }
        return Kind();
    } catch (const std::bad_alloc&) {
        throw CExcept(ZV_ERR_MEMORY_BSTR);
    }
}

// Member dates never name day 0, so a time-only date is kept as the time alone. When DateFormat
// returns 0, the format and texts are left unchanged.
void CSearchValue::SetDate(DATE d)
{
    try {
        Text out;
        const DWORD fmt = DateFormat(d, false, out);
        if (fmt) {
            m_aux.Empty();
            SetRaw(m_text, out);
            m_format = fmt;
        }
    } catch (const std::bad_alloc&) {
        throw CExcept(ZV_ERR_MEMORY_BSTR);
    }
}

// Only "true" or "false", in any case, set a value. m_aux is always emptied, while m_text and
// m_format stay as they were for any other text or for null.
void CSearchValue::ParseBooleanText(LPCOLESTR psz)
{
    m_aux.Empty();
    if (!psz)
        return;
    Text t(psz);
    for (WCHAR& c : t) c = Lower(c);
    if (t == L"true") {
        m_text = L"t";
        m_format = KindBits(SVK_BOOLEAN);
    } else if (t == L"false") {
        m_text = L"f";
        m_format = KindBits(SVK_BOOLEAN);
    }
}
