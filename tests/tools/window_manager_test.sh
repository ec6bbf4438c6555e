#!/usr/bin/env bash
# The Wine session of tools/run and tools/test: on a display without a window
# manager Wine is told to leave its windows unmanaged, whether the display is
# the tools' own Xvfb or the user's; under a window manager the setting goes
# back to Wine's default.  Runs in the session of tools/test, or in one of
# its own when started alone.
set -u
source "$(dirname "$0")/../../tools/lib/common.sh"
own=""
if [ -z "${ZV_SESSION:-}" ]; then
  zv_session_start
  own=1
fi
key='HKCU\Software\Wine\X11 Driver'
managed_value() {
  "$ZV_WINE" reg query "$key" /v Managed </dev/null 2>/dev/null | tr -d '\r' | awk '$1 == "Managed" { print $3 }'
}
passed=0 failed=0
check() {   # check <case> <expected value, empty for none>
  local got; got=$(managed_value)
  if [ "$got" = "$2" ]; then passed=$((passed + 1)); echo "ok: $1"
  else failed=$((failed + 1)); echo "FAILED: $1: Managed is '${got}', expected '$2'"; fi
}
saved_pid=${ZV_XVFB_PID:-}

# The user's own display (not started by the tools) with no window manager.
"$ZV_WINE" reg delete "$key" /v Managed /f </dev/null >/dev/null 2>&1
ZV_XVFB_PID= zv_manage_windows
check "a display of the user's without a window manager" N

# A display with a window manager: an xprop that answers as it does there.
fake=$(mktemp -d)
printf '#!/bin/sh\necho "_NET_SUPPORTING_WM_CHECK(WINDOW): window id # 0x200001"\n' >"$fake/xprop"
chmod +x "$fake/xprop"
PATH=$fake:$PATH ZV_XVFB_PID= zv_manage_windows
check "a display of the user's with a window manager" ""
rm -rf "$fake"

# The tools' own Xvfb, and the setting as the rest of the session needs it.
ZV_XVFB_PID=${saved_pid:-1} zv_manage_windows
check "the tools' own Xvfb" N

[ -n "$own" ] && zv_session_stop
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
