// IDispatch::GetIDsOfNames with bad arguments from a C++ client in another
// process (this executable started with --dispnames-client): each case gets
// an error code or its names' ids, none faults inside the server, and the
// client's calls go on afterwards.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Zavetra_h.h"

#include "ScriptHost.h"
#include "mainframe_fakes.h"

namespace {

// One call: the names (a null entry is a null name), the count handed over
// (-1: the number of names), and whether the arrays are null.
struct NamesCase {
    const char* label;
    std::vector<const wchar_t*> names;
    int cNames;
    bool bNullArrays;
    const char* expected;   // "HRESULT ids..." as the client prints it
};

const NamesCase kCases[] = {
    {"no names", {L"Tr"}, 0, false, "80070057"},                       // E_INVALIDARG
    // Refused by the client's own proxy (RPC_X_NULL_REF_POINTER): the call
    // never leaves the client.
    {"no names, null arrays", {}, 0, true, "800706F4"},
    {"null name", {nullptr}, -1, false, "80020006 -1"},                 // DISP_E_UNKNOWNNAME
    {"null parameter name", {L"Trace", nullptr, L"Break"}, -1, false, "80020006 1 -1 1"},
    {"unknown name", {L"Nothing"}, -1, false, "80020006 -1"},
    {"name", {L"Tr"}, -1, false, "00000000 2"},
    {"name and parameters", {L"Trace", L"ObjectArray", L"Label"}, -1, false, "00000000 1 2 0"},
};

}  // namespace

// The client process.
int RunDispNamesClient() {
    IDispatch* c = nullptr;
    HRESULT hr = S_OK;
    if (!ConnectAsClient(IID_IDispatch, reinterpret_cast<void**>(&c), &hr)) return 2;
    if (SUCCEEDED(hr)) {
        for (const NamesCase& k : kCases) {
            std::vector<LPOLESTR> names;
            for (const wchar_t* p : k.names) names.push_back(const_cast<LPOLESTR>(p));
            const UINT n = k.cNames < 0 ? static_cast<UINT>(names.size()) : static_cast<UINT>(k.cNames);
            std::vector<DISPID> ids(names.size() + 1, 12345);
            hr = c->GetIDsOfNames(IID_NULL, k.bNullArrays ? nullptr : names.data(), n, LOCALE_USER_DEFAULT,
                                  k.bNullArrays ? nullptr : ids.data());
            printf("%s=%08lX", k.label, static_cast<unsigned long>(hr));
            for (UINT i = 0; i < n; ++i) printf(" %ld", static_cast<long>(ids[i]));
            printf("\n");
        }
        // The server goes on: a call through the dispatch side.
        LPOLESTR tr = const_cast<LPOLESTR>(L"Tr");
        DISPID id = 0;
        c->GetIDsOfNames(IID_NULL, &tr, 1, LOCALE_USER_DEFAULT, &id);
        VARIANT args[2];
        ::VariantInit(&args[0]);
        args[0].vt = VT_I4;
        args[0].lVal = 1;
        ::VariantInit(&args[1]);
        args[1].vt = VT_BSTR;
        args[1].bstrVal = ::SysAllocString(L"after");
        DISPPARAMS dp = {args, nullptr, 2, 0};
        hr = c->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &dp, nullptr, nullptr, nullptr);
        printf("call=%08lX\n", static_cast<unsigned long>(hr));
        ::VariantClear(&args[1]);
        printf("released=%lu\n", static_cast<unsigned long>(c->Release()));
    }
    fflush(stdout);
    ::CoUninitialize();
    return 0;
}

namespace {

class DispNamesTest : public ScriptHostTest {};

TEST_F(DispNamesTest, BadArgumentsGetAnErrorAndTheServerGoesOn) {
    ClientRun run = RunSelfClient("--dispnames-client", L"dispnames");
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(run.ended) << run.output;
    std::vector<std::string> want = {"create=00000000"};
    for (const NamesCase& k : kCases) want.push_back(std::string(k.label) + "=" + k.expected);
    want.push_back("call=00000000");
    want.push_back("released=0");
    EXPECT_EQ(want, TextLines(run.output));
    EXPECT_TRUE(host->IsOpen());
    ASSERT_NE(nullptr, host->Doc()->GetHead());
    EXPECT_STREQ(L"after", host->Doc()->GetHead()->m_pEntry->m_name.m_str);
    EXPECT_TRUE(boxes.TakeTexts().empty());
}

}  // namespace
