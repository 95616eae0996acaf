#!/usr/bin/env bash
# Builds the suite (Release) and installs it into the machine prefix
# ($HALVORIX_PREFIX, default ~/.halvorix3d): the programs into the install
# folder (with the logger's preset recordings and the survey recording that
# scripts/run.sh plays), the data folder with the database template and a first database,
# the registry values, the suite's Firebird root and the service entries.
# Safe to run again: what exists is kept (the database above all).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${HX_BUILD_DIR:-$root/build}"
# HX_SKIP_BUILD=1 installs what $HX_BUILD_DIR already holds (the tests do).
if [ "${HX_SKIP_BUILD:-0}" != 1 ]; then
  bash "$root/scripts/install-deps.sh"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHX_SUBSYSTEMS= >/dev/null
  cmake --build "$build" -j "$(nproc)"
fi

prefix="${HALVORIX_PREFIX:-$HOME/.halvorix3d}"
mkdir -p "$prefix"
prefix="$(cd "$prefix" && pwd)"
export HALVORIX_PREFIX="$prefix"

inst="$prefix/drive_c/Halvorix3D"
data="$inst/data"
mkdir -p "$inst" "$data" "$data/profiles"
# The suite's depth palettes (ours, replaced at each install), the folders for
# the user's palettes, raw elevation grids and map packages.
mkdir -p "$data/HalvorixPalettes" "$data/UserPalettes" "$data/pedata" "$data/Kelpak"
cp "$root"/data/palettes/pal[0-7].cpt "$data/HalvorixPalettes/"
# Our default seabed (roughness/hardness) palette, replaced at each install;
# the skipper's own ".rh" palettes beside it are kept.
mkdir -p "$data/RHPalettes"
cp "$root"/data/rhpalettes/*.rhd "$data/RHPalettes/"
# The programs, and what they ship beside them: the logger's recordings and
# the land textures of our own making ("textures", written at build time).
cmake --install "$build" --prefix "$inst" >/dev/null

# The tide engines read Debian's harmonics file through the logger's data folder.
mkdir -p "$inst/KVXWakrel/data"
tcd="$(ls /usr/share/xtide/*.tcd 2>/dev/null | head -n 1 || true)"
[ -n "$tcd" ] && ln -sfn "$tcd" "$inst/KVXWakrel/data/harmonics.tcd"

hxini="$inst/hxini"
key='SOFTWARE\Halvorix3D'
config="$data/.halvorix.config"
"$hxini" reg-set "$key" InstallPath sz "$inst"
"$hxini" reg-set "$key" DataPath sz "$data"
"$hxini" reg-set "$key" ConfigFile sz "$config"
"$hxini" set "$config" ALLUSERS InstallPath "$inst"
"$hxini" set "$config" ALLUSERS DataPath "$data"
chmod 600 "$config"

# The empty database template, and the first database made from it.
[ -f "$data/DONT_DELETE.FDB" ] || "$inst/hxmkdb" "$data/DONT_DELETE.FDB"
[ -f "$data/bathymetry.fdb" ] || cp "$data/DONT_DELETE.FDB" "$data/bathymetry.fdb"
"$hxini" set "$config" ALLUSERS DefaultDB "$data/bathymetry.fdb"

# Boat and net models for the chart and the model editor; colours the skipper chose
# (".col") are kept.
(cd "$root/data" && find boats models -type f) | while read -r f; do
  mkdir -p "$inst/$(dirname "$f")"
  case "$f" in
    *.col) [ -f "$inst/$f" ] || cp "$root/data/$f" "$inst/$f" ;;
    *) cp "$root/data/$f" "$inst/$f" ;;
  esac
done

# Services: the embedded database engine, and the logging service.
"$inst/hxsvc" register-firebird embedded >/dev/null
"$inst/vardelog3d" /INSTALL /SILENT

echo "Installed into $inst (prefix $prefix)"
