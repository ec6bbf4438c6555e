// Build against real type information: the test library's dual interface in
// its dispatch and interface views, and stdole2's enum, Font, Picture and
// IDispatch.
#include <gtest/gtest.h>

#include <vector>

#include "ObjInfoTest_h.h"
#include "TypeLibs.h"
#include "server/capture/ObjTable.h"

namespace {

// An object that shows the dispatch view of the dual interface (or no type
// information at all).
class CDualObject : public IDispatch {
public:
    // Borrows pInfo without adding a reference, so the caller's own reference must outlive this
    // object; DispatchView releases its reference only after the record that wraps this object has
    // gone out of scope.
    explicit CDualObject(ITypeInfo* pInfo) : m_pInfo(pInfo) {}
    // Answers only IUnknown and IDispatch, handing back this object with one more reference; any
    // other interface gets a null pointer and E_NOINTERFACE, so whatever is built from this object
    // can reach it only through IDispatch.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch)) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The count never frees anything, because each CDualObject here lives on the stack; it starts
    // at 1 for that stack owner, and Release only counts down.
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_nRefs; }
    STDMETHODIMP_(ULONG) Release() override { return --m_nRefs; }
    // Reports one type info only when one was given; with null it reports 0, which is the case
    // where ObjectWithoutTypeInformationGivesNoRecord expects Build to return null.
    STDMETHODIMP GetTypeInfoCount(UINT* p) override
    {
        *p = m_pInfo ? 1 : 0;
        return S_OK;
    }
    // The index and locale are ignored. The out pointer is written even when there is no type
    // info, so the caller sees null alongside E_NOTIMPL; on success the caller gets its own
    // reference and must release it.
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** pp) override
    {
        *pp = m_pInfo;
        if (!m_pInfo)
            return E_NOTIMPL;
        m_pInfo->AddRef();
        return S_OK;
    }
    // Name lookup and Invoke are not implemented; the shown tests only read type descriptions and
    // never call members through them.
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }
    ULONG m_nRefs = 1;

private:
    ITypeInfo* m_pInfo;
};

// Builds the dispatch view of the dual interface by wrapping its type info in a CDualObject and
// passing that object to Build through a CObjRecord. A CExcept from Build becomes a test failure
// that shows its code, and the result then stays null.
CObjInfoPtr DispatchView()
{
    ITypeInfo* pInfo = TypeByGuid(TestLib(), IID_IObjInfoDual);
    EXPECT_NE(pInfo, nullptr);
    if (!pInfo)
        return nullptr;
    // The object and the record both live on this stack frame; the inner block below ends the
    // record before pInfo is released.
    CDualObject obj(pInfo);
    CObjInfoPtr info;
    {
        CObjRecord record(&obj);
        try {
            info.reset(CObjInfo::Build(&record));
        } catch (const CExcept& e) {
            ADD_FAILURE() << "Build raised " << e.m_nCode;
        }
    }
    pInfo->Release();
    return info;
}

// Reaches the vtable half of the dual interface. For a dual dispatch interface,
// GetRefTypeOfImplType with index -1 gives the reference to its interface type, and GetRefTypeInfo
// turns that reference into a type info.
CObjInfoPtr InterfaceView()
{
    ITypeInfo* pDisp = TypeByGuid(TestLib(), IID_IObjInfoDual);
    HREFTYPE href = 0;
    ITypeInfo* pIface = nullptr;
    // The && chain stops at the first failing step, and pIface then stays null; the dispatch type
    // info is released either way before returning.
    EXPECT_TRUE(pDisp && SUCCEEDED(pDisp->GetRefTypeOfImplType((UINT)-1, &href)) &&
                SUCCEEDED(pDisp->GetRefTypeInfo(href, &pIface)));
    if (pDisp)
        pDisp->Release();
    if (!pIface)
        return nullptr;
    CObjInfoPtr info = BuildOf(pIface);
    pIface->Release();
    return info;
}

// The plain interface of optional, vararg and default parameters.
CObjInfoPtr ParamsView()
{
    ITypeInfo* pInfo = TypeByGuid(TestLib(), IID_IObjInfoParams);
    EXPECT_NE(pInfo, nullptr);
    if (!pInfo)
        return nullptr;
    CObjInfoPtr info = BuildOf(pInfo);
    pInfo->Release();
    return info;
}

