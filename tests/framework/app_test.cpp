// The application object: settings in the registry, the command line, and
// user-interface threads.
#include "TestApp.h"
#include "framework_test_res.h"
#include <gtest/gtest.h>
#include <atomic>
#include <cstring>

TEST(App, NameComesFromTheTitleStringAndSettingsLiveUnderTheRegistryKey) {
    EXPECT_STREQ(L"Zavetra", theApp.m_pszAppName);
    EXPECT_STREQ(L"Brisquane", theApp.m_pszRegistryKey);
    // On the test's main thread the application object also serves as the current thread object,
    // so both lookups return the same pointer.
    EXPECT_EQ(&theApp, AfxGetApp());
    EXPECT_EQ(&theApp, AfxGetThread());
}

TEST(Profile, RoundTripsUnderTheApplicationKey) {
    const wchar_t* section = L"FrameworkTest";
    // A null entry name removes the whole section, so values left by an earlier run cannot satisfy
    // the default checks below.
    theApp.WriteProfileString(section, nullptr, nullptr);  // start from an empty section

    // Missing values give the defaults.
    EXPECT_EQ(77u, theApp.GetProfileInt(section, L"Number", 77));
    EXPECT_EQ(L"dflt", theApp.GetProfileString(section, L"Text", L"dflt"));
    // Both outputs start with non-zero values so the checks that follow show that a failed read
    // resets the pointer to null and the size to zero.
    BYTE* data = reinterpret_cast<BYTE*>(1);
    UINT bytes = 99;
    EXPECT_FALSE(theApp.GetProfileBinary(section, L"Blob", &data, &bytes));
    EXPECT_EQ(nullptr, data);
    EXPECT_EQ(0u, bytes);

    ASSERT_TRUE(theApp.WriteProfileInt(section, L"Number", -5));
    ASSERT_TRUE(theApp.WriteProfileString(section, L"Text", L"hello"));
    // The zero byte in the middle shows the blob is stored by length and not cut off at the first
    // zero.
    const BYTE blob[] = {1, 2, 0, 255, 7};
    ASSERT_TRUE(theApp.WriteProfileBinary(section, L"Blob", blob, sizeof(blob)));

    // GetProfileInt returns a UINT, so -5 comes back as 0xFFFFFFFB and casting it to int gives -5
    // again.
    EXPECT_EQ(-5, static_cast<int>(theApp.GetProfileInt(section, L"Number", 0)));
    EXPECT_EQ(L"hello", theApp.GetProfileString(section, L"Text"));
    ASSERT_TRUE(theApp.GetProfileBinary(section, L"Blob", &data, &bytes));
    ASSERT_EQ(sizeof(blob), bytes);
    EXPECT_EQ(0, memcmp(blob, data, bytes));
    // The buffer filled by GetProfileBinary is the caller's to free with delete[].
    delete[] data;

    // The values are where other programs look for them, with the registry's own types.
    const wchar_t* key = L"Software\\Brisquane\\Zavetra\\FrameworkTest";
    // RegGetValueW treats size as in/out: it passes in the buffer capacity and receives the number
    // of bytes written.
    DWORD number = 0, size = sizeof(number);
    EXPECT_EQ(ERROR_SUCCESS, ::RegGetValueW(HKEY_CURRENT_USER, key, L"Number", RRF_RT_REG_DWORD, nullptr, &number, &size));
    EXPECT_EQ(static_cast<DWORD>(-5), number);
    // Sixteen bytes is room enough for the five-byte blob; on return size holds 5.
    BYTE raw[16];
    size = sizeof(raw);
    EXPECT_EQ(ERROR_SUCCESS, ::RegGetValueW(HKEY_CURRENT_USER, key, L"Blob", RRF_RT_REG_BINARY, nullptr, raw, &size));
    EXPECT_EQ(sizeof(blob), size);

    // A value of another type counts as missing.
    EXPECT_EQ(3u, theApp.GetProfileInt(section, L"Text", 3));
    EXPECT_FALSE(theApp.GetProfileBinary(section, L"Number", &data, &bytes));

    // Removing a value and the whole section.
    EXPECT_TRUE(theApp.WriteProfileString(section, L"Text", nullptr));
    EXPECT_EQ(L"gone", theApp.GetProfileString(section, L"Text", L"gone"));
    EXPECT_TRUE(theApp.WriteProfileString(section, nullptr, nullptr));
    EXPECT_EQ(1u, theApp.GetProfileInt(section, L"Number", 1));
}

