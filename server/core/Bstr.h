// A never-null holder of an OLE Automation string. Every allocation failure
// throws CExcept(11) and leaves the previous text in place. Texts end at their
// first NUL character whatever the BSTR length prefix says.
//
// A holder made with LOG_STRINGS (the texts of the log entries) keeps its text
// in CLogStrings: every text it is given later goes there too, and the text
// never leaves it for another holder (a move copies it). Its text is a BSTR to
// every reader; only the holder frees or reallocates it.
#pragma once
#include <windows.h>
#include <oleauto.h>

class CBstr {
public:
    CBstr();                                           // ""
    CBstr(LPCOLESTR psz);                              // copy; null gives ""
    explicit CBstr(int nZeros);                        // nZeros characters '0'
    CBstr(LPCOLESTR psz, int nFirst, int nCount);      // substring; stops at a NUL
    CBstr(const CBstr& src);                           // an ordinary BSTR, whatever src holds
    enum ELogStrings { LOG_STRINGS };
    explicit CBstr(ELogStrings);                       // "" in CLogStrings
    ~CBstr();

    // Registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"; GUID_NULL gives "".
    static CBstr FromGuid(GUID guid);

    LPCOLESTR operator=(LPCOLESTR psz);                // null gives ""
    CBstr& operator=(const CBstr& src);
    // Swaps the texts; with a text of CLogStrings on either side the source's
    // whole text (its stored length) is copied instead, and may throw 11.
    CBstr& operator=(CBstr&& src);
    // Takes a BSTR that the platform allocated (null gives ""): the holder
    // owns it, or, in CLogStrings, a copy of its whole stored length and the
    // BSTR is freed. The BSTR is the holder's even when that throws 11.
    void Attach(BSTR bstr);

    LPCOLESTR Append(LPCOLESTR psz);                   // null leaves the text unchanged
    LPCOLESTR Format(LPCOLESTR pszFormat, ...);        // wide printf rules, "%s" is a wide string
    LPCOLESTR FormatV(LPCOLESTR pszFormat, va_list args);
    // TRUE when the first n characters of pszPattern occur in the text;
    // bCase FALSE folds only A-Z to a-z.
    BOOL Contains(LPCOLESTR pszPattern, int n, BOOL bCase) const;
    // Strips U+0020 at both ends into a fitting new string, so that the length
    // prefix stays that of the text; without memory for it throws 11 and the
    // text stays as it was. Nothing to strip allocates nothing.
    LPCOLESTR Trim();
    // The number between the first two and last two characters ("[ 12 ]" -> 12),
    // -1 when the inner part is not all digits or does not fit an int.
    int GetBracketIndex() const;
    LPCOLESTR SetInt(int n);                           // signed decimal

    int Length() const;                                // characters up to the first NUL
    void Empty();                                      // "" reusing the storage; throws 11
    BOOL IsEmpty() const { return m_str[0] == 0; }

    operator LPCOLESTR() const { return m_str; }
    operator BSTR() const { return m_str; }

    BSTR m_str;                                        // never null

private:
    void Assign(LPCOLESTR psz, UINT nLen);             // replaces m_str, throws 11
    // A new text of nLen characters from psz (null: not filled) where this
    // holder keeps its texts; throws 11.
    BSTR NewText(LPCOLESTR psz, UINT nLen) const;
    // Puts a new text of this holder in place of the old one, which is freed.
    void Replace(BSTR b);
};
