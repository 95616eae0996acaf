#!/usr/bin/env bash
# Installs the suite into the machine prefix ($HALVORIX_PREFIX, default
# ~/.halvorix3d), starts the logging service "VardeSvc3D" and the logger
# kvxwakrel3d and the chart program halvorix. With no instruments attached
# the logger plays, over and over, our survey recording of San Francisco Bay
# (1 Hz, over a seabed with a channel, slopes and a shoal): its soundings
# become depth cells in the database of the data folder like any others, and
# the chart shows them. Without a display the chart runs on a virtual one and
# keeps a picture of itself in the data folder ("HalvorixChart.png").
#
#   bash scripts/run.sh          install, start both on the survey playback, return
#   bash scripts/run.sh udp      install, start both with the logger listening for NMEA on UDP
#   bash scripts/run.sh stop     stop the chart, the logger and the logging service
#
# HX_UDP_PORT sets the UDP port at the first run (default 2000); after that
# the logger's settings file (data folder, "KVXWakrel.ini") keeps it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

prefix="${HALVORIX_PREFIX:-$HOME/.halvorix3d}"
mkdir -p "$prefix"
prefix="$(cd "$prefix" && pwd)"
export HALVORIX_PREFIX="$prefix"
inst="$prefix/drive_c/Halvorix3D"
data="$inst/data"
logger="$inst/KVXWakrel/kvxwakrel3d"
chart="$inst/halvorix"
shot="$data/HalvorixChart.png"

# A program's pid from its single-instance lock; empty when it does not run.
program_pid() {  # NAME
  local pid lock="$prefix/locks/$1.lock"
  [ -f "$lock" ] || return 0
  pid="$(head -n 1 "$lock" 2>/dev/null || true)"
  if [[ "$pid" =~ ^[0-9]+$ ]] && kill -0 "$pid" 2>/dev/null &&
     grep -q "$1" "/proc/$pid/cmdline" 2>/dev/null; then
    echo "$pid"
  fi
}
logger_pid() { program_pid kvxwakrel3d; }
chart_pid() { program_pid halvorix; }

stop_all() {
  local pid
  pid="$(chart_pid)"
  if [ -n "$pid" ]; then
    # A termination signal closes the chart window the normal way; it stores
    # the tracks being recorded first, however long that takes, so the chart
    # is waited for before the logger and the service stop.
    kill -TERM "$pid"
    local waited=0
    while kill -0 "$pid" 2>/dev/null; do
      sleep 0.1
      waited=$((waited + 1))
      [ "$waited" -eq 100 ] && echo "The chart is still closing (saving its tracks); waiting for it..."
    done
    echo "Chart stopped."
  fi
  pid="$(logger_pid)"
  if [ -n "$pid" ]; then
    # The logger takes a termination signal as its silent shutdown.
    kill -TERM "$pid"
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    echo "Logger stopped."
  else
    echo "No logger running in $prefix."
  fi
  if [ -x "$inst/hxsvc" ]; then
    "$inst/hxsvc" stop VardeSvc3D >/dev/null 2>&1 || true
    echo "Logging service stopped."
  fi
}

mode="${1:-simulate}"
case "$mode" in
  stop) stop_all; exit 0 ;;
  simulate|udp) ;;
  *) echo "usage: run.sh [udp|stop]" >&2; exit 2 ;;
esac

bash "$root/scripts/install.sh"

# First run: no first-run question (nobody may be there to answer it); for
# UDP, listen on the port with position from GGA; the survey plays a line
# every 250 ms, about as fast as it was recorded. Existing choices are kept.
hxini="$inst/hxini"
set_once() {  # FILE SECTION KEY VALUE
  "$hxini" get "$1" "$2" "$3" >/dev/null 2>&1 || "$hxini" set "$1" "$2" "$3" "$4"
}
settings="$data/KVXWakrel.ini"
set_once "$data/AllUsers.profile" ALLUSERS KVXWakrelSet 1
survey="$inst/KVXWakrel/SFBaySurvey.txt"
args=()
port=""
if [ "$mode" = udp ]; then
  set_once "$settings" COMM UDPEnabled 1
  set_once "$settings" COMM UDPPort "${HX_UDP_PORT:-2000}"
  set_once "$settings" NMEA PosSource 1
  port="$("$hxini" get "$settings" COMM UDPPort 2>/dev/null || true)"
  # The port the logger takes: 0 to 10000, else its default.
  [[ "$port" =~ ^[0-9]+$ ]] && [ "$port" -le 10000 ] || port=2000
