// Member nodes made from single values: type and value texts of every
// VARIANT type, by value and by reference, objects and arrays, pair names.
#include "TestObjects.h"
#include "server/capture/LogValue.h"
#include <cstring>
#include <limits>

namespace {

// One row of the table: the label names the case in the failure trace, and the expected texts are
// compared with the node's type and value texts. The value is compared exactly, or as a prefix
// when bPrefix is set.
struct CValueCase {
    const char* label;
    VARTYPE vt;
    std::function<void(VARIANT&)> set;   // fills the value (vt is set afterwards)
    LPCWSTR type;                        // by value
    LPCWSTR value;                       // expected value text (a prefix with bPrefix)
    // Set only for SCODE cases, whose text is the hex code followed by whatever message the system
    // has for it.
    bool bPrefix = false;
};

// A function-local static, so the table is built once, on the first call, and shared by every
// later loop.
const std::vector<CValueCase>& Cases()
{
    // Worked texts: SHORT -1 gives "-1, 0xffff", decimal and then hex padded to the type's width
    // (four digits for two bytes, eight for four). CURRENCY 15000 is scaled by 10000, giving 1.5.
    // DATE 2.0 is day 2 counted from 30 Dec 1899, which is 1/1/1900. DECIMAL 125 at scale 1 gives
    // 12.5. Any nonzero VARIANT_BOOL reads True.
    static const std::vector<CValueCase> cases = {
        { "EMPTY", VT_EMPTY, [](VARIANT&) {}, L"(empty)", L"" },
        { "NULL", VT_NULL, [](VARIANT&) {}, L"null", L"" },
        { "I2", VT_I2, [](VARIANT& v) { v.iVal = -1; }, L"SHORT", L"-1, 0xffff" },
        { "I2b", VT_I2, [](VARIANT& v) { v.iVal = -2; }, L"SHORT", L"-2, 0xfffe" },
        { "I4", VT_I4, [](VARIANT& v) { v.lVal = 255; }, L"LONG", L"255, 0x000000ff" },
        { "R4", VT_R4, [](VARIANT& v) { v.fltVal = 1.5f; }, L"FLOAT", L"1.5" },
        { "R8", VT_R8, [](VARIANT& v) { v.dblVal = 2.25; }, L"DOUBLE", L"2.25" },
        { "CY", VT_CY, [](VARIANT& v) { v.cyVal.int64 = 15000; }, L"CURRENCY", L"1.5" },
        { "DATE", VT_DATE, [](VARIANT& v) { v.date = 2.0; }, L"DATE", L"1/1/1900" },
        // Dates that name no day have no text (NaN is not day 0).
        { "DATEinf", VT_DATE, [](VARIANT& v) { v.date = std::numeric_limits<double>::infinity(); }, L"DATE", L"" },
        { "DATE-inf", VT_DATE, [](VARIANT& v) { v.date = -std::numeric_limits<double>::infinity(); }, L"DATE", L"" },
        { "DATEnan", VT_DATE, [](VARIANT& v) { v.date = std::numeric_limits<double>::quiet_NaN(); }, L"DATE", L"" },
        { "DATE-nan", VT_DATE, [](VARIANT& v) { v.date = -std::numeric_limits<double>::quiet_NaN(); }, L"DATE", L"" },
        { "BSTR", VT_BSTR, [](VARIANT& v) { v.bstrVal = SysAllocString(L"abc"); }, L"BSTR", L"abc" },
        { "BSTRnull", VT_BSTR, [](VARIANT& v) { v.bstrVal = nullptr; }, L"BSTR", L"" },
        { "DISPATCHnull", VT_DISPATCH, [](VARIANT& v) { v.pdispVal = nullptr; }, L"IDispatch*", L"(NULL)" },
        { "ERROR", VT_ERROR, [](VARIANT& v) { v.scode = DISP_E_PARAMNOTFOUND; }, L"SCODE",
          L"0x80020004, ", true },
        { "ERRORtext", VT_ERROR, [](VARIANT& v) { v.scode = E_OUTOFMEMORY; }, L"SCODE",
          L"0x8007000e, ", true },
        { "BOOL1", VT_BOOL, [](VARIANT& v) { v.boolVal = 1; }, L"VARIANT_BOOL", L"True" },
        { "BOOLtrue", VT_BOOL, [](VARIANT& v) { v.boolVal = VARIANT_TRUE; }, L"VARIANT_BOOL", L"True" },
        { "BOOL0", VT_BOOL, [](VARIANT& v) { v.boolVal = 0; }, L"VARIANT_BOOL", L"False" },
        { "UNKNOWNnull", VT_UNKNOWN, [](VARIANT& v) { v.punkVal = nullptr; }, L"IUnknown*", L"" },
        { "DECIMAL", VT_DECIMAL,
          [](VARIANT& v) { DECIMAL d = {}; d.scale = 1; d.Lo32 = 125; v.decVal = d; }, L"DECIMAL", L"12.5" },
        { "I1", VT_I1, [](VARIANT& v) { v.cVal = (CHAR)-1; }, L"CHAR", L"-1, 0xff" },
        { "UI1", VT_UI1, [](VARIANT& v) { v.bVal = 200; }, L"BYTE", L"200, 0xc8" },
        { "UI2", VT_UI2, [](VARIANT& v) { v.uiVal = 65535; }, L"USHORT", L"65535, 0xffff" },
        { "UI4", VT_UI4, [](VARIANT& v) { v.ulVal = 0xFFFFFFFFu; }, L"ULONG", L"4294967295, 0xffffffff" },
        { "I8", VT_I8, [](VARIANT& v) { v.llVal = -1; }, L"LONGLONG", L"-1, 0xffffffffffffffff" },
        { "UI8", VT_UI8, [](VARIANT& v) { v.ullVal = 0x1234567890ULL; }, L"ULONGLONG",
          L"78187493520, 0x0000001234567890" },
        { "INT", VT_INT, [](VARIANT& v) { v.intVal = -5; }, L"INT", L"-5, 0xfffffffb" },
        { "UINT", VT_UINT, [](VARIANT& v) { v.uintVal = 0xFFFFFFFFu; }, L"UINT", L"4294967295, 0xffffffff" },
        { "VARIANT", VT_VARIANT, [](VARIANT&) {}, L"VARIANT*", L"" },
        { "VOID", VT_VOID, [](VARIANT&) {}, L"VOID", L"" },
        { "HRESULT", VT_HRESULT, [](VARIANT& v) { v.lVal = E_FAIL; }, L"HRESULT", L"" },
        { "RECORD", VT_RECORD, [](VARIANT& v) { v.pvRecord = nullptr; v.pRecInfo = nullptr; }, L"", L"" },
        { "code15", 15, [](VARIANT&) {}, L"", L"" },
        { "code26", 26, [](VARIANT&) {}, L"", L"" },
        { "vector", VT_VECTOR | VT_I4, [](VARIANT&) {}, L"", L"" },
    };
    return cases;
}

// A date keeps its DATE (the search compares it, not the text); every other
// plain value has key 0 and flags 0.
void ExpectKeptDate(const CLogEntry& e, VARTYPE vt, const VARIANT& v)
{
    DATE d = -1;
    if (vt == VT_DATE) {
        // A date entry carries only LOGF_DATE_VALUE: no key and no loadable kind, so nothing can
        // be loaded beneath it.
        EXPECT_EQ(LOGF_DATE_VALUE, e.m_flags);
        EXPECT_TRUE(e.GetDateValue(d));
        EXPECT_EQ(0, memcmp(&v.date, &d, sizeof(d)));   // every bit, a NaN's too
    } else {
        EXPECT_EQ(0u, e.m_key);
        EXPECT_EQ(0u, e.m_flags);
        EXPECT_FALSE(e.GetDateValue(d));
    }
}

// By-reference text of a by-value type text, "" where the code has none.
std::wstring RefType(VARTYPE vt, LPCWSTR pszType)
{
    // Mirrors the by-reference rule: the listed codes, code 15 and anything above VT_HRESULT
    // (RECORD, 26, vector) get "" by reference. The others just add a star, so "LONG" becomes
    // "LONG*" and "IDispatch*" becomes "IDispatch**".
    if (vt > VT_HRESULT || vt == VT_EMPTY || vt == VT_NULL || vt == VT_VOID || vt == VT_HRESULT || vt == 15)
        return L"";
    return std::wstring(pszType) + L"*";
}

} // namespace