// Joins each parameter's type text with ", ". For example, Add's LONG and VARIANT give "LONG,
// VARIANT", and a member with no parameters gives an empty string.
std::wstring ParamTypes(const CMemberInfo& m)
{
    std::wstring text;
    for (int i = 0; i < m.m_nParams; ++i)
        text += std::wstring(i ? L", " : L"") + m.m_pParams[i].m_typeText.m_str;
    return text;
}

} // namespace

TEST(ObjInfoBuild, DualObjectShowsItsDispatchViewWithoutRestrictedOrHiddenMembers)
{
    CObjInfoPtr info = DispatchView();
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->m_bDispatch);
    EXPECT_STREQ(info->m_name, L"IObjInfoDual");
    EXPECT_STREQ(info->m_doc, L"A dual test interface");
    EXPECT_TRUE(IsEqualGUID(info->m_iid, IID_IObjInfoDual));
    // No QueryInterface ... Invoke of the inherited interfaces, no Secret;
    // the get before the put of Value, as the library declares them.
    EXPECT_EQ(MemberOrder(*info), L"Add/1 beta/1 Defaults/1 Names/1 Optional/1 Self/1 Sum/1 Value/2 Value/3");
    // In the dispatch view, Add reports LONG as its result type, and its first parameter carries
    // only the in flag.
    const CMemberInfo* pAdd = FindMember(*info, L"Add");
    ASSERT_NE(pAdd, nullptr);
    EXPECT_STREQ(pAdd->m_typeText, L"LONG");
    EXPECT_STREQ(pAdd->m_doc, L"Adds two numbers");
    EXPECT_EQ(pAdd->m_memid, 1u);
    ASSERT_EQ(pAdd->m_nParams, 2);
    EXPECT_STREQ(pAdd->m_pParams[0].m_name, L"a");
    EXPECT_STREQ(pAdd->m_pParams[1].m_name, L"b");
    EXPECT_EQ(pAdd->m_pParams[0].m_dwFlags, CParamInfo::PF_IN);
}

// Both a type-less object and a null record give a null result instead of an exception.
TEST(ObjInfoBuild, ObjectWithoutTypeInformationGivesNoRecord)
{
    CDualObject obj(nullptr);
    CObjRecord record(&obj);
    EXPECT_EQ(CObjInfo::Build(&record), nullptr);
    // The cast gives the null argument the record pointer type, so this call uses the same Build
    // overload as the one above.
    EXPECT_EQ(CObjInfo::Build(static_cast<CObjRecord*>(nullptr)), nullptr);
}

// The put of a property returns VOID and takes a single unnamed LONG; both halves of the pair
// share one memid.
TEST(ObjInfoBuild, PropertyPairKeepsGetThenPutWithTheUnnamedValueParameter)
{
    CObjInfoPtr info = DispatchView();
    ASSERT_TRUE(info);
    const CMemberInfo* pGet = FindMember(*info, L"Value", CMemberInfo::MK_PROPGET);
    const CMemberInfo* pPut = FindMember(*info, L"Value", CMemberInfo::MK_PROPPUT);
    ASSERT_TRUE(pGet && pPut);
    EXPECT_STREQ(pGet->m_typeText, L"LONG");
    EXPECT_EQ(pGet->m_nParams, 0);
    EXPECT_STREQ(pGet->m_doc, L"The value");
    EXPECT_STREQ(pPut->m_typeText, L"VOID");
    ASSERT_EQ(pPut->m_nParams, 1);
    EXPECT_STREQ(pPut->m_pParams[0].m_name, L"");
    EXPECT_STREQ(pPut->m_pParams[0].m_typeText, L"LONG");
    EXPECT_EQ(pGet->m_memid, pPut->m_memid);
}

