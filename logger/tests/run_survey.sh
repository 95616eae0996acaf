#!/usr/bin/env bash
# scripts/run.sh end to end in a prefix of its own, on the build at hand:
# the service and the logger start on the survey playback, the ship record's
# position moves, the database's cells hold the survey's seabed, and
# "run.sh stop" leaves no process behind. On a fresh prefix the script prints
# no shell error.
#   run_survey.sh SOURCE_ROOT BUILD_DIR HXSURVEYCHECK
set -euo pipefail
root="$1"
build="$2"
check="$3"
prefix="$(mktemp -d /tmp/hx-runsh.XXXXXX)"
export HALVORIX_PREFIX="$prefix"
cleanup() {
  bash "$root/scripts/run.sh" stop >/dev/null 2>&1 || true
  rm -rf "$prefix"
}
trap cleanup EXIT

out="$(HX_SKIP_BUILD=1 HX_BUILD_DIR="$build" bash "$root/scripts/run.sh" 2>&1)"
# A fresh prefix has no logs yet: the script must not trip over them.
if printf '%s\n' "$out" | grep -E 'run\.sh: line [0-9]+:'; then
  echo "run.sh printed a shell error on a fresh prefix" >&2
  exit 1
fi
db="$prefix/drive_c/Halvorix3D/data/bathymetry.fdb"

first=""
for _ in $(seq 1 50); do
  first="$("$check" --ship 2>/dev/null || true)"
  [ -n "$first" ] && [ "${first%% *}" != "0.000000" ] && break
  sleep 0.2
done
echo "first fix: $first"

# A minute of the survey, then the cells; a flush may still be due, so the
# check is tried again for a while.
sleep 60
now="$("$check" --ship)"
echo "a minute later: $now"
if [ "$now" = "$first" ]; then
  echo "the ship record did not move" >&2
  exit 1
fi
ok=0
for _ in $(seq 1 12); do
  if "$check" "$db"; then ok=1; break; fi
  sleep 5
done
[ "$ok" = 1 ] || { echo "the cells do not hold the survey's seabed" >&2; exit 1; }

bash "$root/scripts/run.sh" stop
sleep 1
left="$(pgrep -f -- "$prefix" || true)"
if [ -n "$left" ]; then
  echo "processes left after stop:" >&2
  ps -o pid,args -p $left >&2 || true
  exit 1
fi
echo "run.sh stop left no process"