class LogValue : public CaptureTest {};

// One table: every case by value and then by reference to the same data.
TEST_F(LogValue, EveryTypeByValueAndByReference)
{
    for (const CValueCase& c : Cases()) {
        SCOPED_TRACE(c.label);
        VARIANT v;
        VariantInit(&v);
        // The lambda fills only the union and vt is written after it. The VariantClear at the end
        // then frees by the case's own type, such as the BSTR case's string.
        c.set(v);
        v.vt = c.vt;

        // A single value makes one leaf node, so the next, back and children links are all checked
        // to be null below.
        CLogNode* p = NodeFromVariant(&v, L"name");
        ASSERT_NE(nullptr, p->m_pEntry);
        EXPECT_STREQ(L"name", p->m_pEntry->m_name.m_str);
        EXPECT_STREQ(c.type, p->m_pEntry->m_type.m_str);
        std::wstring value = p->m_pEntry->m_value.m_str;
        if (c.bPrefix) {
            EXPECT_EQ(0u, value.find(c.value)) << Narrow(value);
            // The system's text follows where it has one (with its line break).
            WCHAR* pszMsg = nullptr;
            // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates pszMsg, which must go back
            // through LocalFree. If the code has no system text, the value is exactly the hex
            // prefix.
            if (FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM,
                               nullptr, (DWORD)v.scode, 0, (LPWSTR)&pszMsg, 0, nullptr)) {
                EXPECT_EQ(std::wstring(c.value) + pszMsg, value);
                LocalFree(pszMsg);
            } else {
                EXPECT_EQ(std::wstring(c.value), value);
            }
        } else {
            EXPECT_EQ(std::wstring(c.value), value);
        }
        ExpectKeptDate(*p->m_pEntry, c.vt, v);
        EXPECT_EQ(nullptr, p->m_pNext);
        EXPECT_EQ(nullptr, p->m_pBack);
        EXPECT_EQ(nullptr, p->m_pChildren);

        // VT_VARIANT by reference needs a VARIANT* to another VARIANT rather than a pointer into
        // this union; that case is tested on its own further down. Vector codes are left out as
        // well.
        if ((c.vt & VT_VECTOR) == 0 && c.vt != VT_VARIANT) {
            VARIANT r;
            VariantInit(&r);
            r.vt = (VARTYPE)(c.vt | VT_BYREF);
            // lVal sits at the start of the union, where iVal, dblVal, bstrVal and the rest also
            // lie, so the reference sees the same data as the by-value pass. DECIMAL overlaps the
            // whole VARIANT, so it is addressed by decVal.
            r.byref = (c.vt == VT_DECIMAL) ? (void*)&v.decVal : (void*)&v.lVal;
            CLogNode* q = NodeFromVariant(&r, L"ref");
            EXPECT_EQ(RefType(c.vt, c.type), std::wstring(q->m_pEntry->m_type.m_str));
            std::wstring refValue = q->m_pEntry->m_value.m_str;
            // These codes carry no value text by reference, even where the by-value text is empty
            // anyway.
            if (c.vt == VT_EMPTY || c.vt == VT_NULL || c.vt == VT_VOID || c.vt == VT_HRESULT ||
                c.vt == 15 || c.vt == 26) {
                EXPECT_EQ(L"", refValue);
            } else if (c.bPrefix) {
                EXPECT_EQ(0u, refValue.find(c.value)) << Narrow(refValue);
            } else {
                EXPECT_EQ(std::wstring(c.value), refValue) << Narrow(refValue);
            }
            // A date read through a reference must still keep the same DATE bits as the by-value
            // node.
            ExpectKeptDate(*q->m_pEntry, c.vt, v);
            FreeNodeTree(q);
        }
        FreeNodeTree(p);
        VariantClear(&v);
    }
}

