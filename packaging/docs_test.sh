#!/usr/bin/env bash
# Checks that the man page and the sysop's guide name every MERIDANE.CFG key
# the configuration reader knows and every environment variable the door's
# code reads, as found in the sources themselves, so that a key or a variable
# added to the code without a word in the documentation fails here.
#
# usage: docs_test.sh SOURCE_DIR
set -euo pipefail

src=$1
man=$src/docs/meridane.1
guide=$src/docs/sysop.md
failures=0

# The keys: every key("NAME=", n) of the configuration reader.
mapfile -t keys < <(grep -ohE 'key\("[A-Z]+="' "$src"/src/core/*.cpp | sed -E 's/key\("([A-Z]+=)"/\1/' | sort -u)

# The variables: the literal names handed to the environment (Get, GetOrEmpty,
# getenv, or any call on the same line as an environment object), and every
# literal that begins with MERIDANE_ (the prefixes of MERIDANE_DRIVE_X and
# MERIDANE_COMn, which the code completes).
mapfile -t variables < <(
  {
    grep -rohE '(getenv|Get|GetOrEmpty)\("[A-Z_][A-Z0-9_]*"' "$src/src" | grep -oE '"[A-Z_][A-Z0-9_]*"'
    grep -rhE 'environment' "$src/src" --include='*.cpp' | grep -oE '"[A-Z_][A-Z0-9_]*"'
    grep -rohE '"MERIDANE_[A-Z0-9_]*"' "$src/src"
  } | tr -d '"' | sort -u
)

# What the door's platform contract names, in case a reader moves out of
# sight of the patterns above.
expected_variables=(MERIDANE_DRIVE_ MERIDANE_HANDLE MERIDANE_COM MERIDANE_CONSOLE PATH WCPORTID WCIRQID COMBASE)
mapfile -t variables < <(printf '%s\n' "${variables[@]}" "${expected_variables[@]}" | sort -u)

if ((${#keys[@]} < 24)); then
  echo "FAIL: found only ${#keys[@]} configuration keys in src/core: ${keys[*]}" >&2
  failures=$((failures + 1))
fi

# The man page's words as a reader sees them: roff escapes removed.
man_text=$(sed -e 's/\\f[BIRP]//g' -e 's/\\-/-/g' -e 's/\\e/\\/g' "$man")
guide_text=$(cat "$guide")

for name in "${keys[@]}" "${variables[@]}"; do
  grep -qF -- "$name" <<<"$man_text" || { echo "FAIL: the man page does not name $name" >&2; failures=$((failures + 1)); }
  grep -qF -- "$name" <<<"$guide_text" || { echo "FAIL: the guide does not name $name" >&2; failures=$((failures + 1)); }
done

echo "keys: ${keys[*]}"
echo "variables: ${variables[*]}"
if ((failures)); then
  echo "$failures name(s) missing" >&2
  exit 1
fi
echo "the man page and the guide name every key and variable"
