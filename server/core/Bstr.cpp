/*
 * Keeps m_str pointing at a live string at every moment: each constructor allocates before the
 * object exists, and each change obtains its new text before the old one is freed, so a throw
 * leaves the old text in place. Storage comes from either the platform BSTR allocator or
 * CLogStrings. CLogStrings::Owns on the current text picks the store, and NewText, Assign and
 * FreeText route each allocation and release to it. Lengths come from TextLen, which counts to the
 * first NUL rather than reading the length prefix.
 */
#include "server/core/Bstr.h"
#include "server/core/Except.h"
#include "server/core/LogStrings.h"
#include <cwchar>
#include <cstdarg>
#include <climits>

namespace {

inline UINT TextLen(LPCOLESTR psz)
{
    // A null pointer counts as zero characters, so callers can pass it straight through.
    return psz ? (UINT)wcslen(psz) : 0;
}

BSTR AllocOrThrow(LPCOLESTR psz, UINT nLen)
{
    // With a null psz the platform allocates nLen unfilled characters plus a terminator; the
    // nZeros constructor, Append and FormatV rely on this and fill the text themselves.
    BSTR b = ::SysAllocStringLen(psz, nLen);
    if (!b)
        throw CExcept(ZV_ERR_MEMORY_BSTR);
    return b;
}

void FreeText(BSTR b)
{
    // Each text is freed by the store that made it; Owns decides.
    if (CLogStrings::Owns(b))
        CLogStrings::Free(b);
    else
        ::SysFreeString(b);
}

} // namespace

CBstr::CBstr() : m_str(AllocOrThrow(L"", 0)) {}

CBstr::CBstr(LPCOLESTR psz) : m_str(AllocOrThrow(psz ? psz : L"", TextLen(psz))) {}

// A zero or negative count gives an empty string, and the loop then does not run.
CBstr::CBstr(int nZeros) : m_str(AllocOrThrow(nullptr, nZeros > 0 ? (UINT)nZeros : 0))
{
    for (int i = 0; i < nZeros; ++i)
        m_str[i] = L'0';
}

CBstr::CBstr(LPCOLESTR psz, int nFirst, int nCount) : m_str(nullptr)
{
    UINT nLen = 0;
    // For psz L"abcdef", nFirst 2 and nCount 3 the result is "cde"; with nCount 10, wcsnlen stops
    // at the NUL and gives "cdef".
    if (psz && nCount > 0 && nFirst >= 0) {
        psz += nFirst;
        nLen = (UINT)wcsnlen(psz, (size_t)nCount);
    }
    // When nothing is taken, L"" is passed so that no character is read from psz.
    m_str = AllocOrThrow(nLen ? psz : L"", nLen);
}

// The copy always comes from the platform allocator, even when src keeps its text in CLogStrings.
CBstr::CBstr(const CBstr& src) : m_str(AllocOrThrow(src.m_str, TextLen(src.m_str))) {}

CBstr::CBstr(ELogStrings) : m_str(CLogStrings::Alloc(L"", 0))
{
    if (!m_str)
        throw CExcept(ZV_ERR_MEMORY_BSTR);
}

CBstr::~CBstr()
{
    FreeText(m_str);
}

BSTR CBstr::NewText(LPCOLESTR psz, UINT nLen) const
{
    // The new text goes to the store of the current text, so a LOG_STRINGS holder stays in
    // CLogStrings.
    if (!CLogStrings::Owns(m_str))
        return AllocOrThrow(psz, nLen);
    BSTR b = CLogStrings::Alloc(psz, nLen);
    if (!b)
        throw CExcept(ZV_ERR_MEMORY_BSTR);
    return b;
}

void CBstr::Replace(BSTR b)
{
    FreeText(m_str);
    m_str = b;
}

CBstr CBstr::FromGuid(GUID guid)
{
    static const GUID zero = {};
    if (memcmp(&guid, &zero, sizeof(GUID)) == 0)
        return CBstr();
    WCHAR buf[40];
    if (::StringFromGUID2(guid, buf, 40) == 0)
        return CBstr();
    return CBstr(buf);
}