TEST_F(LogValue, ObjectsAndArraysCarryTheirPointerAsKey)
{
    CTestDisp obj(nullptr);
    IDispatch* pDisp = &obj;
    SAFEARRAY* psa = MakeVariantArray({ { 2, 0 } });

    VARIANT v = VDisp(pDisp);
    CLogNode* p = NodeFromVariant(&v, L"o");
    EXPECT_STREQ(L"IDispatch*", p->m_pEntry->m_type.m_str);
    EXPECT_STREQ(L"", p->m_pEntry->m_value.m_str);
    // The key is the interface pointer itself. The flags hold LOGF_LOADABLE with the kind shifted
    // into the second byte, which is where Kind() reads it from.
    EXPECT_EQ((DWORD_PTR)pDisp, p->m_pEntry->m_key);
    EXPECT_EQ((DWORD)LOGK_OBJECT, p->m_pEntry->Kind());
    EXPECT_EQ((DWORD)(LOGF_LOADABLE | (LOGK_OBJECT << 8)), p->m_pEntry->m_flags);

    VARIANT r;
    r.vt = VT_DISPATCH | VT_BYREF;
    r.ppdispVal = &pDisp;
    CLogNode* q = NodeFromVariant(&r, L"oref");
    EXPECT_STREQ(L"IDispatch**", q->m_pEntry->m_type.m_str);
    // The by-reference node keys on the pointee, not on the address of the local pDisp, so both
    // nodes share one key.
    EXPECT_EQ((DWORD_PTR)pDisp, q->m_pEntry->m_key);
    EXPECT_EQ((DWORD)LOGK_OBJECT, q->m_pEntry->Kind());

    VARIANT a = VArray(psa);
    CLogNode* s = NodeFromVariant(&a, L"a");
    EXPECT_STREQ(L"SAFEARRAY*", s->m_pEntry->m_type.m_str);
    EXPECT_EQ((DWORD_PTR)psa, s->m_pEntry->m_key);
    EXPECT_EQ((DWORD)(LOGF_LOADABLE | (LOGK_ARRAY << 8)), s->m_pEntry->m_flags);

    VARIANT ar;
    ar.vt = VT_ARRAY | VT_VARIANT | VT_BYREF;
    ar.pparray = &psa;
    CLogNode* t = NodeFromVariant(&ar, L"aref");
    EXPECT_STREQ(L"SAFEARRAY**", t->m_pEntry->m_type.m_str);
    EXPECT_EQ((DWORD_PTR)psa, t->m_pEntry->m_key);
    EXPECT_EQ((DWORD)LOGK_ARRAY, t->m_pEntry->Kind());

    // An array of objects is an array; a plain-typed array too.
    VARIANT ao;
    // The kind follows VT_ARRAY alone, whatever the element type is.
    ao.vt = VT_ARRAY | VT_DISPATCH;
    ao.parray = psa;
    CLogNode* u = NodeFromVariant(&ao, L"ao");
    EXPECT_STREQ(L"SAFEARRAY*", u->m_pEntry->m_type.m_str);
    EXPECT_EQ((DWORD)LOGK_ARRAY, u->m_pEntry->Kind());

    // A null array.
    VARIANT an;
    an.vt = VT_ARRAY | VT_I4;
    an.parray = nullptr;
    // A null array shows "(NULL)" with key 0 and no flags, so it is not loadable.
    CLogNode* w = NodeFromVariant(&an, L"an");
    EXPECT_STREQ(L"(NULL)", w->m_pEntry->m_value.m_str);
    EXPECT_EQ(0u, w->m_pEntry->m_flags);
    EXPECT_EQ(0u, w->m_pEntry->m_key);

    FreeNodeTree(p);
    FreeNodeTree(q);
    FreeNodeTree(s);
    FreeNodeTree(t);
    FreeNodeTree(u);
    FreeNodeTree(w);
    SafeArrayDestroy(psa);
    // The object starts with one reference. Nodes keep its raw pointer as a key without taking a
    // reference of their own, so the count is unchanged after they are freed.
    EXPECT_EQ(1, obj.Refs()) << "making a node takes no reference";
}