TEST(CommandLine, SwitchesInAnyCaseAfterSlashOrDashAndTheFirstDocument) {
    using C = CCommandLineInfo;
    struct Row { const wchar_t* line; int command; bool embedded, automated, perUser; const wchar_t* file; };
    // Each row gives a command line and the parse results it should produce, for example
    // "/Registerx" is not a whole switch name, so it is ignored and the command stays FileNew.
    const Row rows[] = {
        {L"Zavetra.exe", C::FileNew, false, false, false, L""},
        {L"Zavetra.exe /Embedding", C::FileNothing, true, false, false, L""},
        {L"Zavetra.exe -EMBEDDING", C::FileNothing, true, false, false, L""},
        {L"Zavetra.exe /automation", C::FileNothing, false, true, false, L""},
        {L"Zavetra.exe /Register", C::AppRegister, false, false, false, L""},
        {L"Zavetra.exe -rEgSeRvEr", C::AppRegister, false, false, false, L""},
        {L"Zavetra.exe /RegisterPerUser", C::AppRegister, false, false, true, L""},
        {L"Zavetra.exe /regserverperuser", C::AppRegister, false, false, true, L""},
        {L"Zavetra.exe /Unregister", C::AppUnregister, false, false, false, L""},
        {L"Zavetra.exe -UNREGSERVER", C::AppUnregister, false, false, false, L""},
        {L"Zavetra.exe /UnregisterPerUser", C::AppUnregister, false, false, true, L""},
        {L"Zavetra.exe -UnregServerPerUser", C::AppUnregister, false, false, true, L""},
        {L"Zavetra.exe first.doc second.doc", C::FileOpen, false, false, false, L"first.doc"},
        {L"Zavetra.exe \"C:\\a b\\c.doc\" /unknown", C::FileOpen, false, false, false, L"C:\\a b\\c.doc"},
        {L"Zavetra.exe /Embedding x.doc", C::FileNothing, true, false, false, L"x.doc"},
        {L"Zavetra.exe /Regserver x.doc", C::AppRegister, false, false, false, L"x.doc"},
        {L"Zavetra.exe /Registerx", C::FileNew, false, false, false, L""},
    };
    // The row index goes into each failure message, so a failing case in the table can be told
    // from the others.
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        C info;
        AfxParseCommandLine(r.line, info);
        EXPECT_EQ(r.command, info.m_nShellCommand) << "row " << i;
        EXPECT_EQ(r.embedded, info.m_bRunEmbedded) << "row " << i;
        EXPECT_EQ(r.automated, info.m_bRunAutomated) << "row " << i;
        EXPECT_EQ(r.perUser, info.m_bRegisterPerUser) << "row " << i;
        EXPECT_EQ(std::wstring(r.file), info.m_strFileName) << "row " << i;
    }
}

TEST(CommandLine, ShellCommandsThatOpenNothingOrRegister) {
    CCommandLineInfo nothing;
    nothing.m_nShellCommand = CCommandLineInfo::FileNothing;
    // FileNothing opens nothing and reports success, while a registration command is expected to
    // return FALSE.
    EXPECT_TRUE(theApp.ProcessShellCommand(nothing));
    CCommandLineInfo reg;
    reg.m_nShellCommand = CCommandLineInfo::AppRegister;
    EXPECT_FALSE(theApp.ProcessShellCommand(reg));
}

namespace {

// Both are private thread messages in the WM_APP range, kept apart from kShow at WM_APP + 7.
constexpr UINT TM_PING = WM_APP + 5;
constexpr UINT TM_QUIT = WM_APP + 6;

// A user-interface thread that shows a message box while it starts.
class CBoxThread : public CWinThread {
    DECLARE_DYNCREATE(CBoxThread)
public:
    // Without auto-delete the object outlives its thread, so the test can read its fields after
    // the thread ends and must delete it itself.
    CBoxThread() { m_bAutoDelete = false; }
    int m_nGiven = 0;                 // set by the creator before it resumes the thread
    // This starts at -1, so reading 42 later shows InitInstance ran only after the creator had set
    // m_nGiven.
    int m_nSeenAtStart = -1;
    std::atomic<int> m_nPings{0};
    WPARAM m_lastPing = 0;
    CWinThread* m_pSelf = nullptr;
    // This starts as a non-null value, so a null read later proves that AfxGetMainWnd returned
    // null on this thread.
    CWnd* m_pMainSeen = reinterpret_cast<CWnd*>(1);
    // An auto-reset event: each successful wait consumes one ping, so the second wait needs a
    // second ping.
    HANDLE m_hPinged = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ~CBoxThread() override { ::CloseHandle(m_hPinged); }