else
  set_once "$settings" Simulation SIMDelay 250
  args=(--simulate "file:$survey")
fi

# Each program that already runs is left running; the rest start.
if "$inst/hxsvc" query VardeSvc3D 2>/dev/null | grep -q " RUNNING$"; then
  echo "The logging service already runs."
elif ! "$inst/hxsvc" start VardeSvc3D >/dev/null; then
  echo "The logging service did not start; see $prefix/drive_c/VardeLog3D_BootLog.txt" >&2
  exit 1
fi
# The service makes the ship record; the logger publishes into it.
for _ in $(seq 1 150); do
  grep -q -E "Shared memory (already created|created OK)" "$prefix/drive_c/VardeLog3D_BootLog.txt" 2>/dev/null && break
  sleep 0.1
done

if [ -n "$(logger_pid)" ]; then
  echo "The logger already runs (pid $(logger_pid)); stop it first to change what it plays."
else
  out="$data/kvxwakrel3d.out"
  # The logger's log before this start: the logger begins it anew (a new
  # file) as it starts, so its first position is in the new file, or in a
  # line after the old ones.
  log_lines="$(wc -l 2>/dev/null <"$data/WakrelLog.txt" || echo 0)"
  log_inode="$(stat -c %i "$data/WakrelLog.txt" 2>/dev/null || echo none)"
  # Whether the logger wrote a line matching $1 since this start (grep's own
  # status: a pipe's writer cut short would fail the test under pipefail).
  new_log_has() {
    local log="$data/WakrelLog.txt"
    if [ "$(stat -c %i "$log" 2>/dev/null || echo none)" != "$log_inode" ] ||
      [ "$(wc -l 2>/dev/null <"$log" || echo 0)" -lt "$log_lines" ]; then
      grep -q "$1" "$log" 2>/dev/null
    else
      grep -q "$1" < <(tail -n +"$((log_lines + 1))" "$log" 2>/dev/null)
    fi
  }
  if [ -n "${DISPLAY:-}" ]; then
    setsid "$logger" "${args[@]}" >"$out" 2>&1 </dev/null &
  else
    # No display: a virtual one, and no tray to put the icon in.
    setsid xvfb-run -a env QT_QPA_PLATFORM=offscreen "$logger" "${args[@]}" >"$out" 2>&1 </dev/null &
  fi
  if [ "$mode" = udp ]; then
    for _ in $(seq 1 200); do
      new_log_has "UDP NMEA on port" && break
      sleep 0.1
    done
    if ! new_log_has "Listening for UDP NMEA on port"; then
      echo "The logger did not start listening; see $data/WakrelLog.txt and $out" >&2
      exit 1
    fi
  else
    for _ in $(seq 1 200); do
      [ -n "$(logger_pid)" ] && break
      sleep 0.1
    done
    if [ -z "$(logger_pid)" ]; then
      echo "The logger did not start; see $data/WakrelLog.txt and $out" >&2
      exit 1
    fi
    # The chart follows the boat only when the ship record holds a position
    # as it starts; without one it stays at its stored centre. So it starts
    # once the logger has published the recording's first position.
    for _ in $(seq 1 300); do
      new_log_has "FilterVesselPosition started" && break
      sleep 0.1
    done
    if ! new_log_has "FilterVesselPosition started"; then
      echo "The logger has published no position yet; the chart starts without following the boat." >&2
    fi
  fi
fi

# The chart on the same ship record and database.
if [ -n "$(chart_pid)" ]; then
  echo "The chart already runs (pid $(chart_pid))."
