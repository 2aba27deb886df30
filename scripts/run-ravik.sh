#!/usr/bin/env bash
# Installs what is missing, builds, and starts Ravik talking to the simulated
# relay: the relay serves the ПРК-10М settings of tests/fixtures over the USB
# text protocol on a pseudo-terminal, a fresh program folder gets a Config.ini
# that points the USB link at it, and Ravik opens a copy of the settings file.
# When Ravik ends the relay is stopped; the program folder (with whatever was
# saved in it) is kept and its path printed.
#
# BUILD_DIR, JOBS and extra CMake arguments may be given as for run-tests.sh.
# Without a display Ravik cannot show its window: set RAVIK_XVFB=1 to run it
# on a virtual display (xvfb-run) anyway, e.g. to see that it starts.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${RAVIK_XVFB:-0}" != 1 ]; then
  echo "run-ravik: no display (neither DISPLAY nor WAYLAND_DISPLAY is set), so Ravik's window cannot be shown." >&2
  echo "run-ravik: run it from a desktop session, or set RAVIK_XVFB=1 to start it on a virtual display." >&2
  exit 1
fi

bash scripts/setup-debian.sh
build_dir=${BUILD_DIR:-build}
jobs=${JOBS:-$(nproc)}
cmake -S . -B "$build_dir" -G Ninja "$@"
cmake --build "$build_dir" -j "$jobs" --target Ravik relaysim

ravik="$build_dir/program/Ravik"
relaysim="$build_dir/tools/relaysim/relaysim"
for program in "$ravik" "$relaysim"; do
  if [ ! -x "$program" ]; then
    echo "run-ravik: $program was not built" >&2
    exit 1
  fi
done

home=$(mktemp -d "${TMPDIR:-/tmp}/ravik-run.XXXXXX")
relay_dir=$(mktemp -d "${TMPDIR:-/tmp}/ravik-relay.XXXXXX")
relay_pid=""

stop_relay() {
  exec 3>&-  # the relay also ends when its input closes
  if [ -n "$relay_pid" ] && kill -0 "$relay_pid" 2>/dev/null; then
    kill "$relay_pid" 2>/dev/null || true
    wait "$relay_pid" 2>/dev/null || true
  fi
  rm -rf "$relay_dir"
}
trap stop_relay EXIT
trap 'exit 130' INT TERM

# The relay serves until its standard input closes: keep a pipe open to it.
mkfifo "$relay_dir/in"
"$relaysim" --protocol usb --settings "$repo/tests/fixtures/prk10m.xml" --log "$home/relay.log" \
  --events "$repo/tests/fixtures/prk10m_events.xml" \
  --measurements "$repo/tests/fixtures/prk10m_msr.xml" \
  <"$relay_dir/in" >"$relay_dir/out" 2>"$relay_dir/err" &
relay_pid=$!
exec 3>"$relay_dir/in"

# Its first line of output is the pseudo-terminal Ravik talks to.
pty=""
for _ in $(seq 100); do
  pty=$(head -n 1 "$relay_dir/out" 2>/dev/null || true)
  [ -n "$pty" ] && break
  if ! kill -0 "$relay_pid" 2>/dev/null; then break; fi
  sleep 0.1
done
if [ -z "$pty" ]; then
  echo "run-ravik: the simulated relay did not start:" >&2
  cat "$relay_dir/err" >&2 || true
  exit 1
fi

printf '%s\r\n' \
  "[Connect]" "Mode=USB" \
  "[USB]" "PortName=$pty" "BaudRate=115200" \
  "[Path]" "Dir=" >"$home/Config.ini"
cp "$repo/tests/fixtures/prk10m.rvk" "$home/prk10m.rvk"

echo "run-ravik: simulated relay on $pty (log: $home/relay.log)"
echo "run-ravik: program folder $home"

launcher=()
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  launcher=(xvfb-run -a)
fi
status=0
# Ravik's standard error is shown as it comes and kept: a start that finds
# Ravik already running on this display hands the file over and says so there.
set +e
{
  RAVIK_HOME="$home" RAVIK_EXTRA_PORTS="$pty" "${launcher[@]}" "$ravik" "$home/prk10m.rvk" 2>&1 1>&4 4>&- | tee "$relay_dir/ravik.err" >&2
  status=${PIPESTATUS[0]}
} 4>&1
set -e

notice=$(grep -m 1 -E '^Ravik: (уже запущен|другой его запуск)' "$relay_dir/ravik.err" 2>/dev/null || true)
if [ -n "$notice" ] && [ "$status" -eq 0 ]; then
  echo "run-ravik: Ravik was already running; this start handed its settings file to it and ended:"
  echo "run-ravik:   $notice"
  echo "run-ravik: the running Ravik keeps its own port settings, so the simulated relay of this run is stopped;"
  echo "run-ravik: close the running Ravik and start this script again to talk to a fresh relay"
elif [ -n "$notice" ]; then
  echo "run-ravik: Ravik is already running but took nothing from this start, which ended without a second Ravik:"
  echo "run-ravik:   $notice"
  echo "run-ravik: close the running Ravik (or wait until it answers) and start this script again"
else
  echo "run-ravik: Ravik ended ($status); files saved in this session are in $home"
fi
exit "$status"
