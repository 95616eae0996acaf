#!/usr/bin/env bash
# Installs and starts Debian's Firebird server for the server-mode test:
# listening on 127.0.0.1 only, with a SYSDBA password generated for the run.
# Writes "host=", "password=" and "dir=" lines into $HX_FB_SERVER_INFO
# (default /run/hx-firebird/server.info, mode 0600). Needs root; without it it
# says so and leaves the test to skip. Idempotent: a server it started and
# that still runs is kept.
set -euo pipefail

info="${HX_FB_SERVER_INFO:-/run/hx-firebird/server.info}"
run=/run/hx-firebird
pidfile="$run/firebird.pid"
lockdir="$run/lock"
datadir=/var/lib/firebird/3.0/data
conf=/etc/firebird/3.0/firebird.conf
secdb=/var/lib/firebird/3.0/system/security3.fdb

if [ "$(id -u)" -ne 0 ]; then
  echo "firebird-server.sh: not root; the server-mode test will be skipped" >&2
  exit 0
fi

export DEBIAN_FRONTEND=noninteractive
if ! dpkg-query -W -f='${Status}' firebird3.0-server 2>/dev/null | grep -q "ok installed"; then
  # The package asks nothing when non-interactive; its own start is left to us.
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends firebird3.0-server >/dev/null
fi

running() { [ -f "$pidfile" ] && kill -0 "$(cat "$pidfile")" 2>/dev/null; }

if running && [ -s "$info" ]; then
  exit 0
fi

# Loopback only, standard port.
set_conf() {
  if grep -qE "^[[:space:]]*$1[[:space:]]*=" "$conf"; then
    sed -i -E "s|^[[:space:]]*$1[[:space:]]*=.*|$1 = $2|" "$conf"
  else
    echo "$1 = $2" >> "$conf"
  fi
}
set_conf RemoteBindAddress 127.0.0.1
set_conf RemoteServicePort 3050

mkdir -p "$run" "$lockdir"
chmod 0755 "$run"
chown firebird:firebird "$lockdir"
chmod 0770 "$lockdir"

# Stop the server this script started before (never any other process).
if running; then
  kill "$(cat "$pidfile")" 2>/dev/null || true
  for _ in $(seq 50); do running || break; sleep 0.1; done
fi
rm -f "$pidfile"

# A fresh SYSDBA password, set in the security database while no server runs.
password="$(head -c 64 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | cut -c1-24)"
umask 077
sqlfile="$(mktemp)"
trap 'rm -f "$sqlfile"' EXIT
printf "create or alter user SYSDBA password '%s' using plugin Srp;\ncommit;\n" "$password" > "$sqlfile"
env -u FIREBIRD FIREBIRD_LOCK="$run/setup-lock" isql-fb -q -user SYSDBA -i "$sqlfile" "$secdb" >/dev/null
rm -rf "$run/setup-lock"
chown firebird:firebird "$secdb"

# Start the server as user firebird, with a lock folder of its own.
env -u FIREBIRD FIREBIRD_LOCK="$lockdir" start-stop-daemon --start --quiet --background \
  --make-pidfile --pidfile "$pidfile" --chuid firebird:firebird --exec /usr/sbin/firebird

for _ in $(seq 100); do
  if (exec 3<>/dev/tcp/127.0.0.1/3050) 2>/dev/null; then break; fi
  sleep 0.1
done
if ! running; then
  echo "firebird-server.sh: the server did not start" >&2
  exit 1
fi

mkdir -p "$(dirname "$info")"
printf 'host=127.0.0.1\npassword=%s\ndir=%s\n' "$password" "$datadir" > "$info"
chmod 0600 "$info"
echo "Firebird server on 127.0.0.1:3050 (pid $(cat "$pidfile"))"
