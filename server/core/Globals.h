// Integers shared between the main thread and the log thread.
#pragma once
#include <windows.h>

// Connected clients as the main frame counts them; written by the main thread only.
extern volatile LONG g_nClients;
// Client objects that are alive (connected and not yet released), whatever
// a forced stop did to g_nClients; written by the main thread only. Nothing
// that frees the node pools may run while one is.
extern volatile LONG g_nLiveClients;
// Set (non-zero) by the log thread on a second Stop; read by the capture.
extern volatile LONG g_bForcedStop;
// The last client id handed out (1..255); main thread only.
extern LONG g_nClientId;
// How many times the ids have started again (the log emptied); main thread
// only. A number names one client in a log: a client admitted before the
// ids started again takes the next id at its next call.
extern LONG g_nClientIdRound;
// The log was emptied: the ids start again from 1 in a new round.
void RestartClientIds();
