/*
 * Helpers for tests that drive the COM server through separate client processes: text files in a
 * temp folder, clients started with an output file each, and a fixture that hosts the main frame.
 * Run starts all clients, then polls them until each has ended or the deadline passes, pumping
 * this thread's messages between polls. When restarts are enabled, a client whose output file
 * stays empty past kClientBeginMs is killed and started again, up to kClientRestarts times. Output
 * files are read only after the handles are closed and the last messages pumped. The fixture
 * registers the class for the suite with MODULE replaced by a fixed path, and registers the class
 * objects per test once the host is open.
 */
#include "ScriptHost.h"
#include "common/StartProcess.h"

#include <cstdio>

#include "Zavetra_h.h"
#include "resources/resource.h"
#include "server/app/ZavetraApp.h"
#include "server/app/ZavetraModule.h"
#include "server/core/Messages.h"

std::wstring ScriptFolder(const wchar_t* pszName) {
    wchar_t buf[MAX_PATH];
    ::GetTempPathW(MAX_PATH, buf);
    // GetTempPathW ends its result with a backslash, so the name is appended directly; a folder
    // that already exists is simply reused.
    std::wstring dir = std::wstring(buf) + pszName;
    ::CreateDirectoryW(dir.c_str(), nullptr);
    return dir;
}

bool WriteText(const std::wstring& path, const std::string& text) {
    // CREATE_ALWAYS truncates an existing file, and the file is not shared while it is written.
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD n = 0;
    BOOL ok = ::WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
    ::CloseHandle(h);
    // A short write counts as failure, just as a failed WriteFile does.
    return ok && n == text.size();
}

std::string ReadText(const std::wstring& path, const char* pszIfMissing) {
    // Shared read and write access lets a file that a running client still holds open be read.
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return pszIfMissing;
    std::string s;
    char buf[4096];
    DWORD n = 0;
    while (::ReadFile(h, buf, sizeof(buf), &n, nullptr) && n > 0) s.append(buf, n);
    ::CloseHandle(h);
    return s;
}

std::vector<std::string> TextLines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t pos = 0; pos < text.size();) {
        // For example, "a\r\n\nb" gives "a", "" and "b", and a final newline adds no empty last
        // line.
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        pos = end + 1;
    }
    return lines;
}

std::wstring CscriptCommand(const std::wstring& script) { return L"cscript.exe //nologo \"" + script + L"\""; }

bool StartClient(const std::wstring& cmd, const std::wstring& outPath, PROCESS_INFORMATION* pi) {
    return StartProcessRetrying(cmd, outPath, pi);
}

namespace {

// The size of the file, or -1 when it cannot be read.
LONGLONG FileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA a;
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &a)) return -1;
    // The high and low halves are combined into one 64-bit size.
    return (static_cast<LONGLONG>(a.nFileSizeHigh) << 32) | a.nFileSizeLow;
}

// Restarts of clients whose script never began, summed over the current
// test, and recorded as its property.
void CountRestart(size_t client, const std::wstring& outPath) {
    // Function statics tie the count to the current test, and a new test info pointer restarts it
    // at zero.
    static const ::testing::TestInfo* pTest = nullptr;
    static int nRestarts = 0;
    const ::testing::TestInfo* pNow = ::testing::UnitTest::GetInstance()->current_test_info();
    if (pNow != pTest) {
        pTest = pNow;
        nRestarts = 0;
    }
    ++nRestarts;
    std::fprintf(stderr, "[ clients  ] client %zu printed nothing, its script never began (%ls): started again\n",
                 client + 1, outPath.c_str());
    if (pNow) ::testing::Test::RecordProperty("clients_restarted", nRestarts);
}

