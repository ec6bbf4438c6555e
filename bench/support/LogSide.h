// The log side of the log window benchmark (bench_logsize), shared by its
// runs: the real log thread and log frame started and stopped as the main
// frame does it, call lines handed over as the main frame hands them, and the
// scroll-bar commands and keys sent as a user's, each given up at a bound
// (the log thread is still busy then). The window class "ZvBenchDrop", which
// stands for the main frame's window, is registered by the benchmark's main.
#pragma once
#include <windows.h>

#include <string>

class CLogTreeFrame;
class CLogTreeThread;
class CLogNode;

// Dispatches what is queued for the calling thread.
void Drain();

// One call line with its argument tree, linked behind pPrev.
CLogNode* MakeCall(CLogNode* pPrev, DWORD nKey);

// The log thread and its frame, as the main frame starts them; hDrop stands
// for the main frame's window.
struct CLogSide {
    HWND hDrop = nullptr;
    CLogTreeThread* pThread = nullptr;
    CLogTreeFrame* pFrame = nullptr;
    HWND hLog = nullptr;
};

bool StartLog(CLogSide& s);
void StopLog(CLogSide& s);

// The hand-over as the main frame makes it: UM_ADD_ENTRY sent, then the wait
// for the frame's posted answer. Gives up once msLimit has passed (the log
// thread is still busy then); returns the time waited.
double HandOver(const CLogSide& s, CLogNode* pNode, DWORD msLimit, bool& bTimedOut);

// n ordinary call lines (MakeCall) handed over one after another, keyed from
// nKey on (which moves past them); the last of them.
CLogNode* HandOverCalls(const CLogSide& s, int n, DWORD& nKey, DWORD msLimit, bool& bTimedOut);

// A case bounded (the log thread still busy), or not run behind one that
// was, measured nothing.
void TellBounded(const std::string& name, bool bRun, bool bTimedOut, double dBound);

// A scroll-bar command sent as the external bar sends it, given up at the
// deadline (the log thread is still busy then).
bool ScrollBounded(HWND hLog, UINT nCode, int nTrack, double deadline);

// A key sent to the view, given up at the deadline.
bool KeyBounded(HWND hView, UINT vk, double deadline);