else
  out="$data/halvorix.out"
  if [ -n "${DISPLAY:-}" ]; then
    setsid "$chart" >"$out" 2>&1 </dev/null &
  else
    rm -f "$shot"
    setsid xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb \
      "$chart" --screenshot="$shot" --screenshot-interval="${HX_SHOT_INTERVAL_MS:-30000}" \
      >"$out" 2>&1 </dev/null &
  fi
  for _ in $(seq 1 300); do
    [ -n "$(chart_pid)" ] && break
    sleep 0.1
  done
  if [ -z "$(chart_pid)" ]; then
    echo "The chart did not start; see $data/bootlog.txt and $out" >&2
    exit 1
  fi
fi

echo
echo "The logging service, the logger and the chart run (prefix $prefix)."
if [ "$mode" = udp ]; then
  # The sentences the logger takes, from its settings file as it reads them
  # (the lists and defaults of logger/LoggerSettings.cpp).
  item() {  # SECTION KEY DEFAULT ITEM...
    local v n
    v="$("$hxini" get "$settings" "$1" "$2" 2>/dev/null || true)"
    n=$(($# - 3))
    [[ "$v" =~ ^[0-9]+$ ]] && [ "$v" -lt "$n" ] || v="$3"
    shift 3
    local list=("$@")
    echo "${list[$v]}"
  }
  pos_talker="$(item NMEA VDPosTalker 0 GP IN HU SD II EC)"
  pos_source="$(item NMEA PosSource 2 GLL GGA RMC)"
  time_source="$(item NMEA VDDateTime 0 ZDA RMC)"
  snd_talker="$(item NMEA VDSndTalker 0 SD Seascan RoxAnn IJ GP II IN)"
  depth_source="$(item NMEA VDDepth 0 DBT DPT DBS PSAP DBK)"
  depth_id="$snd_talker$depth_source"
  [ "$snd_talker" = Seascan ] && depth_id=PSAP
  # One sentence of each, with its checksum, as printf arguments.
  nmea() {  # BODY
    local body="$1" sum=0 i c
    for ((i = 0; i < ${#body}; i++)); do
      printf -v c '%d' "'${body:i:1}"
      sum=$((sum ^ c))
    done
    printf '$%s*%02X\\r\\n' "$body" "$sum"
  }
  example=""
  case "$pos_source" in
    GLL) example="$(nmea "${pos_talker}GLL,4130.0000,S,17430.0000,E,101500,A")" ;;
    GGA) example="$(nmea "${pos_talker}GGA,101500,4130.0000,S,17430.0000,E,1,8,1.0,0,M,,M,,")" ;;
  esac
  if [ "$pos_source" = RMC ] || [ "$time_source" = RMC ]; then
    example+="$(nmea "${pos_talker}RMC,101500,A,4130.0000,S,17430.0000,E,0.0,0.0,050324,,")"
  fi
  [ "$time_source" = ZDA ] && example+="$(nmea "${pos_talker}ZDA,101500.00,05,03,2024,00,00")"
  case "$depth_id" in
    PSAP) example+="$(nmea "PSAP,,01,,42.5,M")" ;;
    *DPT) example+="$(nmea "$depth_id,42.5,0.0")" ;;
    *) example+="$(nmea "$depth_id,,f,42.5,M,,F")" ;;
  esac
  cat <<EOF
The logger listens for NMEA on UDP port $port; position comes from
$pos_talker$pos_source, time from $pos_talker$time_source and depth from $depth_id (its settings
file $settings). For example:

  printf '$example' > /dev/udp/127.0.0.1/$port
EOF
else
  cat <<EOF
No instruments: the logger plays the survey recording
$survey over and over
(San Francisco Bay, around 37.815 N 122.443 W). Its soundings are stored
like any others.
EOF
fi
cat <<EOF

Soundings go into the database $data/bathymetry.fdb.
Logger log: $data/WakrelLog.txt

EOF
if [ -z "${DISPLAY:-}" ]; then
  cat <<EOF
No display: the chart runs on a virtual one; once its terrain shows the
survey's seabed it writes a picture of itself to
$shot (renewed every half minute).
EOF
fi
cat <<EOF

To stop them:  HALVORIX_PREFIX="$prefix" bash $root/scripts/run.sh stop
EOF
