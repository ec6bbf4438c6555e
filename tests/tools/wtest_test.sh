#!/usr/bin/env bash
# tools/wtest starts a program once more when Wine did not start it (the run
# ended, failed or with exit 0, and the program never announced its start),
# saying so in the log, and fails it when the second run did not start
# either; a program that ran and failed, in its main or in an initialiser
# before it, is never started again.  Where no start marker can be made, a
# run cannot be checked: it fails, exit 0 or not, and the log says why.  The program is a probe (its argument is its exit
# code; its library's initialiser fails on request) run by the real Wine; a
# stand-in for the Wine loader ends without starting anything the first N
# times: with exit 1, or with exit 0 as wine64 does for a 32-bit program it
# cannot load (no output either way).
# Usage: wtest_test.sh <wtest_probe.exe>.  Runs in the session of tools/test,
# or in one of its own when started alone.
set -u
source "$(dirname "$0")/../../tools/lib/common.sh"
probe=$1
own=""
if [ -z "${ZV_SESSION:-}" ]; then
  zv_session_start
  own=1
fi
work=$(mktemp -d)
passed=0 failed=0
check() {   # check <case> <condition, a shell command line>
  if eval "$2"; then passed=$((passed + 1)); echo "ok: $1"
  else failed=$((failed + 1)); echo "FAILED: $1: $2 (exit $rc, loader calls $(calls))"; sed 's/^/  | /' "$work/out" "$work/err"; fi
}

# A Wine loader that does not start the program the first $1 times (exit $2,
# default 1, no output, as seen on a loaded machine), then is the real one.  Wine finds
# the session's server through TMPDIR: it gets the one this test began with
# (a case below gives tools/wtest another).
if [ -n "${TMPDIR+set}" ]; then session_tmpdir="export TMPDIR=$(printf %q "$TMPDIR")"; else session_tmpdir="unset TMPDIR"; fi
fake_wine() {
  rm -f "$work/calls"
  cat >"$work/wine" <<STUB
#!/usr/bin/env bash
n=\$(( \$(cat "$work/calls" 2>/dev/null || echo 0) + 1 ))
echo "\$n" >"$work/calls"
[ "\$n" -le $1 ] && exit ${2:-1}
$session_tmpdir
exec "$ZV_WINE" "\$@"
STUB
  chmod +x "$work/wine"
}
calls() { cat "$work/calls" 2>/dev/null || echo 0; }
runs() { grep -c '^probe ran' "$work/out"; }
retries() { grep -c "did not start under Wine (exit ${1:-1}); starting it once more" "$work/err"; }
told() { grep -q 'did not start' "$work/err"; }
wtest() {   # wtest <loader failures[/their exit code], - for the real loader> <exe> [args]
  local fails=$1; shift
  if [ "$fails" = - ]; then
    "$ZV_ROOT/tools/wtest" "$@" >"$work/out" 2>"$work/err"
  else
    fake_wine "${fails%/*}" "$(echo "$fails" | sed -n 's|.*/||p')"
    ZV_WTEST_WINE=$work/wine "$ZV_ROOT/tools/wtest" "$@" >"$work/out" 2>"$work/err"
  fi
  rc=$?
}

# (Where the real loader starts the program, it may itself fail to start it
# now and then: what counts there is that the program ran exactly once.)
wtest - "$probe" 0
check "a passing program runs once" '[ $rc -eq 0 ] && [ $(runs) -eq 1 ]'

wtest 0 "$probe" 3
check "a program that ran and failed fails, not started again" '[ $rc -eq 3 ] && [ $(runs) -eq 1 ]'

