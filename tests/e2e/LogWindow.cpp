/*
 * Works the program under test from outside. It registers and starts the program, finds its log
 * frame, toolbar and tree control, and reads the tree across processes by putting each tree
 * message's structure into a buffer allocated in that process. CZavetra owns the process and a
 * CRemoteTree attached to its tree, and Quit detaches the tree before it ends the process. Script
 * clients are written to temp files, run with cscript and watched through their output files.
 * StartClientsAtOnce starts again any client that never printed its first line.
 */
#include "LogWindow.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>
#include <sstream>

#include "RemoteBuffer.h"
#include "SearchWindows.h"

namespace {

// One page in the other process holds the item description at offset 0 and its text at byte 128.
// With kTextMax 1024 wide characters the text ends at 128 + 2048 = 2176 bytes, inside the 4096.
const SIZE_T kRemoteSize = 4096;
const int kTextMax = 1024;

std::wstring Quoted(const std::wstring& s) { return L"\"" + s + L"\""; }

struct ChildSearch {
    const wchar_t* cls;
    HWND found;
};

BOOL CALLBACK FindClassProc(HWND h, LPARAM l) {
    auto* s = reinterpret_cast<ChildSearch*>(l);
    wchar_t cls[64] = {};
    GetClassNameW(h, cls, 64);
    // The class name is compared without regard to case, and returning FALSE stops the enumeration
    // at the first match.
    if (!_wcsicmp(cls, s->cls)) {
        s->found = h;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

// ---- CRemoteTree ------------------------------------------------------------------

CRemoteTree::~CRemoteTree() {
    // The buffer belongs to the other process, so it is released through that process's handle.
    if (m_pRemote) VirtualFreeEx(m_hProcess, m_pRemote, 0, MEM_RELEASE);
}

bool CRemoteTree::Attach(HWND hTree, HANDLE hProcess) {
    // The old buffer is freed with the old process handle before both are replaced.
    // Attach(nullptr, nullptr) therefore only frees it, since the allocation in no process fails
    // and leaves m_pRemote null.
    if (m_pRemote) VirtualFreeEx(m_hProcess, m_pRemote, 0, MEM_RELEASE);
    m_hTree = hTree;
    m_hProcess = hProcess;
    m_pRemote = VirtualAllocEx(hProcess, nullptr, kRemoteSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    return hTree && m_pRemote;
}

HTREEITEM CRemoteTree::Root() const {
    return reinterpret_cast<HTREEITEM>(SendMessageW(m_hTree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
}

HTREEITEM CRemoteTree::Next(HTREEITEM h) const {
    return reinterpret_cast<HTREEITEM>(SendMessageW(m_hTree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(h)));
}

HTREEITEM CRemoteTree::Child(HTREEITEM h) const {
    return reinterpret_cast<HTREEITEM>(SendMessageW(m_hTree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(h)));
}

UINT CRemoteTree::Count() const { return static_cast<UINT>(SendMessageW(m_hTree, TVM_GETCOUNT, 0, 0)); }

bool CRemoteTree::Expanded(HTREEITEM h) const {
    return (SendMessageW(m_hTree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(h), TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
}

std::wstring CRemoteTree::Text(HTREEITEM h) const {
    if (!h || !m_pRemote) return L"";
    // The item description and its text buffer, in the other process.
    auto* pRemoteItem = static_cast<BYTE*>(m_pRemote);
    auto* pRemoteText = reinterpret_cast<wchar_t*>(pRemoteItem + 128);
    TVITEMW item = {};
    item.mask = TVIF_TEXT | TVIF_HANDLE;
    item.hItem = h;
    item.pszText = pRemoteText;
    item.cchTextMax = kTextMax;
    SIZE_T n = 0;
    // TVM_GETITEMW is handled in the tree's own process, so the structure and the text buffer it
    // points to must be in that process's memory.
    if (!WriteProcessMemory(m_hProcess, pRemoteItem, &item, sizeof(item), &n)) return L"";
    if (!SendMessageW(m_hTree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(pRemoteItem))) return L"";
    if (!ReadProcessMemory(m_hProcess, pRemoteItem, &item, sizeof(item), &n)) return L"";
    // The control may answer with a pointer of its own.
    wchar_t text[kTextMax + 1] = {};
    // Only kTextMax characters are read into a buffer one longer that starts zeroed, so the text
    // always ends in a terminator.
    if (!ReadProcessMemory(m_hProcess, item.pszText, text, kTextMax * sizeof(wchar_t), &n)) return L"";
    return text;
}

std::vector<std::wstring> CRemoteTree::RootLabels() const {
    std::vector<std::wstring> v;
    // Root items are chained by TVGN_NEXT, so the children of items are not included.
    for (HTREEITEM h = Root(); h; h = Next(h)) v.push_back(Text(h));
    return v;
}

std::vector<std::wstring> CRemoteTree::ChildLabels(HTREEITEM hParent) const {
    std::vector<std::wstring> v;
    for (HTREEITEM h = Child(hParent); h; h = Next(h)) v.push_back(Text(h));
    return v;
}

HTREEITEM CRemoteTree::FindRoot(const std::wstring& part) const {
    for (HTREEITEM h = Root(); h; h = Next(h))
        if (Text(h).find(part) != std::wstring::npos) return h;
    return nullptr;
}

HTREEITEM CRemoteTree::FirstVisible() const {
    return reinterpret_cast<HTREEITEM>(SendMessageW(m_hTree, TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE, 0));
}

HTREEITEM CRemoteTree::NextVisible(HTREEITEM h) const {
    return reinterpret_cast<HTREEITEM>(
        SendMessageW(m_hTree, TVM_GETNEXTITEM, TVGN_NEXTVISIBLE, reinterpret_cast<LPARAM>(h)));
}

HTREEITEM CRemoteTree::LastVisible() const {
    return reinterpret_cast<HTREEITEM>(SendMessageW(m_hTree, TVM_GETNEXTITEM, TVGN_LASTVISIBLE, 0));
}

UINT CRemoteTree::VisibleCount() const { return static_cast<UINT>(SendMessageW(m_hTree, TVM_GETVISIBLECOUNT, 0, 0)); }

RECT CRemoteTree::ItemRect(HTREEITEM h) const {
    RECT rc = {};
    if (!h || !m_pRemote) return rc;
    // The item goes in where the rectangle comes out.
    SIZE_T n = 0;
    if (!WriteProcessMemory(m_hProcess, m_pRemote, &rc, sizeof(rc), &n) ||
        !WriteProcessMemory(m_hProcess, m_pRemote, &h, sizeof(h), &n))
        return RECT{};
    // wParam FALSE asks for the whole row rather than the text part only.
    if (!SendMessageW(m_hTree, TVM_GETITEMRECT, FALSE, reinterpret_cast<LPARAM>(m_pRemote))) return RECT{};
    if (!ReadProcessMemory(m_hProcess, m_pRemote, &rc, sizeof(rc), &n)) return RECT{};
    return rc;
}

// ---- what the window shows ------------------------------------------------------------

bool ShownPage::SameAs(const ShownPage& o) const {
    // Rows are compared by handle and not by label. The client area and the row height are left
    // out, so only what scrolling and loading change is compared.
    return visibleCount == o.visibleCount && rows == o.rows && lastVisible == o.lastVisible &&
           EqualRect(&lastRowRect, &o.lastRowRect) && barRead == o.barRead && bar.nMax == o.bar.nMax &&
           bar.nPage == o.bar.nPage && bar.nPos == o.bar.nPos;
}

std::string Describe(const ShownPage& page) {
    std::ostringstream s;
    s << "visible count " << page.visibleCount << ", " << page.rows.size() << " row(s) from the first visible one";
    if (!page.labels.empty())
        s << " (first \"" << Narrow(page.labels.front()) << "\", last \"" << Narrow(page.labels.back()) << "\")";
    // The phrase stays in step with EndsWithLastRow, and when it is false the parenthesis says
    // whether no row was read or a different row came last.
    s << "; the last row shown is " << (page.EndsWithLastRow() ? "" : "not ") << "the control's last visible item";
    if (page.lastVisible && !page.EndsWithLastRow()) s << " (" << (page.rows.empty() ? "none shown" : "another one") << ")";
    s << "; last row's rectangle " << page.lastRowRect.top << ".." << page.lastRowRect.bottom << " in a client area of "
      << page.client.bottom << " pixels, rows " << page.rowHeight << " high";
    if (page.barRead)
        s << "; external bar: position " << page.bar.nPos << ", page " << page.bar.nPage << ", max " << page.bar.nMax;
    else
        s << "; external bar not read";
    return s.str();
}

std::string Describe(const VerticalBars& bars) {
    std::ostringstream s;
    s << "tree control: WS_VSCROLL " << (bars.treeStyle ? "set" : "clear") << ", its own bar "
      << (bars.treeInfoRead ? (bars.treeInfoShown ? "shown" : "invisible") : "not read") << " by GetScrollBarInfo, "
      << bars.treeNonClientWidth << " pixels of non-client width (" << (bars.treeRoomForBar ? "room" : "no room")
      << " for a bar beside the free strip); external bar " << (bars.external ? "visible" : "not visible");
    return s.str();
}

// ---- CZavetra ---------------------------------------------------------------------

HWND WaitForTopWindow(DWORD pid, const wchar_t* title, DWORD ms) {
    // The do-while makes a timeout of 0 one single look, which Start relies on when it polls
    // between message box checks.
    ULONGLONG end = GetTickCount64() + ms;
    do {
        for (HWND h : VisibleWindowsOf(pid)) {
            wchar_t text[128] = {};
            GetWindowTextW(h, text, 128);
            // The title must match exactly, case included.
            if (!wcscmp(text, title)) return h;
        }
        Sleep(50);
    } while (GetTickCount64() < end);
    return nullptr;
}

HWND FindChildOfClass(HWND hParent, const wchar_t* cls) {
    ChildSearch s{cls, nullptr};
    EnumChildWindows(hParent, FindClassProc, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

ThreadInput InputOf(HWND hWndOfThread) {
    GUITHREADINFO gti{sizeof(gti)};
    ThreadInput in;
    if (GetGUIThreadInfo(GetWindowThreadProcessId(hWndOfThread, nullptr), &gti)) {
        in.hFocus = gti.hwndFocus;
        in.hActive = gti.hwndActive;
    }
    return in;
}

CZavetra::StartResult CZavetra::Start() {
    CProcess reg;
    // The program is first registered as a COM server, which must end with exit code 0 within 30
    // s; only then is it started for real.
    if (!reg.Start(Quoted(ZavetraExe()) + L" /RegServer") || reg.Wait(30000) != 0) return kFailed;
    if (!m_process.Start(Quoted(ZavetraExe()))) return kFailed;
    // The log window comes first; a start without it shows a box instead.
    ULONGLONG end = GetTickCount64() + 30000;
    // The loop also ends when the process quits, so a program that exits early does not hold up
    // the start for 30 s.
    while (!m_hLogFrame && GetTickCount64() < end && m_process.Running()) {
        m_hLogFrame = WaitForTopWindow(Pid(), L"LogView", 0);
        std::wstring text;
        // The box is only looked for while the log window is still missing, and its exact text
        // selects kNoLogThread. Any other box leaves the loop polling until the timeout.
        if (!m_hLogFrame && WaitForMessageBox(Pid(), 1, &text) && text == L"Error(Fatal) BeginThread.\nterminate procee.") {
            m_process.End();
            return kNoLogThread;
        }
        Sleep(50);
    }
    m_hMain = WaitForTopWindow(Pid(), L"Orvanesk", 30000);
    if (!m_hLogFrame || !m_hMain) return kFailed;
    // Both windows up is not enough: the toolbar and the tree must also be found, and the remote
    // buffer allocated.
    return AttachLogWindow() ? kStarted : kFailed;
}

bool CZavetra::AttachLogWindow() {
    m_hToolbar = FindChildOfClass(m_hLogFrame, L"ToolbarWindow32");
    return m_tree.Attach(FindChildOfClass(m_hLogFrame, L"SysTreeView32"), m_process.Handle());
}

bool CZavetra::FindLogWindow(DWORD ms) {
    m_hLogFrame = WaitForTopWindow(Pid(), L"LogView", ms);
    return m_hLogFrame && AttachLogWindow();
}

namespace {

struct TopSearch {
    DWORD pid;
    const wchar_t* title;
    HWND found;
};

BOOL CALLBACK FindTopProc(HWND h, LPARAM l) {
    auto* s = reinterpret_cast<TopSearch*>(l);
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    wchar_t text[128] = {};
    GetWindowTextW(h, text, 128);
    if (pid == s->pid && !wcscmp(text, s->title)) {
        s->found = h;
        return FALSE;
    }
    return TRUE;
}

// The process's top-level window of that title, shown or hidden.
HWND FindTopWindow(DWORD pid, const wchar_t* title) {
    TopSearch s{pid, title, nullptr};
    EnumWindows(FindTopProc, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

}  // namespace

DWORD CZavetra::Quit() {
    if (!m_process.Handle()) return 0;
    // STILL_ACTIVE is returned when no close could be posted.
    DWORD code = STILL_ACTIVE;
    // Also a main window that the start did not see shown (a client hides
    // it) is closed: the program then takes its class object back, which a
    // killed one leaves registered, and the next tests' clients could not
    // create their objects.
    const HWND hMain = m_hMain ? m_hMain : FindTopWindow(Pid(), L"Orvanesk");
    if (m_process.Running() && hMain) {
        PostMessageW(hMain, WM_CLOSE, 0, 0);
        code = m_process.Wait(20000);
    }
    // The tree is detached first because its buffer is freed through the process handle that End
    // closes.
    m_tree.Attach(nullptr, nullptr);
    m_process.End();
    m_hMain = m_hLogFrame = m_hToolbar = nullptr;
    return code;
}

// The high word 0 makes the message look like a menu or toolbar command.
void CZavetra::Command(UINT id) const { PostMessageW(m_hLogFrame, WM_COMMAND, MAKEWPARAM(id, 0), 0); }

bool CZavetra::ButtonEnabled(UINT id, bool nudge) const {
    if (nudge) {
        PostMessageW(m_hLogFrame, WM_NULL, 0, 0);
        // 200 ms gives the frame's idle update time to run before the button state is read.
        Sleep(200);
    }
    return SendMessageW(m_hToolbar, TB_ISBUTTONENABLED, id, 0) != 0;
}

bool CZavetra::WaitForNoClients(DWORD ms) {
    // Release Memory is used as the sign of no clients; the button itself is never pressed here.
    return WaitUntil([&] { return ButtonEnabled(kCmdReleaseMemory); }, ms);
}

HTREEITEM CZavetra::WaitForLine(const std::wstring& part, DWORD ms) {
    ULONGLONG end = GetTickCount64() + ms;
    do {
        if (HTREEITEM h = m_tree.FindRoot(part)) return h;
        Sleep(50);
    } while (GetTickCount64() < end && Running());
    return nullptr;
}

std::vector<std::wstring> CZavetra::AllCallLines() {
    std::vector<std::wstring> lines;
    std::set<std::wstring> seen;
    HWND hTree = m_tree.Window();
    // VK_HOME first, so the collection starts from the top of the log whatever was scrolled
    // before.
    SendMessageW(hTree, WM_KEYDOWN, VK_HOME, 0);
    // Lines are told apart by their label text. The loop ends after three pages in a row bring no
    // label not seen before: at the bottom Page Down adds nothing, so three more reads follow.
    for (int quiet = 0; quiet < 3;) {
        bool added = false;
        for (const std::wstring& s : m_tree.RootLabels())
            if (seen.insert(s).second) {
                lines.push_back(s);
                added = true;
            }
        quiet = added ? 0 : quiet + 1;
        SendMessageW(hTree, WM_KEYDOWN, VK_NEXT, 0);
    }
    return lines;
}

HWND CZavetra::ScrollBar() const {
    for (HWND h = FindWindowExW(m_hLogFrame, nullptr, L"#32770", nullptr); h;
         h = FindWindowExW(m_hLogFrame, h, L"#32770", nullptr))
        if (HWND hBar = GetDlgItem(h, 1056)) return hBar;
    return nullptr;
}

void CZavetra::Key(UINT vk, int n) const {
    // SendMessageW returns only after the tree has handled the key, so n presses are done in order
    // before Key returns.
    for (int i = 0; i < n; ++i) SendMessageW(m_tree.Window(), WM_KEYDOWN, vk, 0);
}

ShownPage CZavetra::Page(DWORD ms) const {
    auto read = [this] {
        ShownPage p;
        const CRemoteTree& t = m_tree;
        p.visibleCount = t.VisibleCount();
        // At least one row is read even when the control reports 0 visible rows, so a tiny window
        // still shows its first item.
        for (HTREEITEM h = t.FirstVisible(); h && p.rows.size() < std::max(p.visibleCount, 1u); h = t.NextVisible(h)) {
            p.rows.push_back(h);
            p.labels.push_back(t.Text(h));
        }
        p.lastVisible = t.LastVisible();
        if (!p.rows.empty()) p.lastRowRect = t.ItemRect(p.rows.back());
        GetClientRect(t.Window(), &p.client);
        p.rowHeight = static_cast<int>(SendMessageW(t.Window(), TVM_GETITEMHEIGHT, 0, 0));
        p.bar.cbSize = sizeof(p.bar);
        p.bar.fMask = SIF_ALL;
        HWND hBar = ScrollBar();
        // The bar is a separate control, so its info is read with SB_CTL on the bar's own window.
        p.barRead = hBar && GetScrollInfo(hBar, SB_CTL, &p.bar);
        return p;
    };
    ShownPage last = read();
    const ULONGLONG end = GetTickCount64() + ms;
    // Two reads that agree end the wait at once. Otherwise the loop goes on until ms has passed
    // and returns the latest read, so a view that never settles still gives a page.
    while (GetTickCount64() < end) {
        FlushThread(m_tree.Window(), 5000);
        Sleep(400);   // the view's catch-up comes on a timer
        ShownPage now = read();
        if (now.SameAs(last)) return now;
        last = now;
    }
    return last;
}

VerticalBars CZavetra::Bars() const {
    VerticalBars b;
    HWND hTree = m_tree.Window();
    b.treeStyle = (GetWindowLongPtrW(hTree, GWL_STYLE) & WS_VSCROLL) != 0;
    SCROLLBARINFO sbi = {sizeof(sbi)};
    b.treeInfoRead = GetScrollBarInfo(hTree, OBJID_VSCROLL, &sbi) != FALSE;
    // A bar may report as read yet still have zero width, so an empty rectangle also counts as not
    // shown.
    b.treeInfoShown = b.treeInfoRead && !(sbi.rgstate[0] & STATE_SYSTEM_INVISIBLE) &&
                      sbi.rcScrollBar.right > sbi.rcScrollBar.left;
    RECT win = {}, client = {};
    GetWindowRect(hTree, &win);
    GetClientRect(hTree, &client);
    b.treeNonClientWidth = (win.right - win.left) - (client.right - client.left);
    // Borders and the 16-pixel strip kept free for the external bar, and no more.
    b.treeRoomForBar = b.treeNonClientWidth >= 16 + GetSystemMetrics(SM_CXVSCROLL);
    HWND hBar = ScrollBar();
    b.external = hBar && IsWindowVisible(hBar);
    return b;
}

// ---- script clients -----------------------------------------------------------------

bool CScriptClient::Start(const std::wstring& name, const std::string& text) {
    m_script = TempDir() + L"\\" + name;
    m_out = m_script + L".out";
    // Under a heavily loaded Wine the script file now and then cannot be
    // made at the first try: tried again a moment later, and told. (A
    // process that cannot be started is tried again by CProcess::Start.)
    DeleteFileW(m_out.c_str());
    for (int attempt = 0;; ++attempt) {
        if (WriteFileText(m_script, text)) break;
        // The error is taken before fprintf and Sleep can overwrite it.
        const DWORD error = GetLastError();
        // Attempts 0, 1 and 2: three writes in all, 500 ms apart, before Start gives up.
        if (attempt == 2) return false;
        std::fprintf(stderr, "[ clients  ] %s could not be written (error %lu): tried again\n", Narrow(name).c_str(),
                     static_cast<unsigned long>(error));
        Sleep(500);
    }
    return Restart();
}

bool CScriptClient::Restart() {
    return m_process.Start(L"cscript.exe //nologo " + Quoted(m_script), m_out);
}

bool CScriptClient::Began() const {
    WIN32_FILE_ATTRIBUTE_DATA a;
    // Both halves of the size are checked, so any printed byte counts as begun.
    return GetFileAttributesExW(m_out.c_str(), GetFileExInfoStandard, &a) && (a.nFileSizeLow || a.nFileSizeHigh);
}

namespace {

// Restarts of clients whose script never began, summed over the current
// test, and recorded as its property.
void CountRestart(const std::wstring& name) {
    static const ::testing::TestInfo* pTest = nullptr;
    static int nRestarts = 0;
    const ::testing::TestInfo* pNow = ::testing::UnitTest::GetInstance()->current_test_info();
    // The static counter starts again whenever gtest moves to another test, so the property gives
    // the restarts of the current test only.
    if (pNow != pTest) {
        pTest = pNow;
        nRestarts = 0;
    }
    ++nRestarts;
    std::fprintf(stderr, "[ clients  ] %s printed nothing, its script never began: started again\n", Narrow(name).c_str());
    // The running total is recorded each time, so the property ends up holding the test's final
    // count.
    if (pNow) ::testing::Test::RecordProperty("clients_restarted", nRestarts);
}

}  // namespace

bool StartClientsAtOnce(const std::vector<CScriptClient*>& clients, const std::vector<ClientScript>& scripts,
                        std::string* pWhy) {
    auto fail = [&](const std::string& why) {
        if (pWhy) *pWhy = why;
        return false;
    };
    if (clients.size() != scripts.size()) return fail("as many clients as scripts");
    std::vector<ULONGLONG> startedAt(clients.size());
    std::vector<int> restarts(clients.size());
    for (size_t i = 0; i < clients.size(); ++i) {
        const size_t first = scripts[i].text.find(kVbsBegins);
        // A script without "Zavetra.Connect" passes this check, because find then returns npos and
        // first cannot exceed it.
        if (first == std::string::npos || first > scripts[i].text.find("Zavetra.Connect"))
            return fail(Narrow(scripts[i].name) + " does not print its first line before it connects");
        if (!clients[i]->Start(scripts[i].name, scripts[i].text)) return fail("cannot start " + Narrow(scripts[i].name));
        startedAt[i] = GetTickCount64();
    }
    for (;;) {
        bool all = true;
        for (size_t i = 0; i < clients.size(); ++i) {
            CScriptClient& c = *clients[i];
            if (c.Began()) continue;
            const bool running = c.Process().Running();
            // A client still running within kClientBeginMs of its start is given more time, and
            // the outer loop goes round again.
            if (running && GetTickCount64() - startedAt[i] < kClientBeginMs) {
                all = false;
                continue;
            }
            if (running) {
                c.Kill();
                // The kill may come just after the first line, so the output is looked at again. A
                // client with output is not restarted, and it keeps its killed state.
                if (c.Began()) continue;   // it began at the last moment, and was killed: its test fails
            }
            // With kClientRestarts 3 a client is started at most four times before the whole start
            // fails.
            if (restarts[i] == kClientRestarts)
                return fail(Narrow(scripts[i].name) + " never began, started " + std::to_string(kClientRestarts + 1) +
                            " times");
            ++restarts[i];
            CountRestart(scripts[i].name);
            // A client that ended with no output, or was killed, is started again at once with its
            // output file made anew.
            if (!c.Restart()) return fail("cannot start " + Narrow(scripts[i].name) + " again");
            startedAt[i] = GetTickCount64();
            all = false;
        }
        // True only once every client has printed something; with no clients it is true at once.
        if (all) return true;
        Sleep(50);
    }
}

void CScriptClient::Kill() {
    if (m_process.Running()) {
        // Exit code 99 marks a client ended by the test and not by its script.
        TerminateProcess(m_process.Handle(), 99);
        m_process.Wait(10000);
    }
}

std::string VbsClient(const std::string& body) {
    // On Error Resume Next keeps the script running past failures, so the creation's error is
    // checked by hand right after CreateObject.
    return "On Error Resume Next\n"
           "Set z = CreateObject(\"Zavetra.Connect\")\n"
           "If Err.Number <> 0 Then WScript.Echo \"create=\" & Hex(Err.Number) : WScript.Quit 1\n" +
           body + "\nWScript.Echo \"end\"\n";
}

std::string JsCallClient(const std::string& label, const std::string& build) {
    // e.number >>> 0 makes the negative error number unsigned before it is written in hex:
    // -2147352567 becomes 2147614729, which is 80020009.
    return "WScript.Echo(\"began\");\n"
           "var z = new ActiveXObject(\"Zavetra.Connect\");\n" +
           build +
           "WScript.Echo(\"calling\");\n"
           "try { z.Tr(\"" + label + "\", arg); WScript.Echo(\"r=0\"); }\n"
           "catch (e) { WScript.Echo(\"r=\" + (e.number >>> 0).toString(16)); }\n"
           "WScript.Echo(\"end\");\n";
}

std::string VbsWaitFor(const std::wstring& file) {
    // Wine's WScript.Sleep fails with 445, and the loop spins; its error is cleared.
    return "Set fso = CreateObject(\"Scripting.FileSystemObject\")\n"
           "Do While Not fso.FileExists(\"" + Narrow(file) + "\") : WScript.Sleep 20 : Loop\n"
           "Err.Clear\n";
}

std::string JsWaitFor(const std::wstring& file) {
    std::string path;
    for (char c : Narrow(file)) {
        // Backslashes are doubled for the JScript string literal, so C:\t\go becomes C:\\t\\go;
        // VBScript needs no such escaping.
        if (c == '\\') path += '\\';
        path += c;
    }
    return "var fso = new ActiveXObject(\"Scripting.FileSystemObject\");\n"
           "while (!fso.FileExists(\"" + path + "\")) { try { WScript.Sleep(20); } catch (e) {} }\n";
}

std::wstring SignalFile(const std::wstring& name) {
    std::wstring path = TempDir() + L"\\" + name;
    // Any file left from an earlier run is removed, so the script cannot find its go signal before
    // the test gives it.
    DeleteFileW(path.c_str());
    return path;
}

void Signal(const std::wstring& path) { WriteFileText(path, "go"); }

bool WaitForFile(const std::wstring& path, DWORD ms) {
    ULONGLONG end = GetTickCount64() + ms;
    do {
        // The path is always checked at least once, even with ms 0.
        if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
        Sleep(50);
    } while (GetTickCount64() < end);
    return false;
}

std::string Narrow(const std::wstring& s) {
    // A UTF-16 unit never takes more than 3 bytes in UTF-8, and a surrogate pair takes 4 for 2
    // units. So size * 3 + 1 is always enough, for example 1 byte for "a" and 2 for "ä".
    std::string out(s.size() * 3 + 1, '\0');
    int n = WideCharToMultiByte(CP_UTF8, 0, s.c_str(), static_cast<int>(s.size()), out.data(),
                                static_cast<int>(out.size()), nullptr, nullptr);
    // On failure n is 0, and the result is empty.
    out.resize(n > 0 ? n : 0);
    return out;
}

std::string TestNameOf(const char* label) {
    std::string name;
    for (const char* p = label; *p; ++p)
        if (isalnum(static_cast<unsigned char>(*p))) name += *p;
    return name;
}

LONGLONG ThreadRunTime(DWORD tid) {
    HANDLE h = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, tid);
    if (!h) return -1;
    FILETIME created, ended, kernel, user;
    const BOOL ok = GetThreadTimes(h, &created, &ended, &kernel, &user);
    CloseHandle(h);
    if (!ok) return -1;
    auto ticks = [](const FILETIME& t) { return static_cast<LONGLONG>(t.dwHighDateTime) << 32 | t.dwLowDateTime; };
    // Kernel and user times are both in 100 ns units, so their sum is the thread's CPU time in
    // those units.
    return ticks(kernel) + ticks(user);
}

bool WaitUntilTheCaptureRuns(const CZavetra& zv, CScriptClient& js) {
    const DWORD tid = GetWindowThreadProcessId(zv.MainWindow(), nullptr);
    const LONGLONG start = ThreadRunTime(tid);
    if (start < 0) return false;
    auto Ended = [&] { return js.Output().find(L"r=") != std::wstring::npos; };
    // 50 * 10000 units of 100 ns make 50 ms of the main thread's own running time. True only when
    // that mark is reached and the client has still not printed "r=" when the wait ends.
    return WaitUntil([&] { return ThreadRunTime(tid) - start >= 50 * 10000 || Ended(); }, 60000) && !Ended();
}
