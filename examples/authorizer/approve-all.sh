#!/bin/sh
# An example authoriser for MERIDANE: it approves every well-formed request.
#
# The door writes the request file (CCFILE=), runs the CCBATCH= command, waits
# for it to end and reads the reply file (CCREPLY=). Name this script on the
# CCBATCH= line with the two files as its arguments:
#
#   CCBATCH=/usr/share/meridane/authorizer/approve-all.sh REQUEST.DAT REPLY.DAT
#   CCFILE=REQUEST.DAT
#   CCREPLY=REPLY.DAT
#   CCFORMAT=TELEPC
#
# The request is one line "card,MMYY,amount" ended by CR LF; the card has
# 12 to 19 digits, as the door takes them. The script takes
# the request away (the door reads a request file that is still there as a
# program busy with an earlier order) and leaves a reply whose first line
# decides: "APPROVED ..." here, or "NOT APPROVED ..." for a request it cannot
# read. A real authoriser dials its card processor at the marked place.
#
# The reply is copied into the report and the log, so it never holds the card
# number; it names the last four digits only.
set -u
umask 077

request=${1:-REQUEST.DAT}
reply=${2:-REPLY.DAT}

# The door upper-cases its configuration, and so these arguments; it finds
# files without regard to letter case. Do the same for a file that exists
# under another spelling.
find_file() {
  if [ -e "$1" ]; then
    printf '%s\n' "$1"
    return
  fi
  found=$(find "$(dirname -- "$1")" -maxdepth 1 -iname "$(basename -- "$1")" -print 2>/dev/null | sort | head -n 1)
  printf '%s\n' "${found:-$1}"
}

request=$(find_file "$request")
reply=$(find_file "$reply")

answer() {
  tmp="$reply.tmp.$$"
  printf '%s\r\n' "$@" >"$tmp" && mv -f -- "$tmp" "$reply"
}

if [ ! -f "$request" ]; then
  answer "NOT APPROVED - NO REQUEST FILE"
  exit 0
fi

line=$(head -n 1 -- "$request" | tr -d '\r')
rm -f -- "$request"

card=${line%%,*}
rest=${line#*,}
expiry=${rest%%,*}
amount=${rest#*,}

case "$card,$expiry,$amount" in
  *[!0-9,.]* | ,* | *,,* | *,)
    answer "NOT APPROVED - UNREADABLE REQUEST"
    exit 0 ;;
esac
if [ "${#card}" -lt 12 ] || [ "${#card}" -gt 19 ] || [ "${#expiry}" -ne 4 ]; then
  answer "NOT APPROVED - UNREADABLE REQUEST"
  exit 0
fi

# A real authoriser charges $amount to $card (expiry $expiry) here.
code=$(date +%H%M%S)
last4=$(printf '%s' "$card" | tail -c 4)
answer "APPROVED $code" "AMOUNT $amount, CARD ENDING $last4, EXPIRES $expiry"
exit 0