TEST(ObjInfoBuild, OptionalDefaultAndVarargParameters)
{
    CObjInfoPtr info = DispatchView();
    ASSERT_TRUE(info);

    const CMemberInfo* pOpt = FindMember(*info, L"Optional");
    ASSERT_TRUE(pOpt);
    ASSERT_EQ(pOpt->m_nParams, 3);   // cParamsOpt 2 of 3
    EXPECT_EQ(pOpt->m_pParams[0].m_dwFlags, CParamInfo::PF_IN);
    EXPECT_EQ(pOpt->m_pParams[1].m_dwFlags, CParamInfo::PF_IN | CParamInfo::PF_OPTIONAL);
    EXPECT_EQ(pOpt->m_pParams[2].m_dwFlags, CParamInfo::PF_IN | CParamInfo::PF_OPTIONAL);
    EXPECT_FALSE(pOpt->IsVararg());

    const CMemberInfo* pDef = FindMember(*info, L"Defaults");
    ASSERT_TRUE(pDef);
    ASSERT_EQ(pDef->m_nParams, 3);
    // The default text shows the decimal value and then the hex value padded to eight digits, so 5
    // gives "5, 0x00000005".
    const struct {
        LPCWSTR pszName, pszType, pszDefault;
    } expected[] = {
        {L"n", L"LONG", L"5, 0x00000005"},
        {L"empty", L"BSTR", L"\"\""},   // an empty default shows as two quotes
        {L"text", L"BSTR", L"x"},
    };
    for (int i = 0; i < 3; ++i) {
        const CParamInfo& p = pDef->m_pParams[i];
        EXPECT_STREQ(p.m_name, expected[i].pszName);
        EXPECT_STREQ(p.m_typeText, expected[i].pszType);
        EXPECT_STREQ(p.m_defaultText, expected[i].pszDefault);
        // A parameter with a default may be left out: the library marks it
        // optional too (cParamsOpt does not count it).
        EXPECT_EQ(p.m_dwFlags, CParamInfo::PF_IN | CParamInfo::PF_HASDEFAULT | CParamInfo::PF_OPTIONAL) << i;
    }

    // Sum is vararg, so its last parameter, the array that takes the extra arguments, is marked
    // optional, while the leading LONG is not.
    const CMemberInfo* pSum = FindMember(*info, L"Sum");
    ASSERT_TRUE(pSum);
    EXPECT_TRUE(pSum->IsVararg());
    EXPECT_STREQ(pSum->m_typeText, L"DOUBLE");
    ASSERT_EQ(pSum->m_nParams, 2);
    EXPECT_EQ(pSum->m_pParams[0].m_dwFlags & CParamInfo::PF_OPTIONAL, 0u);
    EXPECT_NE(pSum->m_pParams[1].m_dwFlags & CParamInfo::PF_OPTIONAL, 0u);
}

// Every array parameter and result shows its own element type, whatever
// type the pass composed before it.
TEST(ObjInfoBuild, ArrayParametersAndResultsShowTheirOwnElementTypes)
{
    CObjInfoPtr disp = DispatchView();
    CObjInfoPtr iface = InterfaceView();
    ASSERT_TRUE(disp && iface);
    const CMemberInfo* pNames = FindMember(*disp, L"Names");
    ASSERT_TRUE(pNames);
    EXPECT_EQ(ParamTypes(*pNames), L"BSTR, SAFEARRAY(BSTR)");
    EXPECT_STREQ(pNames->m_typeText, L"SAFEARRAY(LONG)");
    const CMemberInfo* pSum = FindMember(*disp, L"Sum");
    ASSERT_TRUE(pSum);
    // Only the prefix is compared, which leaves the array's element type to
    // VariantTypesCountTheirPointers. "LONG, SAFEARRAY(" is exactly 16 characters: 4 for LONG, 2
    // for the separator and 10 for "SAFEARRAY(".
    EXPECT_EQ(ParamTypes(*pSum).substr(0, 16), L"LONG, SAFEARRAY(");

    // In the interface view the array result of Names becomes a third parameter that is a pointer
    // to the array, and the member's own result is HRESULT.
    const CMemberInfo* pRaw = FindMember(*iface, L"Names");
    ASSERT_TRUE(pRaw);
    EXPECT_EQ(ParamTypes(*pRaw), L"BSTR, SAFEARRAY(BSTR), SAFEARRAY(LONG)*");
    EXPECT_STREQ(pRaw->m_typeText, L"HRESULT");
}

// The member order matches the dispatch view, but retval results stay pointer parameters and each
// method returns HRESULT.
TEST(ObjInfoBuild, InterfaceViewKeepsHresultsAndRetvalParameters)
{
    CObjInfoPtr info = InterfaceView();
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->m_bDispatch);
    EXPECT_EQ(MemberOrder(*info), L"Add/1 beta/1 Defaults/1 Names/1 Optional/1 Self/1 Sum/1 Value/2 Value/3");
    const CMemberInfo* pSelf = FindMember(*info, L"Self");
    ASSERT_TRUE(pSelf);
    EXPECT_STREQ(pSelf->m_typeText, L"HRESULT");
    ASSERT_EQ(pSelf->m_nParams, 1);
    EXPECT_STREQ(pSelf->m_pParams[0].m_typeText, L"IObjInfoDual**");
    EXPECT_EQ(pSelf->m_pParams[0].m_dwFlags, CParamInfo::PF_OUT | CParamInfo::PF_RETVAL);
}

