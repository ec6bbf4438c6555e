// A debugger of this test attached to the program: it sees every access
// violation, also one that something in the program catches.
#pragma once

#include <windows.h>

#include <string>

// Attached to a process as its debugger, on a thread of its own: counts the
// access violations the process meets (first chance, whoever handles them)
// and leaves every exception to the process.
class CAccessViolationWatch {
public:
    explicit CAccessViolationWatch(DWORD pid);
    ~CAccessViolationWatch() { Stop(); }
    CAccessViolationWatch(const CAccessViolationWatch&) = delete;
    CAccessViolationWatch& operator=(const CAccessViolationWatch&) = delete;

    bool Attached() const { return m_bAttached; }
    LONG Count() const { return m_nViolations; }
    // Where the first one happened.
    std::string First() const { return m_first; }
    // Detaches (the process goes on).
    void Stop();

private:
    static DWORD WINAPI Run(void* p);
    void Loop();

    DWORD m_pid;
    HANDLE m_thread = nullptr;
    HANDLE m_hAttached = nullptr;
    bool m_bAttached = false;
    volatile LONG m_bStop = 0;
    volatile LONG m_nViolations = 0;
    std::string m_first;
};
