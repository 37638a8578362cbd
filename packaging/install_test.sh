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

cmake --install "$build" --prefix "$prefix" --strip >"$work/install.log" || {
  cat "$work/install.log" >&2
  fail "cmake --install"
  exit 1
}

# --- the installed files -----------------------------------------------------
executables=(
  bin/meridane
  bin/meridane-sysop
  share/meridane/authorizer/approve-all.sh
)
files=(
  share/man/man1/meridane.1.gz
  share/man/man1/meridane-sysop.1.gz
  share/bash-completion/completions/meridane-sysop
  share/doc/meridane/copyright
  share/doc/meridane/changelog.Debian.gz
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

# The completion script loads and offers the commands and the pending ids.
completion=$(PATH="$prefix/bin:$PATH" bash -c '
  source "$1"
  COMP_WORDS=(meridane-sysop pen); COMP_CWORD=1; _meridane_sysop; echo "${COMPREPLY[*]}"
  COMP_WORDS=(meridane-sysop charged 1 --result ""); COMP_CWORD=4; _meridane_sysop
  echo "${COMPREPLY[*]}"' sh "$prefix/share/bash-completion/completions/meridane-sysop")
[[ $completion == $'pending\nACCEPTED DECLINED' ]] || fail "bash completion gave: $completion"

# Stripped, as `cmake --install --strip` makes them.
for f in bin/meridane bin/meridane-sysop; do
  readelf -S "$prefix/$f" | grep -q '\.symtab' && fail "$f is not stripped"
done
# The licence is the package's copyright file.
cmp -s "$(dirname "$0")/../LICENSE" "$prefix/share/doc/meridane/copyright" ||
  fail "share/doc/meridane/copyright is not the LICENSE"
# The service starts the door where this install put it.
grep -qx "ExecStart=$prefix/bin/meridane" "$prefix/share/meridane/systemd/meridane-telnet@.service" ||
  fail "the service's ExecStart= does not name $prefix/bin/meridane"

node=$prefix/share/meridane/example-node
for f in MERIDANE.CFG DOOR.SYS MAKEWILD.DAT USERREC.BIN MERIDANE.LST \
  TEXT/WELCOME.TXT TEXT/FAILED.TXT TEXT/SUBINFO.TXT TEXT/BADCARD.TXT TEXT/EXPCARD.TXT \
  TEXT/NEWSUB.TXT TEXT/RENEW.TXT TEXT/NEWPEND.TXT TEXT/RENPEND.TXT \
  TEXT/ORDINFO.TXT TEXT/ORDER.TXT TEXT/ORDPEND.TXT; do
  [[ -f $node/$f && -s $node/$f ]] || fail "example-node/$f is missing or empty"
done

# --- the installed door ------------------------------------------------------
# Run as a sysop would from a shell: nothing of this test's environment that
# the door reads.
door() {
  env -u WCPORTID -u WCIRQID -u COMBASE -u MERIDANE_HANDLE -u MERIDANE_CONSOLE \
    -u MERIDANE_DRIVE_C PATH=/usr/bin:/bin "$prefix/bin/meridane" "$@"
}

out=$(door --version) || fail "--version exits with $?"
[[ $out == *"the Coinvale Door"* && $out == *"$version"* ]] ||
  fail "--version prints '$out', not the title and version $version"
out=$(door --help) || fail "--help exits with $?"
[[ $out == *"--check"* && $out == *MERIDANE_CONSOLE* ]] || fail "--help does not name --check and the environment"

# The installed example node checks clean, and the check leaves it as it was.
snapshot() { (cd "$1" && find . -printf '%p %s %T@ %m\n' | sort && find . -type f -exec sha256sum {} + | sort); }
before=$(snapshot "$node")
out=$(cd "$node" && door --check)
status=$?
[[ $status -eq 0 && -z $out ]] || fail "--check on the example node: status $status, output '$out'"
[[ $(snapshot "$node") == "$before" ]] || fail "--check changed the example node"

# A copy with problems: every one is listed, and the status says so.
broken=$work/broken-node
cp -R "$node" "$broken"
rm "$broken/DOOR.SYS" "$broken/TEXT/RENEW.TXT"
printf 'MODE=BOTH\r\n' >>"$broken/MERIDANE.CFG"
sed -i 's/^CARDLIST=.*/CARDLIST=9/' "$broken/MERIDANE.CFG"
before=$(snapshot "$broken")
set +e
out=$(cd "$broken" && door --check node.cfg)
status=$?
expected="NODE.CFG: Unable to locate MERIDANE.CFG file. It was looked for as named and along PATH. (DOS name \"NODE.CFG\", Linux path \"$broken/NODE.CFG\")
DOOR.SYS: Unable to locate DOOR.SYS file."
[[ $status -eq 1 && $out == "$expected" ]] ||
  fail "--check of a missing configuration: status $status, output '$out'"
out=$(cd "$broken" && door --check)
status=$?
set -e
expected="TEXTPATH=: Unable to locate RENEW.TXT file. (DOS name \"TEXT\\RENEW.TXT\", Linux path \"$broken/TEXT/RENEW.TXT\")
CARDLIST=: Config file doesn't list accepted Credit Cards.
DOOR.SYS: Unable to locate DOOR.SYS file."
[[ $status -eq 1 && $out == "$expected" ]] ||
  fail "--check of a broken node: status $status, output"$'\n'"$out"$'\n'"expected"$'\n'"$expected"
[[ $(snapshot "$broken") == "$before" ]] || fail "--check changed the broken node"
[[ ! -e $broken/MERIDANE.RPT && ! -e $broken/TEXT/MERIDANE.RPT ]] || fail "--check wrote a report"

# --- the man pages (installed compressed) ------------------------------------
for page in meridane meridane-sysop; do
  installed=$prefix/share/man/man1/$page.1.gz
  warnings=$(zcat "$installed" | LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z 2>&1)
  [[ -z $warnings ]] || fail "the man page $page.1 renders with warnings: $warnings"
  shown=$(MANWIDTH=80 man -l "$installed" 2>/dev/null) || true
  [[ $shown == *"${page^^}(1)"* ]] || fail "man -l does not show the page $page.1"
done
# Words that a font macro runs together when its arguments hold blanks.
shown=$(MANWIDTH=80 man -l "$prefix/share/man/man1/meridane.1.gz" 2>/dev/null | col -b) || true
for joined in TEXTPATHWELCOME LISTPATHMERIDANE SUBSCRIPTIONBALANCE NETMAILBALANCE; do
  [[ $shown != *"$joined"* ]] || fail "the man page runs words together: $joined"
done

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
      # Readers that stop early would kill the writer with SIGPIPE, which
      # pipefail turns into a failure: every reader here reads to the end.
      path=$(ldconfig -p | awk -v l="$lib" '$1 == l && !found {print $NF; found = 1}')
      pkg=$( (dpkg -S "$path" || dpkg -S "$(readlink -f "$path")") 2>/dev/null | awk -F: 'NR == 1 {print $1}')
      if [[ -z $pkg ]]; then
        fail "$lib, which the door needs, comes from no Debian package"
        continue
      fi
      grep -qxF "$pkg" <<<"$depends" || fail "Depends does not name $pkg, which holds $lib"
    done < <(objdump -p "$prefix/bin/meridane" | awk '$1 == "NEEDED" {print $2}')

    # Debian's own checks of the package: no error.
    if command -v lintian >/dev/null; then
      lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 || {
        cat "$work/lintian.log" >&2
        fail "lintian finds errors in the package"
      }
    else
      fail "lintian is not installed (tools/deps installs it)"
    fi

    # The packaged door runs.
    dpkg-deb -x "$deb" "$work/root"
    "$work/root/usr/bin/meridane" --version >/dev/null || fail "the packaged door does not run"
    "$work/root/usr/bin/meridane-sysop" --help >/dev/null || fail "the packaged meridane-sysop does not run"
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