std::vector<ClientRun> Run(const std::vector<ClientCommand>& clients, DWORD ms, bool bRestartUnbegun) {
    std::vector<ClientRun> runs(clients.size());
    std::vector<PROCESS_INFORMATION> pis(clients.size());
    std::vector<ULONGLONG> startedAt(clients.size());
    std::vector<bool> done(clients.size());   // ended, or terminated here
    for (size_t i = 0; i < clients.size(); ++i) {
        runs[i].started = StartClient(clients[i].cmd, clients[i].outPath, &pis[i]);
        startedAt[i] = ::GetTickCount64();
    }
    ULONGLONG end = ::GetTickCount64() + ms;
    for (;;) {
        std::vector<HANDLE> running;
        for (size_t i = 0; i < clients.size(); ++i) {
            if (!runs[i].started || done[i]) continue;
            bool bExited = ::WaitForSingleObject(pis[i].hProcess, 0) == WAIT_OBJECT_0;
            // An empty output file marks a client whose script has not begun; this is only checked
            // when restarts are allowed.
            bool bSilent = bRestartUnbegun && FileSize(clients[i].outPath) == 0;
            bool bKilled = false;
            // Exit code 99 marks a termination done here, and the wait lets the process end before
            // its file is checked again.
            if (bSilent && !bExited && ::GetTickCount64() - startedAt[i] >= kClientBeginMs) {
                ::TerminateProcess(pis[i].hProcess, 99);
                ::WaitForSingleObject(pis[i].hProcess, 10000);
                bExited = bKilled = true;
                bSilent = FileSize(clients[i].outPath) == 0;   // it may have begun at the last moment
            }
            if (!bExited) {
                running.push_back(pis[i].hProcess);
                continue;
            }
            // A silent client is restarted with fresh handles while restarts remain; a client that
            // printed something, or has used up its restarts, is finished.
            if (bSilent && runs[i].restarts < kClientRestarts) {
                ::CloseHandle(pis[i].hThread);
                ::CloseHandle(pis[i].hProcess);
                pis[i] = {};
                ++runs[i].restarts;
                CountRestart(i, clients[i].outPath);
                runs[i].started = StartClient(clients[i].cmd, clients[i].outPath, &pis[i]);
                startedAt[i] = ::GetTickCount64();
                if (runs[i].started) running.push_back(pis[i].hProcess);
                continue;
            }
            done[i] = true;
            // ended stays false for a client killed here, even if it had begun.
            runs[i].ended = !bKilled;
        }
        // The loop stops when no client is running or the deadline passes. The wait wakes on any
        // exit, on any input, or after 50 ms, so messages keep being handled.
        if (running.empty() || ::GetTickCount64() >= end) break;
        ::MsgWaitForMultipleObjects(static_cast<DWORD>(running.size()), running.data(), FALSE, 50, QS_ALLINPUT);
        PumpMessages();
    }
    for (size_t i = 0; i < clients.size(); ++i) {
        if (!runs[i].started) continue;
        // Clients still running at the deadline are terminated, and every started client's handles
        // are closed.
        if (!done[i]) ::TerminateProcess(pis[i].hProcess, 99);
        ::CloseHandle(pis[i].hThread);
        ::CloseHandle(pis[i].hProcess);
    }
    PumpMessages(100);   // the clients' last releases
    for (size_t i = 0; i < clients.size(); ++i)
        if (runs[i].started) runs[i].output = ReadText(clients[i].outPath, "<no output>");
    return runs;
}

}  // namespace

ClientRun RunClient(const std::wstring& cmd, const std::wstring& outPath, DWORD ms) {
    // Runs a single client, without restarts.
    return Run({{cmd, outPath}}, ms, false).front();
}

bool ConnectAsClient(REFIID riid, void** ppv, HRESULT* phr) {
    *ppv = nullptr;
    // Returns false only when COM cannot be initialised on this thread; otherwise the creation
    // result goes to *phr and is printed.
    if (FAILED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return false;
    *phr = ::CoCreateInstance(CLSID_Connect, nullptr, CLSCTX_LOCAL_SERVER, riid, ppv);
    printf("create=%08lX\n", static_cast<unsigned long>(*phr));
    return true;
}

ClientRun RunSelfClient(const char* pszArgument, const wchar_t* pszName, DWORD ms) {
    wchar_t self[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring cmd = L"\"" + std::wstring(self) + L"\" ";
    // Each char of the argument becomes one wide character.
    for (const char* p = pszArgument; *p; ++p) cmd += static_cast<wchar_t>(*p);
    // The output goes to the zv_host temp folder, named after pszName with ".out".
    return RunClient(cmd, ScriptFolder(L"zv_host") + L"\\" + pszName + L".out", ms);
}

std::vector<ClientRun> RunClients(const std::vector<ClientCommand>& clients, DWORD ms) {
    return Run(clients, ms, true);
}

namespace {
const CRegReplacements kNoServer = {{L"MODULE", L"\"C:\\zv-no-server.exe\""}};
}  // namespace

ScriptHostTest::ScriptHostTest(Answer answer) : m_answer(std::move(answer)) {
    // Without a given answer, every added log entry posts UM_CONTINUE to the main window.
    if (!m_answer) m_answer = [](HWND hMain, CLogNode*) { PostToMain(hMain, UM_CONTINUE); };
}

void ScriptHostTest::SetUpTestSuite() {
    // The suite-wide registration uses kNoServer for MODULE, and TearDownTestSuite undoes it with
    // the same replacement in reverse order.
    g_ZavetraModule.UpdateRegistryAppId(TRUE);
    g_ZavetraModule.UpdateRegistryFromResource(IDR_CONNECT, TRUE, kNoServer);
    g_ZavetraModule.RegisterTypeLib();
}

void ScriptHostTest::TearDownTestSuite() {
    g_ZavetraModule.UpdateRegistryFromResource(IDR_CONNECT, FALSE, kNoServer);
    g_ZavetraModule.UnRegisterTypeLib();
    g_ZavetraModule.UpdateRegistryAppId(FALSE);
}

void ScriptHostTest::SetUp() {
    // Globals and the fake log are reset before the host exists, and the answer is installed
    // before any client can add entries.
    ResetGlobals();
    theApp.m_bClosing = false;
    FakeLog::Get().Reset();
    FakeLog::Get().onAddEntry = m_answer;
    host = std::make_unique<MainFrameHost>();
    ASSERT_TRUE(host->IsOpen());
    // Class objects are registered last, only after the main frame host is open.
    ASSERT_HRESULT_SUCCEEDED(g_ZavetraModule.RegisterClassObjects(CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE));
}

void ScriptHostTest::TearDown() {
    // Class objects are revoked first, so no new client connects while the host is destroyed.
    g_ZavetraModule.RevokeClassObjects();
    host.reset();
    theApp.m_bClosing = false;
    FakeLog::Get().Reset();
    ResetGlobals();
}