// A client's reference to nothing is recorded with its type and an empty value.
TEST_F(LogValue, NullReferencesGiveEmptyValues)
{
    // Each type is given by reference through a null pointer, including objects, arrays and
    // VARIANT itself.
    const VARTYPE types[] = { VT_I4, VT_BSTR, VT_DISPATCH, VT_UNKNOWN, VT_VARIANT, VT_DECIMAL,
                              VT_ARRAY | VT_VARIANT, VT_ERROR, VT_DATE, VT_INT };
    for (VARTYPE t : types) {
        VARIANT r;
        r.vt = (VARTYPE)(t | VT_BYREF);
        r.byref = nullptr;
        CLogNode* p = NodeFromVariant(&r, L"n");
        // The type text still comes from the by-reference code, as the last check spells out for
        // VT_I4.
        EXPECT_STREQ(VarTypeName((VARTYPE)(t | VT_BYREF)), p->m_pEntry->m_type.m_str);
        EXPECT_STREQ(L"", p->m_pEntry->m_value.m_str) << t;
        EXPECT_EQ(0u, p->m_pEntry->m_flags) << t;
        EXPECT_EQ(0u, p->m_pEntry->m_key) << t;
        FreeNodeTree(p);
    }
    EXPECT_STREQ(L"LONG*", VarTypeName(VT_I4 | VT_BYREF));
}

// A reference to a VARIANT gets key 0 and the member kind even though the inner VARIANT holds an
// object. The object is therefore not reached, and its count stays at 1.
TEST_F(LogValue, ReferenceToVariantIsAPlainMember)
{
    CTestDisp obj(nullptr);
    VARIANT inner = VDisp(&obj);
    VARIANT r;
    r.vt = VT_VARIANT | VT_BYREF;
    r.pvarVal = &inner;
    CLogNode* p = NodeFromVariant(&r, L"v");
    EXPECT_STREQ(L"VARIANT**", p->m_pEntry->m_type.m_str);
    EXPECT_EQ((DWORD)LOGK_MEMBER, p->m_pEntry->Kind());
    EXPECT_EQ(0u, p->m_pEntry->m_key);
    FreeNodeTree(p);
    EXPECT_EQ(1, obj.Refs());
}