void CBstr::Assign(LPCOLESTR psz, UINT nLen)
{
    if (CLogStrings::Owns(m_str)) {
        BSTR b = CLogStrings::Resize(m_str, psz, nLen);
        if (!b)
            throw CExcept(ZV_ERR_MEMORY_BSTR);
        m_str = b;
        return;
    }
    // A source inside our own buffer would be freed by the reallocation.
    if (m_str && psz >= m_str && psz <= m_str + ::SysStringLen(m_str)) {
        Replace(AllocOrThrow(psz, nLen));
        return;
    }
    // Reallocates m_str and copies psz into it; on failure m_str is left as it was, so the holder
    // still has a valid text.
    if (!::SysReAllocStringLen(&m_str, psz, nLen))
        throw CExcept(ZV_ERR_MEMORY_BSTR);
}

LPCOLESTR CBstr::operator=(LPCOLESTR psz)
{
    Assign(psz ? psz : L"", TextLen(psz));
    return m_str;
}

CBstr& CBstr::operator=(const CBstr& src)
{
    // Self-assignment is skipped, so the source is never read from storage that is being replaced.
    if (this != &src)
        Assign(src.m_str, TextLen(src.m_str));
    return *this;
}

CBstr& CBstr::operator=(CBstr&& src)
{
    if (this == &src)
        return *this;
    if (CLogStrings::Owns(m_str) || CLogStrings::Owns(src.m_str)) {
        Assign(src.m_str, ::SysStringLen(src.m_str));
        return *this;
    }
    // A plain swap: src takes the old text, and its destructor frees it.
    BSTR t = m_str;
    m_str = src.m_str;
    src.m_str = t;
    return *this;
}

void CBstr::Attach(BSTR bstr)
{
    if (!bstr) {
        *this = L"";
        return;
    }
    // An ordinary holder takes the BSTR itself and frees its previous text.
    if (!CLogStrings::Owns(m_str)) {
        Replace(bstr);
        return;
    }
    // The BSTR is freed on both paths, whether the copy succeeds or throws.
    try {
        Assign(bstr, ::SysStringLen(bstr));
    } catch (...) {
        ::SysFreeString(bstr);
        throw;
    }
    ::SysFreeString(bstr);
}

LPCOLESTR CBstr::Append(LPCOLESTR psz)
{
    if (!psz || !*psz)
        return m_str;
    UINT n1 = TextLen(m_str), n2 = TextLen(psz);
    // Keeps the sum within UINT_MAX / 2. For example, n1 = UINT_MAX / 2 - 3 and n2 = 4 throws
    // instead of wrapping.
    if (n2 > UINT_MAX / 2 - n1)
        throw CExcept(ZV_ERR_MEMORY_BSTR);
    BSTR b = NewText(nullptr, n1 + n2);
    memcpy(b, m_str, n1 * sizeof(WCHAR));
    memcpy(b + n1, psz, n2 * sizeof(WCHAR));
    b[n1 + n2] = 0;
    Replace(b);
    return m_str;
}

LPCOLESTR CBstr::Format(LPCOLESTR pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    try {
        FormatV(pszFormat, args);
    } catch (...) {
        va_end(args);
        throw;
    }
    va_end(args);
    return m_str;
}

LPCOLESTR CBstr::FormatV(LPCOLESTR pszFormat, va_list args)
{
    if (!pszFormat)
        pszFormat = L"";
    // Most texts fit a small buffer: format there first, measure only when not.
    WCHAR small[256];
    va_list a1;
    va_copy(a1, args);
    // Each pass gets its own va_copy, because a va_list that has been read once cannot be read
    // again. The result must be below 256 because a text of exactly 256 characters fills the
    // buffer with no terminator.
    int n = _vsnwprintf(small, 256, pszFormat, a1);
    va_end(a1);
    if (n >= 0 && n < 256) {
        Assign(small, (UINT)n);
        return m_str;
    }
    va_list a2;
    va_copy(a2, args);
    // Counts the characters without the terminator. NewText(nullptr, n) then gives room for n plus
    // one.
    n = _vscwprintf(pszFormat, a2);
    va_end(a2);
    if (n < 0)
        throw CExcept(ZV_ERR_MEMORY_BSTR);
    BSTR b = NewText(nullptr, (UINT)n);
    va_list a3;
    va_copy(a3, args);
    _vsnwprintf(b, (size_t)n + 1, pszFormat, a3);
    va_end(a3);
    b[n] = 0;
    Replace(b);
    return m_str;
}

