#!/usr/bin/env bash
# Builds the Debian package with CPack (without installing it) and checks it:
# its version is the suite's, its dependencies were computed from the
# programs, and it holds exactly the files an installation holds.
# usage: package_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1 version=$2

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
echo "package test passed: $(wc -l <"$work/packaged") files"
