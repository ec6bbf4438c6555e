/*
 * Acts as a debugger of another process from a background thread, so that every access violation
 * exception it is told of is counted, whoever handles it, and the first one is described in text.
 * The constructor starts the thread and waits up to 30 s until the attach has either succeeded or
 * failed. The thread's loop then takes debug events until Stop sets the stop flag, and after that
 * it detaches. Stop closes the handles. Count and First are read on the test's thread while the
 * loop writes them.
 */
#include "AccessViolationWatch.h"

CAccessViolationWatch::CAccessViolationWatch(DWORD pid) : m_pid(pid) {
    m_hAttached = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_thread = CreateThread(nullptr, 0, &CAccessViolationWatch::Run, this, 0, nullptr);
    // The attach is done on the watching thread because debug events go to the thread that called
    // DebugActiveProcess. This wait makes Attached meaningful once the constructor returns.
    WaitForSingleObject(m_hAttached, 30000);
}

void CAccessViolationWatch::Stop() {
    if (!m_thread) return;
    InterlockedExchange(&m_bStop, 1);
    WaitForSingleObject(m_thread, 30000);
    CloseHandle(m_thread);
    CloseHandle(m_hAttached);
    m_thread = nullptr;
}

DWORD WINAPI CAccessViolationWatch::Run(void* p) {
    static_cast<CAccessViolationWatch*>(p)->Loop();
    return 0;
}

void CAccessViolationWatch::Loop() {
    m_bAttached = DebugActiveProcess(m_pid) != FALSE;
    // With kill-on-exit left on, this thread's end would also end the watched process.
    if (m_bAttached) DebugSetProcessKillOnExit(FALSE);
    SetEvent(m_hAttached);
    if (!m_bAttached) return;
    while (!m_bStop) {
        DEBUG_EVENT ev{};
        // The 100 ms timeout makes the loop check the stop flag at least that often, even when the
        // process is quiet.
        if (!WaitForDebugEvent(&ev, 100)) continue;
        DWORD status = DBG_CONTINUE;
        switch (ev.dwDebugEventCode) {
        case EXCEPTION_DEBUG_EVENT: {
            const EXCEPTION_RECORD& r = ev.u.Exception.ExceptionRecord;
            if (r.ExceptionCode == EXCEPTION_ACCESS_VIOLATION) {
                // Only the first violation is put into words; every later one just raises the
                // count.
                if (InterlockedIncrement(&m_nViolations) == 1) {
                    char buf[160];
                    wsprintfA(buf, "thread %lu, address %p, %s of %p", ev.dwThreadId, r.ExceptionAddress,
                              r.ExceptionInformation[0] ? "write" : "read",
                              reinterpret_cast<void*>(r.ExceptionInformation[1]));
                    m_first = buf;
                }
            }
            // The attach's own breakpoint is the debugger's; the rest the process's.
            if (r.ExceptionCode != EXCEPTION_BREAKPOINT) status = DBG_EXCEPTION_NOT_HANDLED;
            break;
        }
        case CREATE_PROCESS_DEBUG_EVENT:
            // These events hand the debugger open file handles of the image, and the debugger has
            // to close them.
            if (ev.u.CreateProcessInfo.hFile) CloseHandle(ev.u.CreateProcessInfo.hFile);
            break;
        case LOAD_DLL_DEBUG_EVENT:
            if (ev.u.LoadDll.hFile) CloseHandle(ev.u.LoadDll.hFile);
            break;
        default:
            break;
        }
        // Each event taken must be continued, or the reporting thread of the process stays
        // suspended.
        ContinueDebugEvent(ev.dwProcessId, ev.dwThreadId, status);
    }
    DebugActiveProcessStop(m_pid);
}
