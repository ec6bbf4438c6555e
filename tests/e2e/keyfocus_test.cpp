// The keyboard at a break: a script client stops at Br with the log window
// in front, and the keys the user presses go to the log's tree at once,
// whether the held call is the first call or ends a long log; the tree has
// them back whenever the log window is activated again.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "LogWindow.h"
#include "RemoteBuffer.h"
#include "StartZavetra.h"

namespace {

bool Contains(const std::wstring& s, const std::wstring& part) { return s.find(part) != std::wstring::npos; }

std::string Name(HWND h) {
    if (!h) return "no window";
    wchar_t cls[64] = {}, text[64] = {};
    GetClassNameW(h, cls, 64);
    GetWindowTextW(h, text, 64);
    char buf[256];
    std::snprintf(buf, sizeof(buf), "%p (%s \"%s\")", static_cast<void*>(h), Narrow(cls).c_str(), Narrow(text).c_str());
    return buf;
}

// A window of this process that takes the foreground from the log window,
// as any other program the user turns to.
class COtherWindow {
public:
    COtherWindow() {
        m_hWnd = CreateWindowExW(0, L"STATIC", L"other program", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                                 nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    }
    ~COtherWindow() {
        if (m_hWnd) DestroyWindow(m_hWnd);
    }
    HWND Hwnd() const { return m_hWnd; }

private:
    HWND m_hWnd = nullptr;
};

class KeyFocus : public ZavetraWithClients {
protected:
    void TearDown() override {
        if (m_held && zv.Running()) {
            zv.Command(kCmdRestart);
            EXPECT_EQ(0u, m_held->Wait(15000));
            EXPECT_TRUE(Contains(m_held->Output(), L"held=0\r\nend\r\n")) << Narrow(m_held->Output());
        }
        ZavetraWithClients::TearDown();
    }

    // The user turns to the window: it becomes the foreground window and
    // the active window of its thread.
    ::testing::AssertionResult BringToFront(HWND hWnd) {
        ThreadInput in;
        WaitUntil([&] {
            if (GetForegroundWindow() != hWnd) SetForegroundWindow(hWnd);
            in = InputOf(hWnd);
            return GetForegroundWindow() == hWnd && in.hActive == hWnd;
        }, 10000);
        if (GetForegroundWindow() == hWnd && in.hActive == hWnd) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << Name(hWnd) << " did not come to the front: the foreground is "
                                             << Name(GetForegroundWindow()) << ", its thread's active window "
                                             << Name(in.hActive);
    }

    // The focus of the log thread is the log's tree (waited for a moment:
    // the thread may be catching up with the calls).
    ::testing::AssertionResult FocusIsTheTree() {
        const HWND hTree = zv.Tree().Window();
        ThreadInput in;
        WaitUntil([&] { return (in = InputOf(zv.LogFrame())).hFocus == hTree; }, 5000);
        if (in.hFocus == hTree) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the log thread's focus is " << Name(in.hFocus)
                                             << ", its active window " << Name(in.hActive) << "; the tree is "
                                             << Name(hTree);
    }

    // The user presses Home: a real key, which goes where the focus of the
    // foreground window's thread is. Then the page shows the log's first
    // call line at its top, and it is selected. A key pressed while the
    // window system had turned the foreground elsewhere again (a late word
    // of the other window's activation) is pressed again once the log
    // window is back in front; a key lost while the log window was in front
    // with the tree's focus is the fault.
    void ExpectHomeShowsTheFirstCall() {
        const HWND hTree = zv.Tree().Window();
        ShownPage page;
        HTREEITEM hCaret = nullptr;
        auto atTop = [&] {
            page = zv.Page(1000);
            hCaret = reinterpret_cast<HTREEITEM>(SendMessageW(hTree, TVM_GETNEXTITEM, TVGN_CARET, 0));
            return !page.labels.empty() && Contains(page.labels.front(), m_firstLine) && hCaret == page.rows.front();
        };
        for (int nTry = 1;; ++nTry) {
            INPUT keys[2] = {};
            keys[0].type = keys[1].type = INPUT_KEYBOARD;
            keys[0].ki.wVk = keys[1].ki.wVk = VK_HOME;
            keys[0].ki.dwFlags = KEYEVENTF_EXTENDEDKEY;
            keys[1].ki.dwFlags = KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP;
            ASSERT_EQ(2u, SendInput(2, keys, sizeof(INPUT)));
            if (WaitUntil(atTop, 10000)) return;
            const HWND hForeground = GetForegroundWindow();
            const ThreadInput in = InputOf(zv.LogFrame());
            if (nTry < 3 && (hForeground != zv.LogFrame() || in.hActive != zv.LogFrame())) {
                std::fprintf(stderr, "Home pressed while the foreground went to %s: pressed again\n",
                             Name(hForeground).c_str());
                ASSERT_TRUE(BringToFront(zv.LogFrame()));
                continue;
            }
            ASSERT_FALSE(page.labels.empty()) << Describe(page);
            EXPECT_TRUE(Contains(page.labels.front(), m_firstLine))
                << "Home did not go to the top: " << Describe(page) << "; the foreground " << Name(hForeground)
                << ", the log thread's focus " << Name(in.hFocus) << " and active window " << Name(in.hActive);
            EXPECT_EQ(page.rows.front(), hCaret) << "the first call line is not selected";
            return;
        }
    }