    BOOL InitInstance() override {
        m_nSeenAtStart = m_nGiven;
        m_pSelf = AfxGetThread();
        m_pMainSeen = AfxGetMainWnd();
        // The box blocks InitInstance until it is dismissed; while it is open, messages reach the
        // thread through the box's own loop.
        AfxMessageBox(L"thread box");
        return TRUE;
    }
    // Returning true marks a message as handled; any other message returns false and goes on to
    // the default handling.
    bool OnThreadMessage(UINT message, WPARAM wParam, LPARAM) override {
        switch (message) {
        case TM_PING:
            m_lastPing = wParam;
            ++m_nPings;
            ::SetEvent(m_hPinged);
            return true;
        case TM_QUIT:
            ::PostQuitMessage(3);
            return true;
        }
        return false;
    }
};
IMPLEMENT_DYNCREATE(CBoxThread, CWinThread)

}  // namespace

TEST(Thread, CreatedSuspendedThenResumedAndServedWhileAMessageBoxRuns) {
    // The thread is created suspended so that m_nGiven can be set before InitInstance runs.
    auto* t = static_cast<CBoxThread*>(
        AfxBeginThread(RUNTIME_CLASS(CBoxThread), THREAD_PRIORITY_BELOW_NORMAL, 0, CREATE_SUSPENDED));
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(THREAD_PRIORITY_BELOW_NORMAL, t->GetThreadPriority());
    t->m_nGiven = 42;
    // ResumeThread returns the previous suspend count, which is 1 after a single CREATE_SUSPENDED
    // start.
    EXPECT_EQ(1u, t->ResumeThread());  // it was suspended, once

    HWND box = FindThreadDialog(t->m_nThreadID);
    ASSERT_NE(nullptr, box);
    wchar_t caption[64] = {};
    ::GetWindowTextW(box, caption, 64);
    // The message box takes its caption from the application name.
    EXPECT_STREQ(L"Zavetra", caption);
    EXPECT_EQ(42, t->m_nSeenAtStart);
    EXPECT_EQ(t, t->m_pSelf);
    EXPECT_EQ(nullptr, t->m_pMainSeen);

    // A thread message reaches the thread while its message box runs its own loop.
    ASSERT_TRUE(t->PostThreadMessage(TM_PING, 7, 0));
    EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(t->m_hPinged, 5000));
    EXPECT_EQ(7u, t->m_lastPing);
    EXPECT_TRUE(::IsWindow(box));

    ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    // In the thread's own loop, a message without a window reaches the same hook.
    ASSERT_TRUE(::PostThreadMessageW(t->m_nThreadID, TM_PING, 8, 0));
    // Once OK closes the box, InitInstance returns, and this second ping is served by the thread's
    // normal loop.
    EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(t->m_hPinged, 5000));
    EXPECT_EQ(8u, t->m_lastPing);

    ASSERT_TRUE(t->PostThreadMessage(TM_QUIT, 0, 0));
    // Waiting on m_hThread works only because the object is not auto-deleted when the thread ends.
    ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(t->m_hThread, 5000));
    DWORD code = 0;
    ::GetExitCodeThread(t->m_hThread, &code);
    EXPECT_EQ(3u, code);
    delete t;  // not auto-deleting: the creator deletes it after the end
}

