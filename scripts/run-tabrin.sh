#!/usr/bin/env bash
# Installs what is missing, builds, and starts Tabrin on a small project tree
# made for the run in a fresh program folder (never in the source tree): the
# ПРК-10М settings of tests/fixtures as the base configuration
# "Конфигурации/ПРК-10М.rvk", and two devices below "Проекты", each with its
# settings file and Path.ini. Ravik is built beside Tabrin, so a click on a
# device starts it on that device's settings file. When Tabrin ends the
# program folder (with whatever was changed in it) is kept and its path printed.
#
# BUILD_DIR, JOBS and extra CMake arguments may be given as for run-tests.sh.
# Without a display set RAVIK_XVFB=1 to run Tabrin on a virtual display.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${RAVIK_XVFB:-0}" != 1 ]; then
  echo "run-tabrin: no display (neither DISPLAY nor WAYLAND_DISPLAY is set), so Tabrin's window cannot be shown." >&2
  echo "run-tabrin: run it from a desktop session, or set RAVIK_XVFB=1 to start it on a virtual display." >&2
  exit 1
fi

bash scripts/setup-debian.sh
build_dir=${BUILD_DIR:-build}
jobs=${JOBS:-$(nproc)}
cmake -S . -B "$build_dir" -G Ninja "$@"
cmake --build "$build_dir" -j "$jobs" --target Tabrin Ravik

tabrin="$build_dir/program/Tabrin"
if [ ! -x "$tabrin" ]; then
  echo "run-tabrin: $tabrin was not built" >&2
  exit 1
fi

home=$(mktemp -d "${TMPDIR:-/tmp}/tabrin-run.XXXXXX")
mkdir -p "$home/Конфигурации"
cp "$repo/tests/fixtures/prk10m.rvk" "$home/Конфигурации/ПРК-10М.rvk"

# add_device OBJECT SUBSTATION CONNECTION DEVICE ("---" for an absent level)
add_device() {
  local folder="$home/Проекты"
  for level in "$1" "$2" "$3" "$4"; do
    [ "$level" != "---" ] && folder="$folder/$level"
  done
  folder="$folder/Уставки"
  mkdir -p "$folder"
  cp "$repo/tests/fixtures/prk10m.rvk" "$folder/ПРК-10М.rvk"
  printf '%s\r\n' "[Dirs]" "Object=$1" "Substation=$2" "Connection=$3" "Device=$4" |
    iconv -f UTF-8 -t CP1251 >"$folder/Path.ini"
}
add_device "ЦЭС Запад" "ПС 110 Лесная" "Ввод 10кВ Т1" "ПРК-10М-4217"
add_device "ЦЭС Запад" "---" "---" "ПРК-10М-0002"

echo "run-tabrin: program folder $home"
launcher=()
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  launcher=(xvfb-run -a)
fi
status=0
errors=$(mktemp "${TMPDIR:-/tmp}/tabrin-run-err.XXXXXX")
# Tabrin's standard error is shown as it comes and kept: a start that finds
# Tabrin already running on this display hands over and says so there.
set +e
{
  RAVIK_HOME="$home" "${launcher[@]}" "$tabrin" 2>&1 1>&4 4>&- | tee "$errors" >&2
  status=${PIPESTATUS[0]}
} 4>&1
set -e
notice=$(grep -m 1 -E '^Tabrin: (уже запущен|другой его запуск)' "$errors" 2>/dev/null || true)
rm -f "$errors"
if [ -n "$notice" ] && [ "$status" -eq 0 ]; then
  echo "run-tabrin: Tabrin was already running; this start brought its window to the front and ended:"
  echo "run-tabrin:   $notice"
  echo "run-tabrin: the running Tabrin shows its own project tree, not the one made in $home"
elif [ -n "$notice" ]; then
  echo "run-tabrin: Tabrin is already running but did not answer this start, which ended without a second Tabrin:"
  echo "run-tabrin:   $notice"
  echo "run-tabrin: close the running Tabrin (or wait until it answers) and start this script again"
else
  echo "run-tabrin: Tabrin ended ($status); the project tree is in $home"
fi
exit "$status"
