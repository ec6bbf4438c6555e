// The user's locale as a test sets it.
#pragma once
#include <windows.h>
#include <initializer_list>
#include <utility>
#include <vector>

// Entries of the user's locale (date and time formats, AM/PM designators)
// set for the scope of a test and restored when it ends, also when an
// assertion ends it early.
class UserLocale {
public:
    UserLocale(std::initializer_list<std::pair<LCTYPE, const wchar_t*>> values)
    {
        m_bSet = true;
        for (const auto& v : values) {
            Saved s{v.first};
            if (::GetLocaleInfoW(LOCALE_USER_DEFAULT, v.first, s.text, 80) <= 0) {
                m_bSet = false;
                break;
            }
            m_saved.push_back(s);
            if (!::SetLocaleInfoW(LOCALE_USER_DEFAULT, v.first, v.second)) {
                m_bSet = false;
                break;
            }
        }
    }
    ~UserLocale()
    {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it)
            ::SetLocaleInfoW(LOCALE_USER_DEFAULT, it->type, it->text);
    }
    UserLocale(const UserLocale&) = delete;
    UserLocale& operator=(const UserLocale&) = delete;
    bool IsSet() const { return m_bSet; }

private:
    struct Saved {
        LCTYPE type;
        wchar_t text[80];
    };
    std::vector<Saved> m_saved;
    bool m_bSet = false;
};
