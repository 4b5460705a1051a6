#!/usr/bin/env bash
# Builds the Debian package with CPack (without installing it) and checks it:
# its version is the suite's, its dependencies were computed from the
# programs, it holds exactly the files an installation holds, lintian finds
# nothing in it, its AppStream files validate and every program has a manual
# page that renders without warnings. A check whose tool is missing is
# skipped with a message, and the test then ends as skipped (status 77).
# usage: package_test.sh BUILD_DIR VERSION MAN_PAGES(ON|OFF)
set -euo pipefail
build=$1 version=$2 man_pages=${3:-ON}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.out" ||
  { cat "$work/cpack.out"; fail "cpack failed"; }
deb=$(find "$work/package" -maxdepth 1 -name '*.deb')
[ -f "$deb" ] || fail "no package was made"

[ "$(dpkg-deb -f "$deb" Package)" = skystation ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for library in libqt6widgets6 libqt6serialport6 libsqlite3-0 libgsm1 libsdl2 libespeak-ng1; do
  [[ $depends == *"$library"* ]] || fail "no dependency on $library"
done

DESTDIR=$work/stage cmake --install "$build" --prefix /usr >/dev/null
(cd "$work/stage" && find . ! -type d | sed 's|^\./||' | sort) >"$work/installed"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | sort >"$work/packaged"
diff "$work/installed" "$work/packaged" || fail "the package's files differ from the installation"

skipped=()
# skip TOOL MESSAGE: says why a check did not run; the test ends as skipped.
skip() { echo "SKIPPED: $2"; skipped+=("$1"); }

echo "== control fields"
maintainer=$(dpkg-deb -f "$deb" Maintainer)
echo "Maintainer: $maintainer"
[[ $maintainer =~ ^[^\<]+\ \<[^@\>]+@[a-z0-9.-]+\.[a-z]+\>$ && $maintainer != *localhost* ]] ||
  fail "maintainer '$maintainer' is not a name with a real address"
[ "$(dpkg-deb -f "$deb" Suggests)" = flightgear ] || fail "the package does not suggest flightgear"

echo "== documents and files for the system"
root=$work/root
dpkg-deb -x "$deb" "$root"
doc=$root/usr/share/doc/skystation
head -1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "copyright is not in the machine-readable format"
gzip -t "$doc/changelog.gz" || fail "changelog.gz is not gzip"
zcat "$doc/changelog.gz" | head -1 | grep -q "^skystation ($version) " ||
  fail "the changelog's top entry is not $version"
rules=$root/usr/lib/udev/rules.d/70-skystation-modemmanager.rules
grep -q 'ENV{ID_MM_DEVICE_IGNORE}="1"' "$rules" || fail "no ModemManager rule in $rules"

echo "== manual pages"
programs=$(cd "$root/usr/bin" && ls)
if [ "$man_pages" != ON ]; then
  skip help2man "help2man was not found when the build was configured: no manual pages to check"
elif ! command -v groff >/dev/null; then
  skip groff "groff is not installed: manual pages not rendered"
else
  for program in $programs; do
    page=$root/usr/share/man/man1/$program.1.gz
    [ -f "$page" ] || fail "no manual page for $program"
    warnings=$(zcat "$page" | groff -wall -man -Tutf8 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$program.1 renders with warnings: $warnings"
  done
  for subcommand in "mission write" "mission read" "config save" "config load" "flash put" "flash get" \
    "mission profile" "mission survey" "config history" "config diff" "tiles import" "tiles export" \
    "tiles list"; do
    zcat "$root/usr/share/man/man1/skyconsole-cli.1.gz" | groff -man -Tutf8 2>/dev/null |
      grep -q "$subcommand" || fail "skyconsole-cli.1 does not show '$subcommand'"
  done
  echo "$(echo $programs | wc -w) pages render without warnings"
fi

echo "== AppStream"
metainfo=("$root"/usr/share/metainfo/*.metainfo.xml)
[ ${#metainfo[@]} -eq 3 ] || fail "expected 3 metainfo files, found ${#metainfo[@]}"
for file in "${metainfo[@]}"; do
  desktop=$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$file")
  [ -f "$root/usr/share/applications/$desktop" ] || fail "$(basename "$file") names missing $desktop"
done
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "${metainfo[@]}" || fail "the AppStream files do not validate"
else
  skip appstreamcli "appstreamcli is not installed (package appstream): metainfo not validated"
fi

echo "== lintian"
if command -v lintian >/dev/null; then
  # As root lintian warns that it should not run as root; it reads only the
  # package here, so it runs as nobody when it can.
  as_user=()
  if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
    chmod 755 "$work" && chmod 644 "$deb" && chmod 755 "$(dirname "$deb")"
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=/tmp)
  fi
  report=$("${as_user[@]}" lintian --fail-on error,warning "$deb" 2>&1) ||
    fail "lintian: $report"
  [ -z "$report" ] || fail "lintian: $report"
  echo "lintian: nothing to report"
else
  skip lintian "lintian is not installed: the package was not checked against Debian policy"
fi

if [ ${#skipped[@]} -gt 0 ]; then
  echo "package test SKIPPED in part: no ${skipped[*]} (scripts/install-deps installs them)"
  exit 77
fi
echo "package test passed: $(wc -l <"$work/packaged") files"