// Each constant of the enum is expected to have INT as its type, "Const" as its kind name and no
// parameters.
TEST(ObjInfoBuild, EnumOfStdoleListsItsConstantsOnly)
{
    ITypeInfo* pInfo = TypeByName(StdOle(), L"OLE_TRISTATE");
    ASSERT_TRUE(pInfo);
    CObjInfoPtr info = BuildOf(pInfo);
    pInfo->Release();
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->m_bDispatch);   // neither interface nor dispatch interface
    EXPECT_EQ(MemberOrder(*info), L"Checked/7 Gray/7 Unchecked/7");
    for (const auto& m : info->m_members) {
        EXPECT_STREQ(m.second->m_typeText, L"INT");
        EXPECT_STREQ(m.second->GetKindName(), L"Const");
        EXPECT_EQ(m.second->m_nParams, 0);
    }
}

// Font's properties show up as dispatch members, each with its own type and memid, so the memid is
// checked together with the type text.
TEST(ObjInfoBuild, StdoleFontListsDispatchVariablesWithTheirTypes)
{
    ITypeInfo* pInfo = TypeByName(StdOle(), L"Font");
    ASSERT_TRUE(pInfo);
    CObjInfoPtr info = BuildOf(pInfo);
    pInfo->Release();
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->m_bDispatch);
    const struct {
        LPCWSTR pszName, pszType;
        DWORD memid;
    } expected[] = {
        {L"Bold", L"VARIANT_BOOL", 3}, {L"Charset", L"SHORT", 8}, {L"Name", L"BSTR", 0},
        {L"Size", L"CURRENCY", 2},     {L"Weight", L"SHORT", 7},
    };
    for (const auto& e : expected) {
        const CMemberInfo* p = FindMember(*info, e.pszName);
        ASSERT_TRUE(p) << e.pszName;
        EXPECT_EQ(p->Kind(), CMemberInfo::MK_DISPATCH);
        EXPECT_STREQ(p->m_typeText, e.pszType);
        EXPECT_EQ(p->m_memid, e.memid);
    }
}

// User-defined parameter and property types show the alias name from the library, such as
// OLE_XSIZE_HIMETRIC, and not the type that the alias stands for.
TEST(ObjInfoBuild, StdolePictureNamesUserDefinedParameterTypes)
{
    ITypeInfo* pInfo = TypeByName(StdOle(), L"Picture");
    ASSERT_TRUE(pInfo);
    CObjInfoPtr info = BuildOf(pInfo);
    pInfo->Release();
    ASSERT_TRUE(info);
    const CMemberInfo* pRender = FindMember(*info, L"Render");
    ASSERT_TRUE(pRender);
    EXPECT_EQ(ParamTypes(*pRender), L"INT, LONG, LONG, LONG, LONG, OLE_XPOS_HIMETRIC, OLE_YPOS_HIMETRIC, "
                                    L"OLE_XSIZE_HIMETRIC, OLE_YSIZE_HIMETRIC, VOID*");
    const CMemberInfo* pWidth = FindMember(*info, L"Width");
    ASSERT_TRUE(pWidth);
    EXPECT_STREQ(pWidth->m_typeText, L"OLE_XSIZE_HIMETRIC");
}

// REFIID riid is a pointer to the user-defined GUID.
TEST(ObjInfoBuild, TypeTextOfGetIDsOfNamesParameters)
{
    ITypeInfo* pInfo = TypeByName(StdOle(), L"IDispatch");
    ASSERT_TRUE(pInfo);
    CObjInfoPtr info = BuildOf(pInfo);
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->m_bDispatch);
    EXPECT_EQ(info->GetMemberCount(), 0u);   // all its methods are restricted

    bool bFound = false;
    // Walks the function descriptions by index until GetFuncDesc fails, which happens once the
    // index passes the last function.
    for (UINT i = 0;; ++i) {
        FUNCDESC* pDesc = nullptr;
        if (FAILED(pInfo->GetFuncDesc(i, &pDesc)))
            break;
        BSTR name = nullptr;
        pInfo->GetDocumentation(pDesc->memid, &name, nullptr, nullptr, nullptr);
        if (name && wcscmp(name, L"GetIDsOfNames") == 0) {
            bFound = true;
            ASSERT_GE(pDesc->cParams, 1);
            CBstr holder;
            EXPECT_STREQ(CObjInfo::TypeDescText(pInfo, &pDesc->lprgelemdescParam[0].tdesc, holder), L"GUID*");
            CBstr unchanged(L"kept");
            // With no type description, TypeDescText returns the holder's existing text unchanged.
            EXPECT_STREQ(CObjInfo::TypeDescText(pInfo, nullptr, unchanged), L"kept");
        }
        // SysFreeString accepts a null BSTR, so a function without a name is fine here; each
        // description is released on every pass through the loop.
        SysFreeString(name);
        pInfo->ReleaseFuncDesc(pDesc);
    }
    pInfo->Release();
    EXPECT_TRUE(bFound);
}

