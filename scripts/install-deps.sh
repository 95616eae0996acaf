#!/usr/bin/env bash
# Installs every Debian package the suite builds, tests and runs with.
# Idempotent and non-interactive; safe to call from every other script.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev qt6-charts-dev qt6-serialport-dev qt6-svg-dev
  firebird-dev libfbclient2 firebird3.0-server-core firebird3.0-utils
  libproj-dev proj-data
  libjpeg-dev ffmpeg
  libgl1-mesa-dev libglu1-mesa-dev libassimp-dev libx11-dev
  libtcd-dev xtide-data
  xvfb xauth mesa-utils fonts-liberation
  locales
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    missing+=("$p")
  fi
done

# A locale with a decimal comma, so the tests can show that texts and numbers
# do not follow the locale.
ensure_comma_locale() {
  if ! locale -a 2>/dev/null | grep -qi '^nb_NO\.utf-\?8$'; then
    $SUDO localedef -i nb_NO -f UTF-8 nb_NO.UTF-8 >/dev/null 2>&1 || true
  fi
}

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

if [ ${#missing[@]} -eq 0 ]; then
  ensure_comma_locale
  exit 0
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
ensure_comma_locale
