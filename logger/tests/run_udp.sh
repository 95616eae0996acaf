#!/usr/bin/env bash
# scripts/run.sh udp in a prefix of its own, on the build at hand: with the
# logging service already running it starts the rest; it names the sentences
# the logger's settings take, and its example sentences reach the ship record;
# run again, it leaves every running program running; "run.sh stop" ends all.
#   run_udp.sh SOURCE_ROOT BUILD_DIR HXSURVEYCHECK
set -euo pipefail
root="$1"
build="$2"
check="$3"
prefix="$(mktemp -d /tmp/hx-runudp.XXXXXX)"
export HALVORIX_PREFIX="$prefix" HX_SKIP_BUILD=1 HX_BUILD_DIR="$build"
export HX_UDP_PORT=$((3000 + RANDOM % 6000))
# The programs as a skipper starts them: on the display when there is one.
unset QT_QPA_PLATFORM
cleanup() {
  bash "$root/scripts/run.sh" stop >/dev/null 2>&1 || true
  rm -rf "$prefix"
}
trap cleanup EXIT
fail() {
  echo "$1" >&2
  [ -z "${2:-}" ] || printf '%s\n' "$2" >&2
  exit 1
}
inst="$prefix/drive_c/Halvorix3D"
settings="$inst/data/KVXWakrel.ini"

# Installed, with settings other than the defaults, and the logging service
# already running (as after the logger was killed).
bash "$root/scripts/install.sh" >/dev/null
"$inst/hxini" set "$settings" NMEA PosSource 2
"$inst/hxini" set "$settings" NMEA VDDateTime 1
"$inst/hxini" set "$settings" NMEA VDSndTalker 4
"$inst/hxini" set "$settings" NMEA VDDepth 1
"$inst/hxsvc" start VardeSvc3D >/dev/null

out="$(bash "$root/scripts/run.sh" udp 2>&1)" || fail "run.sh udp failed with the service running" "$out"
for want in "The logging service already runs." \
            "position comes from GPRMC, time from GPRMC and depth from GPDPT"; do
  grep -qF "$want" <<<"$(tr '\n' ' ' <<<"$out" | sed 's/  */ /g')" || fail "missing: $want" "$out"
done
grep -q "already runs (pid" <<<"$out" && fail "a program was said to run before it did" "$out"

# The example, as printed, reaches the ship record through the logger.
example="$(grep -E "^  printf '.*' > /dev/udp/127.0.0.1/$HX_UDP_PORT$" <<<"$out")" || fail "no example" "$out"
if ! grep -q 'GPRMC' <<<"$example" || ! grep -q 'GPDPT' <<<"$example"; then
  fail "the example does not fit" "$example"
fi
ship=""
for _ in $(seq 1 20); do
  bash -c "$example"
  ship="$("$check" --ship 2>/dev/null || true)"
  [ "$ship" = "-41.500000 174.500000 42.50" ] && break
  sleep 0.5
done
[ "$ship" = "-41.500000 174.500000 42.50" ] || fail "the example did not reach the ship record: $ship" "$example"

# Again: everything runs already and stays.
out="$(bash "$root/scripts/run.sh" udp 2>&1)" || fail "run.sh udp failed with everything running" "$out"
for want in "The logging service already runs." "The logger already runs (pid" "The chart already runs (pid"; do
  grep -qF "$want" <<<"$out" || fail "missing: $want" "$out"
done

# Settings absent: the logger's defaults (position from GGA once run.sh has
# set it at the first run), shown after the logger was stopped and started.
pid="$(head -n 1 "$prefix/locks/kvxwakrel3d.lock")"
kill -TERM "$pid"
for _ in $(seq 1 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
sed -i '/^PosSource=/d;/^VDDateTime=/d;/^VDSndTalker=/d;/^VDDepth=/d' "$settings"
out="$(bash "$root/scripts/run.sh" udp 2>&1)" || fail "run.sh udp failed after the logger stopped" "$out"
for want in "The logging service already runs." "The chart already runs (pid" \
            "position comes from GPGGA, time from GPZDA and depth from SDDBT"; do
  grep -qF "$want" <<<"$(tr '\n' ' ' <<<"$out" | sed 's/  */ /g')" || fail "missing: $want" "$out"
done
grep -qF "The logger already runs" <<<"$out" && fail "the logger was not started again" "$out"
again="$(head -n 1 "$prefix/locks/kvxwakrel3d.lock" 2>/dev/null || true)"
if [ -z "$again" ] || [ "$again" = "$pid" ] || ! kill -0 "$again" 2>/dev/null; then
  fail "no new logger runs" "$out"
fi

bash "$root/scripts/run.sh" stop >/dev/null
sleep 1
left="$(pgrep -f -- "$prefix" || true)"
[ -z "$left" ] || fail "processes left after stop: $(ps -o pid,args -p $left || true)"
echo "run.sh udp: settings in force named, running programs kept"