namespace {

// A frame whose status pane is updated at idle: the event is set then.
class CPaneFrame : public CFrameWnd {
public:
    CStatusBar bar;
    HANDLE updated = nullptr;
    bool CreateWithPane(const wchar_t* title, DWORD style, HANDLE hUpdated) {
        updated = hUpdated;
        if (!Create(nullptr, title, style)) return false;
        // The separator makes the first pane stretch; the second pane's ID is the one OnUpdateCmd
        // answers.
        static const UINT panes[] = {ID_SEPARATOR, IDS_FWTEST_PANE};
        bar.Create(this);
        bar.SetIndicators(panes, 2);
        return true;
    }
protected:
    // The idle update asks about each pane; only the test pane is handled here, and any other ID
    // returns false.
    bool OnUpdateCmd(CCmdUI* ui) override {
        if (ui->m_nID != IDS_FWTEST_PANE) return false;
        ui->SetText(L"updated");
        ::SetEvent(updated);
        return true;
    }
};

// A thread whose loop uses a pump of its own (polling, as an application may
// do), with a frame whose status pane is updated at idle.
class CPollingThread : public CWinThread {
    DECLARE_DYNCREATE(CPollingThread)
public:
    CPollingThread() { m_bAutoDelete = false; }
    // A manual-reset event stays signaled after the first update, so the single wait in the test
    // succeeds however many updates follow.
    HANDLE m_hUpdated = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> m_nPumped{0};
    ~CPollingThread() override { ::CloseHandle(m_hUpdated); }

    BOOL InitInstance() override {
        auto* f = new CPaneFrame;
        if (!f->CreateWithPane(L"polling", WS_OVERLAPPEDWINDOW | WS_VISIBLE, m_hUpdated)) return FALSE;
        m_pMainWnd = f;
        return TRUE;
    }
    // The pump polls with PeekMessage and sleeps 10 ms between empty checks instead of blocking,
    // and it returns FALSE on WM_QUIT, which ends the run loop.
    BOOL PumpMessage() override {
        ++m_nPumped;
        for (;;) {
            if (::PeekMessageW(&m_msgCur, nullptr, 0, 0, PM_REMOVE)) {
                if (m_msgCur.message == WM_QUIT) return FALSE;
                // WM_KICKIDLE has no window to dispatch to, so it is only removed from the queue.
                if (m_msgCur.message != WM_KICKIDLE && !PreTranslateMessage(&m_msgCur)) {
                    ::TranslateMessage(&m_msgCur);
                    ::DispatchMessageW(&m_msgCur);
                }
                // The pump returns after each message so the loop can run its idle pass between
                // messages.
                return TRUE;
            }
            ::Sleep(10);
        }
    }
};
IMPLEMENT_DYNCREATE(CPollingThread, CWinThread)

}  // namespace

TEST(Thread, IdleUpdateRunsWithAnOverriddenPumpAndClosingTheMainWindowEndsTheLoop) {
    auto* t = static_cast<CPollingThread*>(AfxBeginThread(RUNTIME_CLASS(CPollingThread)));
    ASSERT_NE(nullptr, t);
    // The pane was updated, which shows the idle pass still ran with the overridden pump.
    ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(t->m_hUpdated, 5000));
    EXPECT_GT(t->m_nPumped.load(), 0);
    // Closing the thread's main window posts the quit message of its loop.
    HWND main = nullptr;
    // InitInstance runs on the new thread, so the test polls up to 100 times, 10 ms apart, for the
    // main window to appear.
    for (int i = 0; i < 100 && !main; ++i) {
        main = t->m_pMainWnd ? t->m_pMainWnd->m_hWnd : nullptr;
        if (!main) ::Sleep(10);
    }
    ASSERT_NE(nullptr, main);
    ::PostMessageW(main, WM_CLOSE, 0, 0);
    ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(t->m_hThread, 5000));
    // WM_CLOSE destroyed the frame; destroying a thread's main window ends its loop, so the thread
    // exits.
    EXPECT_FALSE(::IsWindow(main));
    delete t;
}

namespace {

// A thread with the default loop whose one frame starts hidden and is shown
// by a message it handles, as the main window is shown when the last client
// goes; its status pane is updated at idle.
class CHiddenFrameThread : public CWinThread {
    DECLARE_DYNCREATE(CHiddenFrameThread)
public:
    static constexpr UINT kShow = WM_APP + 7;
    CHiddenFrameThread() { m_bAutoDelete = false; }
    HANDLE m_hUpdated = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> m_nIdle{0};
    // This stays -1 until kShow is handled, and a 0 there shows no idle round ran while the frame
    // was hidden.
    std::atomic<int> m_nIdleBeforeShown{-1};
    ~CHiddenFrameThread() override { ::CloseHandle(m_hUpdated); }

