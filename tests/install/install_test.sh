#!/usr/bin/env bash
# Installs the build into a staging folder (DESTDIR) and checks what a user
# gets: every program, valid desktop entries whose programs, icons and file
# types are there, and programs that work from the staging folder with a
# fresh home: skyconsole keeps its settings in the per-user data folder only.
# usage: install_test.sh BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
build=$1 source=$2 version=$3

work=$(mktemp -d)
station_pid=
cleanup() {
  [ -n "$station_pid" ] && kill "$station_pid" 2>/dev/null && wait "$station_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

stage=$work/stage prefix=$work/stage/usr
DESTDIR=$stage cmake --install "$build" --prefix /usr >/dev/null

echo "== programs"
for program in skyconsole voicebinder tracecaster tracecaster-cli tracecaster-plot voicebinder-cli boardsim \
  skyconsole-cli; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is missing"
done

echo "== images and plug-in files"
share=$prefix/share/skystation
for folder in img redist; do
  [ -d "$source/$folder" ] || continue
  diff -r "$source/$folder" "$share/$folder" || fail "share/skystation/$folder differs from $folder/"
done

echo "== desktop entries"
mime=$prefix/share/mime/packages/skystation.xml
for entry in skyconsole voicebinder tracecaster; do
  file=$prefix/share/applications/$entry.desktop
  [ -f "$file" ] || fail "$entry.desktop is missing"
  desktop-file-validate "$file" || fail "$entry.desktop does not validate"
  exec_program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$file")
  [ -x "$prefix/bin/$exec_program" ] || fail "$entry.desktop starts $exec_program, not installed"
  icon=$(sed -n 's/^Icon=//p' "$file")
  [ -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "icon $icon is missing"
  xmllint --noout "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" || fail "icon $icon"
  for type in $(sed -n 's/^MimeType=//p' "$file" | tr ';' ' '); do
    grep -q "<mime-type type=\"$type\">" "$mime" || fail "$entry.desktop names unknown $type"
  done
done
grep -q '^MimeType=application/x-talvane-flightlog;' "$prefix/share/applications/tracecaster.desktop" ||
  fail "tracecaster does not open flight logs"
grep -q '^MimeType=application/x-talvane-voicepack;' "$prefix/share/applications/voicebinder.desktop" ||
  fail "voicebinder does not open voice packs"

echo "== file types"
cp -r "$prefix/share/mime" "$work/mime"
update-mime-database "$work/mime" >/dev/null 2>&1 || fail "the MIME file does not load"
# Globs match without regard to case, and the database keeps them in lower case.
for pair in flight.qlog:flightlog old.qlg:flightlog en.QVPack:voicepack route.mission:mission; do
  name=${pair%%:*} kind=${pair##*:}
  grep -qi "application/x-talvane-$kind:\*\.${name#*.}\$" "$work/mime/globs" ||
    fail "$name is not application/x-talvane-$kind"
done

echo "== versions"
for program in skyconsole voicebinder tracecaster voicebinder-cli tracecaster-cli boardsim skyconsole-cli; do
  out=$("$prefix/bin/$program" --version)
  [ "$out" = "$program $version" ] || fail "$program --version printed '$out'"
done
# help2man asks the window programs for --help at build time, with no display.
for program in skyconsole voicebinder tracecaster; do
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/$program" --help) ||
    fail "$program --help failed without a display"
  [[ $out == "Usage: $program "* ]] || fail "$program --help printed '$out'"
done

echo "== skyconsole from the staging folder with a fresh home"
home=$work/home start=$work/start
mkdir -p "$home/runtime" "$start"
chmod 700 "$home/runtime"
find "$stage" | sort >"$work/stage.before"
user_env=(env -C "$start" -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_CACHE_HOME HOME="$home"
  XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM=offscreen SDL_JOYSTICK_DRIVER=dummy
  SDL_AUDIODRIVER=dummy)
run_as_user() { "${user_env[@]}" "$@"; }
data=$home/.local/share/skystation
# Started as one simple command, so that $! is the station itself (env runs
# it in its own place) and the kill below stops it.
"${user_env[@]}" "$prefix/bin/skyconsole" >"$work/skyconsole.out" 2>&1 &
station_pid=$!
# The station opens its settings file when its window is first shown; it is
# stopped once the file is there (or the check gives up after two minutes).
for _ in $(seq 1200); do
  [ -s "$data/tq_data" ] && break
  kill -0 "$station_pid" 2>/dev/null || { cat "$work/skyconsole.out"; fail "skyconsole ended"; }
  sleep 0.1
done
kill "$station_pid" && wait "$station_pid" 2>/dev/null || true
station_pid=
[ -s "$data/tq_data" ] || { cat "$work/skyconsole.out"; fail "no settings file in $data"; }
others=$(find "$work" "$stage" -name 'tq_data*' ! -path "$data/*")
[ -z "$others" ] || fail "settings files outside the data folder: $others"
[ -z "$(ls -A "$start")" ] || fail "skyconsole wrote into its start folder: $(ls -A "$start")"
find "$stage" | sort | diff "$work/stage.before" - || fail "skyconsole wrote into the installation"

echo "== command-line programs from the staging folder"
fixtures=$source/tests/fixtures
mkdir -p "$work/out"
run_as_user "$prefix/bin/tracecaster-cli" --att --rci --rco --nav --gps --raw --pow --dbg \
  --kml --log --out "$work/out/flight" "$fixtures/flight.qlog" >/dev/null ||
  fail "tracecaster-cli failed"
cmp "$work/out/flight.csv" "$fixtures/flight.all.csv" || fail "tracecaster-cli table differs"
cmp "$work/out/flight.kml" "$fixtures/flight.kml" || fail "tracecaster-cli track differs"
# Plots are drawn by tracecaster-plot, which tracecaster-cli finds beside itself.
run_as_user "$prefix/bin/tracecaster-cli" --plot alt --png "$work/out/alt.png" "$fixtures/flight.qlog" \
  >/dev/null || fail "tracecaster-cli --plot failed"
[ -s "$work/out/alt.png" ] || fail "tracecaster-cli --plot wrote no picture"
run_as_user "$prefix/bin/voicebinder-cli" --help >/dev/null || fail "voicebinder-cli --help failed"
echo "install test passed"