    // Starts a client: nCalls Tr calls, then (after the go signal when there
    // is one) Br with the label; a VBScript client, or a JScript one.
    void StartClient(const std::string& label, int nCalls, const std::wstring& go = L"", bool bJScript = false) {
        m_held = &Client();
        if (bJScript) {
            ASSERT_TRUE(go.empty());
            ASSERT_TRUE(m_held->Start(L"keys.js", "var z = new ActiveXObject(\"Zavetra.Connect\");\n"
                                                  "try {\n"
                                                  "  for (var i = 1; i <= " + std::to_string(nCalls) + "; i++)\n"
                                                  "    z.Tr(\"call #\" + (\"000\" + i).slice(-4), i);\n"
                                                  "  z.Br(\"" + label + "\", 0);\n"
                                                  "  WScript.Echo(\"held=0\");\n"
                                                  "} catch (e) { WScript.Echo(\"held=\" + (e.number >>> 0).toString(16)); }\n"
                                                  "WScript.Echo(\"end\");\n"));
            return;
        }
        std::string body = "For i = 1 To " + std::to_string(nCalls) +
                           "\n  z.Tr \"call #\" & Right(\"000\" & i, 4), Array(\"n\", i)\nNext\n";
        if (!go.empty()) body += VbsWaitFor(go);
        body += "z.Br \"" + label + "\", Array(\"n\", 0)\nWScript.Echo \"held=\" & Hex(Err.Number)";
        ASSERT_TRUE(m_held->Start(L"keys.vbs", VbsClient(body)));
    }

    void WaitUntilHeld(const std::wstring& label) {
        ASSERT_NE(nullptr, zv.WaitForLine(label)) << "the held call is not shown";
        ASSERT_TRUE(zv.ButtonEnabled(kCmdRestart)) << "the call is not held";
    }

    // A part of the log's first call line.
    std::wstring m_firstLine = L"   first held";
    CScriptClient* m_held = nullptr;
};

// The log window is in front when a client comes and stops at a break: on
// the first call of all, after a log of many pages, and from JScript.
TEST_F(KeyFocus, AtABreakTheKeysGoToTheTree) {
    struct Case {
        const wchar_t* label;
        int nCallsBefore;
        bool bJScript;
    };
    for (const Case& c : {Case{L"first held", 0, false}, Case{L"held after a long log", 150, false},
                          Case{L"held from JScript", 60, true}}) {
        SCOPED_TRACE(Narrow(c.label));
        // The main window came up when the last client left.
        ASSERT_TRUE(BringToFront(zv.LogFrame()));
        ASSERT_NO_FATAL_FAILURE(StartClient(Narrow(c.label), c.nCallsBefore, L"", c.bJScript));
        ASSERT_NO_FATAL_FAILURE(WaitUntilHeld(std::wstring(L"   ") + c.label));
        EXPECT_TRUE(FocusIsTheTree());
        ASSERT_NO_FATAL_FAILURE(ExpectHomeShowsTheFirstCall());
        zv.Command(kCmdRestart);
        EXPECT_EQ(0u, m_held->Wait(15000));
        EXPECT_EQ(L"held=0\r\nend\r\n", m_held->Output());
        m_held = nullptr;
        ASSERT_TRUE(zv.WaitForNoClients());
    }
}

// The user turns to the log window while the client runs (its tree takes no
// input then), and the client stops at a break: the tree has the keys. The
// user turns to another program and back: the tree has them again.
TEST_F(KeyFocus, TheTreeHasTheKeysWheneverTheLogWindowIsActivated) {
    const std::wstring go = SignalFile(L"go-break");
    m_firstLine = L"   call #0001";
    ASSERT_NO_FATAL_FAILURE(StartClient("held after the calls", 150, go));
    ASSERT_NE(nullptr, zv.WaitForLine(L"call #0150")) << "the client's calls are not shown";
    ASSERT_TRUE(BringToFront(zv.LogFrame()));
    Signal(go);
    ASSERT_NO_FATAL_FAILURE(WaitUntilHeld(L"   held after the calls"));
    EXPECT_TRUE(FocusIsTheTree());

    COtherWindow other;
    ASSERT_NE(nullptr, other.Hwnd());
    ASSERT_TRUE(BringToFront(other.Hwnd()));
    EXPECT_TRUE(WaitUntil([&] { return InputOf(zv.LogFrame()).hActive != zv.LogFrame(); }, 5000))
        << "the log window stayed active";
    ASSERT_TRUE(BringToFront(zv.LogFrame()));
    EXPECT_TRUE(FocusIsTheTree());
    ASSERT_NO_FATAL_FAILURE(ExpectHomeShowsTheFirstCall());
}

}  // namespace
