// Starting a test's client or program. Under a heavily loaded Wine,
// CreateProcessW now and then fails for a program that starts a moment
// later: such a process ran nothing, so it is started again, half a second
// later and up to kProcessStartRetries times, each told on stderr.
#pragma once
#include <windows.h>

#include <cstdio>
#include <functional>
#include <string>

constexpr int kProcessStartRetries = 3;

// Told of a try that failed, before the next one is made.
using FailedStartTeller = std::function<void(const std::wstring& cmdLine, DWORD error)>;

inline void TellFailedStart(const std::wstring& cmdLine, DWORD error) {
    std::fprintf(stderr, "[ process  ] %ls could not be started (error %lu): started again\n", cmdLine.c_str(),
                 static_cast<unsigned long>(error));
}

// Starts the command line, its stdout and stderr going to outPath (made
// anew at each try) when one is named. False, with *pi empty, when no try
// started it.
inline bool StartProcessRetrying(const std::wstring& cmdLine, const std::wstring& outPath, PROCESS_INFORMATION* pi,
                                 const FailedStartTeller& tell = TellFailedStart) {
    for (int attempt = 0;; ++attempt) {
        STARTUPINFOW si = {sizeof(si)};
        HANDLE hOut = INVALID_HANDLE_VALUE;
        if (!outPath.empty()) {
            SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
            hOut = ::CreateFileW(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            si.dwFlags = STARTF_USESTDHANDLES;
            si.hStdOutput = hOut;
            si.hStdError = hOut;
        }
        BOOL started = FALSE;
        if (outPath.empty() || hOut != INVALID_HANDLE_VALUE) {
            std::wstring line = cmdLine;   // CreateProcessW may write to it
            started = ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, hOut != INVALID_HANDLE_VALUE, 0,
                                       nullptr, nullptr, &si, pi);
        }
        const DWORD error = ::GetLastError();
        if (hOut != INVALID_HANDLE_VALUE) ::CloseHandle(hOut);
        if (started) return true;
        *pi = {};
        if (attempt == kProcessStartRetries) return false;
        tell(cmdLine, error);
        ::Sleep(500);
    }
}
