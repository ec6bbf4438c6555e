// The cases of a benchmark that measured nothing: a run dropped or bounded, no
// window, no sample, a client that failed. Each is told on stderr as it is
// found, with its case and why, and again at the end; the program then ends
// with a non-zero exit code, so that figures of zeros never pass for a result.
#pragma once
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

inline std::vector<std::string>& UnmeasuredCases() {
    static std::vector<std::string> cases;
    return cases;
}

// Records that the case measured nothing, for the reason given (as printf).
inline void CaseMeasuredNothing(const std::string& name, const char* why, ...) {
    char text[512];
    va_list args;
    va_start(args, why);
    std::vsnprintf(text, sizeof(text), why, args);
    va_end(args);
    const std::string line = name + ": " + text;
    std::fprintf(stderr, "case measured nothing: %s\n", line.c_str());
    std::fflush(stderr);
    UnmeasuredCases().push_back(line);
}

// The program's exit code: rc where it is not 0, else 1 when a case measured
// nothing (the cases are listed once more), else 0.
inline int BenchExitCode(int rc = 0) {
    const std::vector<std::string>& cases = UnmeasuredCases();
    if (cases.empty()) return rc;
    std::fflush(stdout);
    std::fprintf(stderr, "%u case(s) measured nothing:\n", static_cast<unsigned>(cases.size()));
    for (const std::string& c : cases) std::fprintf(stderr, "  %s\n", c.c_str());
    std::fflush(stderr);
    return rc ? rc : 1;
}