BOOL CBstr::Contains(LPCOLESTR pszPattern, int n, BOOL bCase) const
{
    // An empty pattern is found in any text, even when pszPattern is null.
    if (n <= 0)
        return TRUE;
    if (!pszPattern)
        return FALSE;
    int nLen = (int)TextLen(m_str);
    // When n exceeds the text length the loop does not run and the result is FALSE.
    for (int pos = 0; pos <= nLen - n; ++pos) {
        const WCHAR* t = m_str + pos;
        int i = 0;
        if (bCase) {
            while (i < n && t[i] == pszPattern[i])
                ++i;
        } else {
            while (i < n) {
                WCHAR a = t[i], b = pszPattern[i];
                if (a >= L'A' && a <= L'Z') a += L'a' - L'A';
                if (b >= L'A' && b <= L'Z') b += L'a' - L'A';
                if (a != b)
                    break;
                ++i;
            }
        }
        if (i == n)
            return TRUE;
    }
    return FALSE;
}

LPCOLESTR CBstr::Trim()
{
    UINT nLen = TextLen(m_str);
    UINT nEnd = nLen;
    while (nEnd > 0 && m_str[nEnd - 1] == L' ')
        --nEnd;
    // For "  ab " this gives nEnd 4 and nStart 2, and the copy is "ab". Tabs and other spaces are
    // not stripped.
    UINT nStart = 0;
    while (nStart < nEnd && m_str[nStart] == L' ')
        ++nStart;
    if (nStart == 0 && nEnd == nLen)
        return m_str;
    // A fitting copy keeps the length prefix true to the text; without
    // memory for one the text stays as it was.
    Replace(NewText(m_str + nStart, nEnd - nStart));
    return m_str;
}

int CBstr::GetBracketIndex() const
{
    const WCHAR* p = m_str;
    int nLen = 0;
    while (p[nLen])
        ++nLen;
    if (nLen < 5)
        return -1;
    int nValue = 0;
    // The outer two characters on each side are not inspected. For "[ 12 ]" nLen is 6 and the
    // digits at positions 2 and 3 give 12. "[12]" has nLen 4 and gives -1.
    for (int i = 2; i < nLen - 2; ++i) {
        unsigned d = (unsigned)(p[i] - L'0');
        if (d > 9)
            return -1;
        // 214748364 followed by 7 gives INT_MAX; followed by 8, the limit (INT_MAX - 8) / 10 =
        // 214748363 is exceeded and the result is -1.
        if (nValue > (INT_MAX - (int)d) / 10)
            return -1;
        nValue = nValue * 10 + (int)d;
    }
    return nValue;
}

LPCOLESTR CBstr::SetInt(int n)
{
    WCHAR buf[16];
    WCHAR* p = buf + 15;
    *p = 0;
    // Negating in unsigned form handles INT_MIN: -2147483648 becomes 2147483648. Ten digits, a
    // sign and a NUL fit the 16-character buffer.
    unsigned u = n < 0 ? 0u - (unsigned)n : (unsigned)n;
    do {
        *--p = (WCHAR)(L'0' + u % 10);
        u /= 10;
    } while (u);
    if (n < 0)
        *--p = L'-';
    Assign(p, (UINT)(buf + 15 - p));
    return m_str;
}

int CBstr::Length() const
{
    return (int)TextLen(m_str);
}

void CBstr::Empty()
{
    // A text that is already empty, with a zero stored length, needs no call. Otherwise Assign
    // reuses the storage through reallocation or Resize.
    if (m_str[0] == 0 && ::SysStringLen(m_str) == 0)
        return;
    Assign(L"", 0);
}