TEST_F(LogValue, TypeTextsOfCombinedCodes)
{
    EXPECT_STREQ(L"SAFEARRAY*", VarTypeName(VT_ARRAY | VT_I4));
    EXPECT_STREQ(L"SAFEARRAY*", VarTypeName(VT_ARRAY | VT_DISPATCH));
    EXPECT_STREQ(L"SAFEARRAY**", VarTypeName(VT_ARRAY | VT_BYREF | VT_BSTR));
    EXPECT_STREQ(L"", VarTypeName(VT_VOID | VT_BYREF));
    EXPECT_STREQ(L"", VarTypeName(VT_EMPTY | VT_BYREF));
    // A reserved bit combined with a type, or a code outside every known type, gives no type text.
    EXPECT_STREQ(L"", VarTypeName(VT_RESERVED | VT_I4));
    EXPECT_STREQ(L"", VarTypeName(0x7FFF));
    EXPECT_STREQ(L"VARIANT**", VarTypeName(VT_VARIANT | VT_BYREF));
}

// A string name is used as it stands. Any other name shows as "(? " plus its value text plus ")",
// so VLong(1) gives "(? 1, 0x00000001)" and an empty name gives "(? )".
TEST_F(LogValue, PairNames)
{
    VARIANT value = VLong(7);
    struct {
        VARIANT name;
        LPCWSTR expected;
    } cases[] = {
        { VStr(L"first"), L"first" },
        { VLong(1), L"(? 1, 0x00000001)" },
        { VLong(5), L"(? 5, 0x00000005)" },
        { {}, L"(? )" },
    };
    // The {} initializer already leaves vt at 0, which is VT_EMPTY; it is set here by name so the
    // case reads plainly.
    cases[3].name.vt = VT_EMPTY;
    for (auto& c : cases) {
        CLogNode* p = NodeFromNameValue(&value, &c.name);
        EXPECT_STREQ(c.expected, p->m_pEntry->m_name.m_str);
        EXPECT_STREQ(L"7, 0x00000007", p->m_pEntry->m_value.m_str);
        FreeNodeTree(p);
        // Frees the BSTR of the first case; the other names own nothing.
        VariantClear(&c.name);
    }
    BSTR b = SysAllocString(L"byref");
    VARIANT rn;
    rn.vt = VT_BSTR | VT_BYREF;
    rn.pbstrVal = &b;
    // A BSTR name given by reference is read through the pointer.
    CLogNode* p = NodeFromNameValue(&value, &rn);
    EXPECT_STREQ(L"byref", p->m_pEntry->m_name.m_str);
    FreeNodeTree(p);
    SysFreeString(b);

    // An array as a name is shown without a text.
    SAFEARRAY* psa = MakeVariantArray({ { 1, 0 } });
    VARIANT an = VArray(psa);
    p = NodeFromNameValue(&value, &an);
    EXPECT_STREQ(L"(? )", p->m_pEntry->m_name.m_str);
    FreeNodeTree(p);
    SafeArrayDestroy(psa);
}

TEST_F(LogValue, VariableNames)
{
    CBstr s;
    // A name made only of digits is shown as an index, "[ 12 ]". A leading digit followed by
    // letters keeps the name as it is. Empty and null names give "".
    EXPECT_STREQ(L"[ 12 ]", MakeVariableName(L"12", s));
    EXPECT_STREQ(L"[ 0 ]", MakeVariableName(L"0", s));
    EXPECT_STREQ(L"a1", MakeVariableName(L"a1", s));
    EXPECT_STREQ(L"1a", MakeVariableName(L"1a", s));
    EXPECT_STREQ(L"", MakeVariableName(L"", s));
    EXPECT_STREQ(L"", MakeVariableName(nullptr, s));
}

// SetValueFromVariant writes into s and returns its text. Object types leave s untouched, so
// "kept" survives until the VT_I4 value overwrites it.
TEST_F(LogValue, SetValueLeavesObjectTextsAlone)
{
    CBstr s(L"kept");
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_UNKNOWN;
    v.punkVal = nullptr;
    EXPECT_STREQ(L"kept", SetValueFromVariant(&v, s));
    v.vt = VT_DISPATCH;
    v.pdispVal = nullptr;
    EXPECT_STREQ(L"kept", SetValueFromVariant(&v, s));
    v.vt = VT_I4;
    v.lVal = 3;
    EXPECT_STREQ(L"3, 0x00000003", SetValueFromVariant(&v, s));
}