# A run that left no start mark never started, whether the loader ended it
# with a failure or with exit 0.
for code in 1 0; do
  wtest 1/$code "$probe" 0
  check "a program Wine did not start (exit $code) is started once more and passes" \
    '[ $rc -eq 0 ] && [ $(runs) -eq 1 ] && [ $(calls) -eq 2 ] && [ $(retries $code) -eq 1 ]'

  wtest 1/$code "$probe" 3
  check "started once more after exit $code, it ran and failed: it fails" \
    '[ $rc -eq 3 ] && [ $(runs) -eq 1 ] && [ $(calls) -eq 2 ] && [ $(retries $code) -eq 1 ]'

  wtest 5/$code "$probe" 0
  check "a program Wine never starts (exit $code) fails after one more try" \
    '[ $rc -eq 1 ] && [ $(runs) -eq 0 ] && [ $(calls) -eq 2 ] && [ $(retries $code) -eq 1 ]'
  check "... and the log says it did not start again" \
    'grep -q "did not start under Wine again (exit $code): it fails" "$work/err"'
done

# The probe's library, linked behind the probe as a test's libraries are,
# fails in its initialiser, before main, on the first run: that program ran
# and failed (started again, it would pass and hide the failure).
state=$work/initialiser-failed
ZV_PROBE_FAIL_ONCE="Z:${state//\//\\}" wtest 0 "$probe" 0
check "a program whose library failed before main fails, not started again" \
  '[ $rc -eq 7 ] && [ $(runs) -eq 0 ] && [ $(calls) -eq 1 ] && ! told && [ -e "$state" ]'

# A start marker whose path is past MAX_PATH is made all the same.
long=$work/$(printf 'd%.0s' $(seq 120))/$(printf 'e%.0s' $(seq 120))
mkdir -p "$long"
TMPDIR=$long wtest 1 "$probe" 0
check "with a marker path past MAX_PATH, a program Wine did not start is started once more" \
  '[ $rc -eq 0 ] && [ $(runs) -eq 1 ] && [ $(calls) -eq 2 ] && [ $(retries) -eq 1 ]'
TMPDIR=$long wtest 0 "$probe" 3
check "... and one that ran and failed is not" '[ $rc -eq 3 ] && [ $(runs) -eq 1 ] && [ $(calls) -eq 1 ] && ! told'

# Where no marker can be made (its folder cannot be), a run cannot be told
# apart from one that never started: it is run once, a failure keeps its
# code, and exit 0 fails too; the log says why.
TMPDIR=$work/missing wtest 1 "$probe" 0
check "without a start marker, a failing run is not started again, and the log says so" \
  '[ $rc -eq 1 ] && [ $(calls) -eq 1 ] && ! told && grep -q "no start marker can be made" "$work/err"'
TMPDIR=$work/missing wtest 1/0 "$probe" 0
check "... one that ended with exit 0 without starting fails" \
  '[ $rc -eq 1 ] && [ $(calls) -eq 1 ] && ! told && grep -q "no start marker can be made" "$work/err" &&
   grep -q "ended with exit 0, but without a start marker nothing tells that it started: it fails" "$work/err"'
TMPDIR=$work/missing wtest 0 "$probe" 0
check "... and so does one that ran and passed: its run cannot be checked" \
  '[ $rc -eq 1 ] && [ $(runs) -eq 1 ] && [ $(calls) -eq 1 ] && ! told &&
   grep -q "ended with exit 0, but without a start marker" "$work/err"'
TMPDIR=$work/missing wtest 0 "$probe" 3
check "... while one that ran and failed keeps its code" \
  '[ $rc -eq 3 ] && [ $(runs) -eq 1 ] && [ $(calls) -eq 1 ] && ! grep -q "ended with exit 0" "$work/err"'

# A program that does not announce its start cannot be told apart: it is
# run once, as it always was.
cp "$ZV_ROOT/tools/lib/common.sh" "$work/plain.exe"
for code in 1 0; do
  wtest 1/$code "$work/plain.exe"
  check "a program without the start marker is not started again (exit $code)" \
    '[ $rc -eq $code ] && [ $(calls) -eq 1 ] && ! told'
done

rm -rf "$work"
[ -n "$own" ] && zv_session_stop
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
