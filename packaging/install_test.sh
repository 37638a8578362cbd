#!/usr/bin/env bash
# Installs the door from a build tree into a temporary prefix and checks what a
# sysop gets: the files in their places, the installed door running, the man
# page rendering cleanly, and the Debian package holding the same files with
# the runtime libraries of the door declared as dependencies.
#
# usage: install_test.sh BUILD_DIR VERSION
set -euo pipefail

build=$1
version=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/meridane-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

cmake --install "$build" --prefix "$prefix" >"$work/install.log" || {
  cat "$work/install.log" >&2
  fail "cmake --install"
  exit 1
}

# --- the installed files -----------------------------------------------------
executables=(
  bin/meridane
  share/meridane/authorizer/approve-all.sh
)
files=(
  share/man/man1/meridane.1
  share/meridane/systemd/meridane-telnet.socket
  share/meridane/systemd/meridane-telnet@.service
  share/doc/meridane/README.md
  share/doc/meridane/sysop.md
  share/doc/meridane/makewild-dat.md
  share/doc/meridane/user-record-v4.md
)
for f in "${executables[@]}"; do
  [[ -f $prefix/$f && -x $prefix/$f ]] || fail "$f is missing or not executable"
done
for f in "${files[@]}"; do
  [[ -f $prefix/$f && -s $prefix/$f ]] || fail "$f is missing or empty"
done

# --- the installed door ------------------------------------------------------
out=$("$prefix/bin/meridane" --version) || fail "--version exits with $?"
[[ $out == *"the Coinvale Door"* && $out == *"$version"* ]] ||
  fail "--version prints '$out', not the title and version $version"

# --- the man page ------------------------------------------------------------
warnings=$(LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z "$prefix/share/man/man1/meridane.1" 2>&1)
[[ -z $warnings ]] || fail "the man page renders with warnings: $warnings"
MANWIDTH=80 man -l "$prefix/share/man/man1/meridane.1" 2>/dev/null | grep -q 'MERIDANE(1)' ||
  fail "man -l does not show the page"

# --- the Debian package --------------------------------------------------------
if (cd "$work" && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/deb" >"$work/cpack.log" 2>&1); then
  deb=$(find "$work/deb" -maxdepth 1 -name 'meridane_*.deb' -print -quit)
  if [[ -z $deb ]]; then
    fail "cpack -G DEB made no meridane_*.deb"
  else
    [[ $(dpkg-deb -f "$deb" Package) == meridane ]] || fail "package name"
    [[ $(dpkg-deb -f "$deb" Version) == "$version"-1 ]] || fail "package version is not $version-1"

    # The package holds the files of the install, under /usr.
    (cd "$prefix" && find . -type f | sed 's|^\./|./usr/|' | sort) >"$work/installed.txt"
    dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort >"$work/packaged.txt"
    diff -u "$work/installed.txt" "$work/packaged.txt" >&2 || fail "the package's files differ from the install"

    # Every shared library the door loads comes from a package named in Depends.
    depends=$(dpkg-deb -f "$deb" Depends | tr ',|' '\n' | awk '{print $1}')
    while read -r lib; do
      path=$(ldconfig -p | awk -v l="$lib" '$1 == l {print $NF; exit}')
      pkg=$( (dpkg -S "$path" || dpkg -S "$(readlink -f "$path")") 2>/dev/null | head -n 1 | cut -d: -f1)
      if [[ -z $pkg ]]; then
        fail "$lib, which the door needs, comes from no Debian package"
        continue
      fi
      grep -qxF "$pkg" <<<"$depends" || fail "Depends does not name $pkg, which holds $lib"
    done < <(objdump -p "$prefix/bin/meridane" | awk '$1 == "NEEDED" {print $2}')

    # The packaged door runs.
    dpkg-deb -x "$deb" "$work/root"
    "$work/root/usr/bin/meridane" --version >/dev/null || fail "the packaged door does not run"
  fi
else
  cat "$work/cpack.log" >&2
  fail "cpack -G DEB"
fi

if ((failures)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "install and package: all checks passed"