// A VARIANT argument is declared as a VARIANT, a pointer to one with one
// star per pointer; in the library and in hand-made descriptions alike.
TEST(ObjInfoBuild, VariantTypesCountTheirPointers)
{
    CObjInfoPtr info = DispatchView();
    ASSERT_TRUE(info);
    const CMemberInfo* pAdd = FindMember(*info, L"Add");
    ASSERT_TRUE(pAdd);
    EXPECT_EQ(ParamTypes(*pAdd), L"LONG, VARIANT");
    const CMemberInfo* pSum = FindMember(*info, L"Sum");
    ASSERT_TRUE(pSum);
    EXPECT_EQ(ParamTypes(*pSum), L"LONG, SAFEARRAY(VARIANT)");

    // A hand-built chain of descriptions: every VT_PTR layer points to the next one and adds one
    // star. No type info is needed, because nothing in the chain refers to a user-defined type.
    TYPEDESC variant{};
    variant.vt = VT_VARIANT;
    TYPEDESC pointer{};
    pointer.vt = VT_PTR;
    pointer.lptdesc = &variant;
    TYPEDESC pointerToPointer{};
    pointerToPointer.vt = VT_PTR;
    pointerToPointer.lptdesc = &pointer;
    const struct {
        const TYPEDESC* pDesc;
        LPCWSTR pszText;
    } cases[] = {{&variant, L"VARIANT"}, {&pointer, L"VARIANT*"}, {&pointerToPointer, L"VARIANT**"}};
    for (const auto& c : cases) {
        CBstr holder;
        EXPECT_STREQ(CObjInfo::TypeDescText(nullptr, c.pDesc, holder), c.pszText);
    }
}

// A record lists its per-instance fields, and a fixed-size array field shows its element count in
// brackets, as in "LONG[4]".
TEST(ObjInfoBuild, RecordListsPerInstanceFieldsWithFixedArraySizes)
{
    ITypeInfo* pInfo = TypeByName(TestLib(), L"ObjInfoRecord");
    ASSERT_TRUE(pInfo);
    CObjInfoPtr info = BuildOf(pInfo);
    pInfo->Release();
    ASSERT_TRUE(info);
    EXPECT_EQ(MemberOrder(*info), L"name/5 values/5");
    EXPECT_STREQ(FindMember(*info, L"values")->m_typeText, L"LONG[4]");
    EXPECT_STREQ(FindMember(*info, L"name")->m_typeText, L"BSTR");
}

