// The font buttons of the main settings form with the real font dialog:
// the face and size it starts on, and what OK and Cancel store and post.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>
#include "FormFixture.h"
#include "resources/MainFormRes.h"
#include "server/core/Messages.h"

namespace {

// The font dialog's face-name box.
constexpr int kFontFace = 0x470;

// A screen font face of this machine other than the first one the font
// dialog would show, with a character set it has.
int CALLBACK CollectFaceProc(const LOGFONTW* p, const TEXTMETRICW*, DWORD type, LPARAM lp) {
    if ((type & TRUETYPE_FONTTYPE) && p->lfFaceName[0] != L'@')
        reinterpret_cast<std::vector<std::pair<std::wstring, BYTE>>*>(lp)->emplace_back(p->lfFaceName, p->lfCharSet);
    return 1;
}

std::pair<std::wstring, BYTE> SomeInstalledFace() {
    std::vector<std::pair<std::wstring, BYTE>> faces;
    HDC hdc = ::GetDC(nullptr);
    LOGFONTW lf{};
    lf.lfCharSet = DEFAULT_CHARSET;
    ::EnumFontFamiliesExW(hdc, &lf, CollectFaceProc, reinterpret_cast<LPARAM>(&faces), 0);
    ::ReleaseDC(nullptr, hdc);
    std::sort(faces.begin(), faces.end());
    return faces.empty() ? std::pair<std::wstring, BYTE>{} : faces.back();
}

TEST_F(MainForm, FontButtonsEditTheirFontAndPostOnOk) {
    using F = CAppSettings::FontSection;
    struct Case { int id; LOGFONTW F::*font; UINT message; };
    const Case cases[] = {
        {IDC_MAIN_FONT_LOGVIEW, &F::LogView, UM_LOGVIEW_FONT_CHANGED},
        {IDC_MAIN_FONT_RESULTVIEW, &F::ResultView, UM_RESULTVIEW_FONT_CHANGED},
        {IDC_MAIN_FONT_OBJINFO, &F::ObjInfoWindow, UM_OBJINFO_FONT_CHANGED},
        {IDC_MAIN_FONT_EXTRACT, &F::ExtractDialog, UM_EXTRACTDIALOG_FONT_CHANGED},
        {IDC_MAIN_FONT_FIND, &F::FindDialog, UM_FINDDIALOG_FONT_CHANGED},
        {IDC_MAIN_FONT_MOVING, &F::FindDialog, UM_FINDDIALOG_FONT_CHANGED},   // the find dialog's font
    };
    const auto [faceName, charSet] = SomeInstalledFace();
    ASSERT_FALSE(faceName.empty());
    ASSERT_NO_FATAL_FAILURE(Open());
    for (const Case& c : cases) {
        // Only the button's font names this face: the dialog must open on it.
        m_settings.SetDefaults();
        LOGFONTW& target = m_settings.Font.*c.font;
        wcscpy_s(target.lfFaceName, faceName.c_str());
        target.lfCharSet = charSet;
        const CAppSettings::FontSection before = m_settings.Font;

        std::wstring face;
        DialogWatch watch(IDOK, [&face](HWND h) { face = ItemText(h, kFontFace); });
        Click(c.id);
        ASSERT_TRUE(watch.Found()) << c.id;
        EXPECT_EQ(faceName, face) << c.id;
        EXPECT_EQ(std::vector<UINT>{c.message}, Posted()) << c.id;
        EXPECT_STREQ(faceName.c_str(), target.lfFaceName) << c.id;
        // No other font changed.
        CAppSettings::FontSection after = m_settings.Font;
        after.*c.font = before.*c.font;
        EXPECT_EQ(0, std::memcmp(&after, &before, sizeof(before))) << c.id;
        EXPECT_EQ(0, std::memcmp(m_settings.Font.Highlight, before.Highlight, sizeof(before.Highlight)));
    }

    // MoveFindDialog has no editor; Cancel changes and posts nothing.
    const CAppSettings::FontSection before = m_settings.Font;
    DialogWatch cancel(IDCANCEL, [](HWND h) { ::SetDlgItemTextW(h, kFontFace, L"Courier New"); });
    Click(IDC_MAIN_FONT_LOGVIEW);
    ASSERT_TRUE(cancel.Found());
    EXPECT_TRUE(Posted().empty());
    EXPECT_EQ(0, std::memcmp(&m_settings.Font, &before, sizeof(before)));
}

// What a font setting looks like on the screen: the face drawn, its
// character height, and the row height of a tree control in it.
struct DrawnLook {
    std::wstring face;
    int charHeight = 0;
    int rowHeight = 0;
};

DrawnLook LookOf(const LOGFONTW& lf) {
    DrawnLook look;
    HFONT hFont = ::CreateFontIndirectW(&lf);
    HDC hdc = ::GetDC(nullptr);
    HGDIOBJ old = ::SelectObject(hdc, hFont);
    // The family of the font drawn (the face a name of a substitute gives
    // is that name, not the substitute's).
    std::vector<BYTE> otm(::GetOutlineTextMetricsW(hdc, 0, nullptr) + sizeof(OUTLINETEXTMETRICW));
    auto* pOtm = reinterpret_cast<OUTLINETEXTMETRICW*>(otm.data());
    if (::GetOutlineTextMetricsW(hdc, static_cast<UINT>(otm.size()), pOtm))
        look.face = reinterpret_cast<LPCWSTR>(otm.data() + reinterpret_cast<size_t>(pOtm->otmpFamilyName));
    TEXTMETRICW tm{};
    ::GetTextMetricsW(hdc, &tm);
    ::SelectObject(hdc, old);
    ::ReleaseDC(nullptr, hdc);
    look.charHeight = tm.tmHeight - tm.tmInternalLeading;
    HWND hTree = ::CreateWindowExW(0, WC_TREEVIEWW, L"", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
    ::SendMessageW(hTree, WM_SETFONT, reinterpret_cast<WPARAM>(hFont), FALSE);
    look.rowHeight = static_cast<int>(::SendMessageW(hTree, TVM_GETITEMHEIGHT, 0, 0));
    ::DestroyWindow(hTree);
    ::DeleteObject(hFont);
    return look;
}

// The font dialog's size box.
constexpr int kFontSize = 0x472;

// Every font button opens the dialog on the face and size that its window
// really draws with, also when the setting names a face the system replaces
// (a substitute, or a fallback for a face it does not know); OK without a
// change keeps the look and stores the face drawn. An installed face is
// stored as it was.
TEST_F(MainForm, FontDialogStartsOnTheDrawnFontAndOkKeepsTheLook) {
    using F = CAppSettings::FontSection;
    const struct { int id; LOGFONTW F::*font; } buttons[] = {
        {IDC_MAIN_FONT_LOGVIEW, &F::LogView},     {IDC_MAIN_FONT_RESULTVIEW, &F::ResultView},
        {IDC_MAIN_FONT_OBJINFO, &F::ObjInfoWindow}, {IDC_MAIN_FONT_EXTRACT, &F::ExtractDialog},
        {IDC_MAIN_FONT_FIND, &F::FindDialog},     {IDC_MAIN_FONT_MOVING, &F::FindDialog},
    };
    const auto installed = SomeInstalledFace();
    ASSERT_FALSE(installed.first.empty());
    const struct { const wchar_t* face; int height; bool replaced; } faces[] = {
        {L"MS UI Gothic", -12, true},      // the session's substitute draws it
        {L"No Such Face 123", -16, true},  // the system's fallback draws it
        {L"No Such Face 123", 0, true},    // ... at the system's own size
        {installed.first.c_str(), -12, false},
    };
    const int dpi = [] { HDC h = ::GetDC(nullptr); const int d = ::GetDeviceCaps(h, LOGPIXELSY); ::ReleaseDC(nullptr, h); return d; }();
    ASSERT_NO_FATAL_FAILURE(Open());
    for (const auto& b : buttons) {
        for (const auto& f : faces) {
            SCOPED_TRACE(testing::Message() << "button " << b.id << " " << testing::PrintToString(std::wstring(f.face))
                                            << " " << f.height);
            m_settings.SetDefaults();
            LOGFONTW& target = m_settings.Font.*b.font;
            wcscpy_s(target.lfFaceName, f.face);
            target.lfHeight = f.height;
            if (!f.replaced) target.lfCharSet = installed.second;
            const LOGFONTW before = target;
            const DrawnLook look = LookOf(before);
            ASSERT_FALSE(look.face.empty());
            EXPECT_EQ(f.replaced, _wcsicmp(look.face.c_str(), f.face) != 0) << testing::PrintToString(look.face);

            std::wstring face, size;
            DialogWatch watch(IDOK, [&](HWND h) { face = ItemText(h, kFontFace); size = ItemText(h, kFontSize); });
            Click(b.id);
            ASSERT_TRUE(watch.Found());
            EXPECT_EQ(look.face, face);
            EXPECT_EQ(::MulDiv(f.height < 0 ? -f.height : look.charHeight, 72, dpi), _wtoi(size.c_str()))
                << testing::PrintToString(size);

            // OK without a change: the same look, the face drawn stored.
            const DrawnLook after = LookOf(target);
            EXPECT_EQ(look.face, after.face);
            EXPECT_EQ(look.rowHeight, after.rowHeight);
            EXPECT_EQ(look.charHeight, after.charHeight);
            EXPECT_EQ(look.face, std::wstring(target.lfFaceName));
            EXPECT_EQ(before.lfWeight, target.lfWeight);
            EXPECT_EQ(before.lfItalic, target.lfItalic);
            EXPECT_EQ(before.lfCharSet, target.lfCharSet);
            if (f.height < 0) {
                EXPECT_EQ(f.height, target.lfHeight);
            }
            if (!f.replaced) {
                EXPECT_EQ(0, std::memcmp(&before, &target, sizeof(before)));
            }
            Posted();
        }
    }
}

// The font dialog's script box; each entry holds its character set.
constexpr int kFontScript = 0x474;

int CALLBACK CollectScriptsProc(const LOGFONTW* p, const TEXTMETRICW*, DWORD type, LPARAM lp) {
    auto* scripts = reinterpret_cast<std::vector<std::pair<std::wstring, BYTE>>*>(lp);
    if ((type & TRUETYPE_FONTTYPE) && p->lfFaceName[0] != L'@') scripts->emplace_back(p->lfFaceName, p->lfCharSet);
    return 1;
}

// The installed face with the most scripts, and its scripts.
std::pair<std::wstring, std::vector<BYTE>> FaceWithScripts() {
    std::vector<std::pair<std::wstring, BYTE>> all;
    HDC hdc = ::GetDC(nullptr);
    LOGFONTW lf{};
    lf.lfCharSet = DEFAULT_CHARSET;
    ::EnumFontFamiliesExW(hdc, &lf, CollectScriptsProc, reinterpret_cast<LPARAM>(&all), 0);
    ::ReleaseDC(nullptr, hdc);
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    std::pair<std::wstring, std::vector<BYTE>> best;
    for (size_t i = 0; i < all.size();) {
        size_t j = i;
        std::vector<BYTE> scripts;
        for (; j < all.size() && all[j].first == all[i].first; ++j) scripts.push_back(all[j].second);
        if (scripts.size() > best.second.size()) best = {all[i].first, scripts};
        i = j;
    }
    return best;
}

BYTE ShownScript(HWND hDlg) {
    const LRESULT n = ::SendDlgItemMessageW(hDlg, kFontScript, CB_GETCURSEL, 0, 0);
    return n == CB_ERR ? 0xFF : static_cast<BYTE>(::SendDlgItemMessageW(hDlg, kFontScript, CB_GETITEMDATA, n, 0));
}

// A script picked in the dialog is stored, also where the setting leaves
// the script to the face (DEFAULT_CHARSET); the dialog opens on it again,
// and OK there keeps it.
TEST_F(MainForm, FontDialogStoresAPickedScript) {
    const auto [faceName, scripts] = FaceWithScripts();
    ASSERT_GE(scripts.size(), 2u) << "no face with two scripts";
    ASSERT_NO_FATAL_FAILURE(Open());
    for (const BYTE start : {static_cast<BYTE>(DEFAULT_CHARSET), scripts[0]}) {
        SCOPED_TRACE(testing::Message() << "stored script " << int(start));
        m_settings.SetDefaults();
        LOGFONTW& target = m_settings.Font.LogView;
        wcscpy_s(target.lfFaceName, faceName.c_str());
        target.lfHeight = -13;
        target.lfCharSet = start;

        BYTE opened = 0xFF, picked = 0xFF;
        DialogWatch pick(IDOK, [&](HWND h) {
            HWND hBox = ::GetDlgItem(h, kFontScript);
            const LRESULT n = ::SendMessageW(hBox, CB_GETCOUNT, 0, 0);
            const LRESULT cur = ::SendMessageW(hBox, CB_GETCURSEL, 0, 0);
            opened = ShownScript(h);
            if (n < 2 || cur == CB_ERR) return;
            ::SendMessageW(hBox, CB_SETCURSEL, (cur + 1) % n, 0);
            picked = ShownScript(h);
            ::SendMessageW(h, WM_COMMAND, MAKEWPARAM(kFontScript, CBN_SELCHANGE), reinterpret_cast<LPARAM>(hBox));
        });
        Click(IDC_MAIN_FONT_LOGVIEW);
        ASSERT_TRUE(pick.Found());
        ASSERT_NE(0xFF, picked) << "the dialog listed fewer than two scripts";
        ASSERT_NE(opened, picked);
        EXPECT_EQ(picked, target.lfCharSet);
        EXPECT_STREQ(faceName.c_str(), target.lfFaceName);
        EXPECT_EQ(-13, target.lfHeight);
        EXPECT_EQ(std::vector<UINT>{UM_LOGVIEW_FONT_CHANGED}, Posted());

        BYTE reopened = 0xFF;
        DialogWatch again(IDOK, [&](HWND h) { reopened = ShownScript(h); });
        Click(IDC_MAIN_FONT_LOGVIEW);
        ASSERT_TRUE(again.Found());
        EXPECT_EQ(picked, reopened);
        EXPECT_EQ(picked, target.lfCharSet);
        Posted();
    }
}

}  // namespace
