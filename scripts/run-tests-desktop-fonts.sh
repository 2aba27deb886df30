#!/usr/bin/env bash
# Runs the tests of a finished build again with the fonts an engineer's
# desktop commonly has beside DejaVu: URW's base 35 (pulled in by Ghostscript
# or ImageMagick; Arial then stands for Nimbus Sans) and Liberation (Arial
# stands for Liberation Sans). Texts measured on one font and drawn in
# another show up here as cut or overlapping.
#
# Nothing is installed on the machine: the packages are fetched with apt,
# unpacked into the build folder and added through a fontconfig setup of
# that folder, read in the order the system would read it.
#
# BUILD_DIR and JOBS as for run-tests.sh; FONT_PACKAGES names the packages
# (default: both above); TESTS, a ctest -R pattern, runs only those tests.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${BUILD_DIR:-build}
jobs=${JOBS:-$(nproc)}
read -r -a packages <<<"${FONT_PACKAGES:-fonts-urw-base35 fonts-liberation}"
if [ ! -f "$build_dir/CTestTestfile.cmake" ]; then
  echo "run-tests-desktop-fonts: no build in $build_dir: run scripts/run-tests.sh first" >&2
  exit 1
fi
fonts="$(cd "$build_dir" && pwd)/desktop-fonts"
rm -rf "$fonts"
mkdir -p "$fonts/debs" "$fonts/root" "$fonts/conf.d" "$fonts/cache"

# apt-get download needs the package lists; a fresh machine may have none yet.
download() { (cd "$fonts/debs" && apt-get download -qq "${packages[@]}"); }
if ! download; then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update -qq
  download
fi
for deb in "$fonts"/debs/*.deb; do dpkg-deb -x "$deb" "$fonts/root"; done

# The system's rules and the packages' own, side by side as an install
# would link them (theirs point into /usr/share, here into the unpacked tree).
for rule in /etc/fonts/conf.d/*.conf; do ln -s "$(readlink -f "$rule")" "$fonts/conf.d/$(basename "$rule")"; done
if [ -d "$fonts/root/etc/fonts/conf.d" ]; then
  for rule in "$fonts"/root/etc/fonts/conf.d/*.conf; do
    target=$(readlink "$rule" || true)
    case "$target" in
      /*) ln -sf "$fonts/root$target" "$fonts/conf.d/$(basename "$rule")" ;;
      "") cp "$rule" "$fonts/conf.d/" ;;
      *) ln -sf "$(dirname "$rule")/$target" "$fonts/conf.d/$(basename "$rule")" ;;
    esac
  done
fi
# The system's setup, reading that folder of rules, with the unpacked fonts
# added and a cache of its own.
sed -e "s|>conf.d</include>|>$fonts/conf.d</include>|" -e '/<cachedir/d' \
  -e "s|</fontconfig>|<dir>$fonts/root/usr/share/fonts</dir><cachedir>$fonts/cache</cachedir></fontconfig>|" \
  /etc/fonts/fonts.conf >"$fonts/fonts.conf"
export FONTCONFIG_FILE="$fonts/fonts.conf"

if command -v fc-match >/dev/null; then
  arial=$(fc-match -f '%{family[0]}' Arial)
  echo "run-tests-desktop-fonts: Arial stands for $arial"
  # Either package gives Arial a stand-in: without one the fonts were not taken up.
  case " ${packages[*]} " in
    *" fonts-urw-base35 "* | *" fonts-liberation "*) stand_in=yes ;;
    *) stand_in=no ;;
  esac
  if [ "$stand_in" = yes ] && [ "$arial" != "Nimbus Sans" ] && [ "$arial" != "Liberation Sans" ]; then
    echo "run-tests-desktop-fonts: the added fonts are not in use" >&2
    exit 1
  fi
fi
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" ${TESTS:+-R "$TESTS"}