// "optional" follows each parameter's own flag: the optional ones of a plain
// interface come before its lcid and retval parameters, which are not. The
// vararg parameter of a vararg function is the last that is neither retval
// nor lcid, in the interface view too.
TEST(ObjInfoBuild, OptionalMarksTheOptionalParametersBeforeRetvalAndLcid)
{
    CObjInfoPtr info = ParamsView();
    CObjInfoPtr dual = InterfaceView();
    ASSERT_TRUE(info && dual);
    // Retval parameters are expected to carry out and retval but never optional, and an lcid
    // parameter carries in and lcid, even when it follows optional ones.
    const DWORD in = CParamInfo::PF_IN, opt = CParamInfo::PF_OPTIONAL;
    const DWORD retval = CParamInfo::PF_OUT | CParamInfo::PF_RETVAL;
    const struct {
        CObjInfo* pInfo;
        LPCWSTR pszMember;
        bool bVararg;
        std::vector<DWORD> flags;
    } cases[] = {
        {info.get(), L"OptRet", false, {in | opt, retval}},
        {info.get(), L"OptLcid", false, {in, in | opt, in | CParamInfo::PF_LCID, retval}},
        {info.get(), L"VarRet", true, {in, in | opt, retval}},
        {info.get(), L"VarLcid", true, {in, in | opt, in | CParamInfo::PF_LCID, retval}},
        {dual.get(), L"Sum", true, {in, in | opt, retval}},
    };
    for (const auto& c : cases) {
        const CMemberInfo* m = FindMember(*c.pInfo, c.pszMember);
        ASSERT_TRUE(m) << c.pszMember;
        ASSERT_EQ((size_t)m->m_nParams, c.flags.size()) << c.pszMember;
        for (int i = 0; i < m->m_nParams; ++i)
            EXPECT_EQ(m->m_pParams[i].m_dwFlags, c.flags[i]) << c.pszMember << " parameter " << i;
        EXPECT_EQ(m->IsVararg(), c.bVararg) << c.pszMember;
    }
    // GetAttributeText writes into the holder and returns its text, so one CBstr can be reused
    // across both calls and each result is checked before the next call.
    CBstr text;
    EXPECT_STREQ(FindMember(*info, L"OptRet")->m_pParams[0].GetAttributeText(text), L"in, optional");
    EXPECT_STREQ(FindMember(*info, L"OptRet")->m_pParams[1].GetAttributeText(text), L"out, retval");
}

// Defaults of the types int and unsigned int show their numbers as those of
// the other integer types do.
TEST(ObjInfoBuild, IntAndUnsignedIntDefaultsShowTheirNumbers)
{
    // The hex half of a negative int default is its 32-bit two's complement, so -3 shows as
    // 0xfffffffd.
    CObjInfoPtr info = ParamsView();
    ASSERT_TRUE(info);
    const CMemberInfo* m = FindMember(*info, L"IntDefaults");
    ASSERT_TRUE(m);
    ASSERT_EQ(m->m_nParams, 3);
    const struct {
        LPCWSTR pszType, pszDefault;
    } expected[] = {
        {L"INT", L"5, 0x00000005"},
        {L"UINT", L"7, 0x00000007"},
        {L"INT", L"-3, 0xfffffffd"},
    };
    for (int i = 0; i < 3; ++i) {
        const CParamInfo& p = m->m_pParams[i];
        EXPECT_STREQ(p.m_typeText, expected[i].pszType) << i;
        EXPECT_STREQ(p.m_defaultText, expected[i].pszDefault) << i;
        EXPECT_NE(p.m_dwFlags & CParamInfo::PF_HASDEFAULT, 0u) << i;
    }
}

// Types that a type description may hold but a VARIANT never does have
// names of their own.
TEST(ObjInfoBuild, StringPointerAndOtherDescriptionOnlyTypesAreNamed)
{
    // The library's Strings member checks the string pointer types as they are read from real type
    // info; the table below then feeds TypeDescText single-level descriptions directly.
    ITypeInfo* pInfo = TypeByGuid(TestLib(), IID_IObjInfoParams);
    ASSERT_TRUE(pInfo);
    CObjInfoPtr info = BuildOf(pInfo);
    ASSERT_TRUE(info);
    const CMemberInfo* pStrings = FindMember(*info, L"Strings");
    ASSERT_TRUE(pStrings);
    EXPECT_EQ(ParamTypes(*pStrings), L"LPSTR, LPWSTR, LPWSTR*");

    const struct {
        VARTYPE vt;
        LPCWSTR pszText;
    } cases[] = {
        {VT_LPSTR, L"LPSTR"},   {VT_LPWSTR, L"LPWSTR"},     {VT_INT_PTR, L"INT_PTR"},
        {VT_UINT_PTR, L"UINT_PTR"}, {VT_RECORD, L"RECORD"}, {VT_CLSID, L"CLSID"},
        {VT_FILETIME, L"FILETIME"}, {VT_BLOB, L"BLOB"},     {(VARTYPE)15, L"VARTYPE 15"},
        {(VARTYPE)100, L"VARTYPE 100"},
    };
    // A VARTYPE with no name of its own falls back to "VARTYPE " followed by its decimal number.
    for (const auto& c : cases) {
        TYPEDESC desc{};
        desc.vt = c.vt;
        CBstr holder;
        EXPECT_STREQ(CObjInfo::TypeDescText(pInfo, &desc, holder), c.pszText) << c.vt;
    }
    pInfo->Release();
}
