// The generation stamp of nodes handed between the threads in a message.
#pragma once
#include <windows.h>

#include "server/core/LogNode.h"
#include "server/core/Messages.h"

// A message that hands pool nodes to the other thread carries, in the bits
// of its lParam above its own (an extract's view number and options), the
// generation of the pools the nodes were taken from.
constexpr int NODE_STAMP_SHIFT = 20;
constexpr ULONG_PTR NODE_STAMP_BITS = ~static_cast<ULONG_PTR>(0) >> NODE_STAMP_SHIFT;
constexpr LPARAM NODE_STAMP_PARAM_MASK = (static_cast<LPARAM>(1) << NODE_STAMP_SHIFT) - 1;

// lParam's own bits with the pools' present generation above them.
inline LPARAM StampNodes(LPARAM lParam) {
    const ULONG_PTR nGeneration = static_cast<ULONG>(NodePoolGeneration()) & NODE_STAMP_BITS;
    return (lParam & NODE_STAMP_PARAM_MASK) | static_cast<LPARAM>(nGeneration << NODE_STAMP_SHIFT);
}

// lParam without its stamp.
inline LPARAM UnstampedParam(LPARAM lParam) { return lParam & NODE_STAMP_PARAM_MASK; }

// lParam's own bits stamped anew with the stamp of lStamped: an answer
// carries the stamp of its request, so that a release announced after the
// request left drops the answer too.
inline LPARAM RestampedParam(LPARAM lParam, LPARAM lStamped) {
    return (lStamped & ~NODE_STAMP_PARAM_MASK) | (lParam & NODE_STAMP_PARAM_MASK);
}

// An extract's view number and options travel below the stamp.
static_assert(((EXTRACT_VIEW_MASK | EXTRACT_OPT_CLIENT | EXTRACT_OPT_LABEL | EXTRACT_OPT_OBJECT | EXTRACT_OPT_PATH) &
               ~NODE_STAMP_PARAM_MASK) == 0,
              "the extract's bits reach into the node stamp");

enum class NodeStamp {
    Current,   // the nodes may be used
    Stale,     // a release was announced since: the nodes are dropped, they may go back to the pools
    Released,  // the pools they came from have been freed: they are forgotten, never touched
};
NodeStamp NodeStampState(LPARAM lParam);
// As PushFreeChain, unless the pools the stamp names have been freed (then
// nothing of the chain is touched); false then. Safe while the other thread
// may be releasing the pools.
bool PushStampedChain(CLogNode* pNode, LPARAM lParam);