    class CShownFrame : public CPaneFrame {
    public:
        CHiddenFrameThread* thread = nullptr;
    protected:
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
            if (message == kShow) {
                thread->m_nIdleBeforeShown = thread->m_nIdle.load();
                // SW_SHOWNA shows the frame without activating it, so focus is not taken from the
                // test's windows.
                ShowWindow(SW_SHOWNA);
                return 0;
            }
            return CPaneFrame::WindowProc(message, wParam, lParam);
        }
    };

    BOOL InitInstance() override {
        auto* f = new CShownFrame;
        f->thread = this;
        // Without WS_VISIBLE the frame starts hidden, unlike the polling thread's frame.
        if (!f->CreateWithPane(L"hidden", WS_OVERLAPPEDWINDOW, m_hUpdated)) return FALSE;
        m_pMainWnd = f;
        return TRUE;
    }
    // Each idle round is counted before the base class does the actual idle work.
    BOOL OnIdle(LONG lCount) override {
        ++m_nIdle;
        return CWinThread::OnIdle(lCount);
    }
};
IMPLEMENT_DYNCREATE(CHiddenFrameThread, CWinThread)

}  // namespace

TEST(Thread, AThreadThatShowsNoFrameDoesNotIdleAndUpdatesTheFrameOnceItIsShown) {
    auto* t = static_cast<CHiddenFrameThread*>(AfxBeginThread(RUNTIME_CLASS(CHiddenFrameThread)));
    ASSERT_NE(nullptr, t);
    HWND main = nullptr;
    for (int i = 0; i < 100 && !main; ++i) {
        main = t->m_pMainWnd ? t->m_pMainWnd->m_hWnd : nullptr;
        if (!main) ::Sleep(10);
    }
    ASSERT_NE(nullptr, main);
    // Messages that would each start an idle round while a frame showed.
    for (int i = 0; i < 20; ++i) ::PostMessageW(main, WM_NULL, 0, 0);
    ::Sleep(200);
    // After 20 messages and 200 ms, the hidden frame's pane has still not been updated.
    EXPECT_NE(WAIT_OBJECT_0, ::WaitForSingleObject(t->m_hUpdated, 0));
    // Shown from inside a message: the idle update after that message finds it.
    ::PostMessageW(main, CHiddenFrameThread::kShow, 0, 0);
    ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(t->m_hUpdated, 5000));
    EXPECT_TRUE(::IsWindowVisible(main));
    // No idle round had run by the time the frame was shown.
    EXPECT_EQ(0, t->m_nIdleBeforeShown.load());
    EXPECT_GT(t->m_nIdle.load(), 0);
    ::PostMessageW(main, WM_CLOSE, 0, 0);
    ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(t->m_hThread, 5000));
    delete t;
}

namespace {

class CThrowingThread : public CWinThread {
    DECLARE_DYNCREATE(CThrowingThread)
public:
    CThrowingThread() { m_bAutoDelete = false; }
    std::wstring m_caught;
    // The exception escapes InitInstance and reaches the thread's entry, which hands it to
    // ProcessWndProcException.
    BOOL InitInstance() override { throw std::runtime_error("start failed"); }
    LRESULT ProcessWndProcException(std::exception_ptr e, const MSG*) override {
        // The handler only rethrows the exception to check that it is a std::exception and records
        // that it was caught.
        try { std::rethrow_exception(e); } catch (const std::exception& x) { m_caught = L"caught"; }
        return 0;
    }
};
IMPLEMENT_DYNCREATE(CThrowingThread, CWinThread)

}  // namespace

TEST(Thread, ExceptionInTheThreadIsCaughtAtItsEntry) {
    auto* t = static_cast<CThrowingThread*>(AfxBeginThread(RUNTIME_CLASS(CThrowingThread)));
    ASSERT_NE(nullptr, t);
    ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(t->m_hThread, 5000));
    DWORD code = 0;
    ::GetExitCodeThread(t->m_hThread, &code);
    // The thread ends with exit code -1, which reads as 0xFFFFFFFF through the DWORD.
    EXPECT_EQ(static_cast<DWORD>(-1), code);
    EXPECT_EQ(L"caught", t->m_caught);
    delete t;
}
