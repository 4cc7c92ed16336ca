#!/usr/bin/env bash
# The terminal keeps its open tables through a crash: it is started against the development
# back end on a virtual display, signed in as the demo cashier, opens three tables and keeps
# changing them (the development aid VP_DEV_TABLES), is killed
# with kill -9 in the middle of the changes and started again. Passes when the second start
# restores the three tables with the lines that were on disk, and the back end holds a draft of
# each. Everything (data folder, back end, display) lives in a temporary folder.
#   bash tools/ban_mo_kill.sh [BIN_DIR]     BIN_DIR: the build's bin folder (default build/dev/bin)
# Needs xvfb and xdotool (and sqlite3, curl, jq), and no other Vantiro POS running on this
# machine (the single-instance guard would refuse the second copy).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "${1:-$root/build/dev/bin}" && pwd)
for tool in Xvfb xdotool sqlite3 curl jq; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done
if (exec 3<>/dev/tcp/127.0.0.1/45379) 2>/dev/null; then
  echo "another Vantiro POS is running on this machine: close it first" >&2
  exit 2
fi

work=$(mktemp -d)
dev="" xvfb="" pos=""
cleanup() {
  for p in $pos $dev $xvfb; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
say() { printf '== %s\n' "$*"; }
fail() {
  printf 'FAIL: %s\n' "$*" >&2
  if [ -n "${DISPLAY:-}" ] && command -v import >/dev/null; then
    import -window root /tmp/ban_mo_kill-fail.png 2>/dev/null && echo "screen at the failure: /tmp/ban_mo_kill-fail.png" >&2
  fi
  exit 1
}
# Waits up to $1 seconds for the command after it to succeed.
until_ok() {
  local n=$(($1 * 5)); shift
  for _ in $(seq "$n"); do "$@" && return 0; sleep 0.2; done
  return 1
}

# The terminal's data folder (support folder, logs, store database) under the work folder.
export APPDATA="$work/data"
mkdir -p "$APPDATA"

say "development back end"
"$bin/vantiro-devserver" --port 0 --data "$work/devserver" >"$work/devserver.log" 2>&1 &
dev=$!
until_ok 20 grep -q "listening on" "$work/devserver.log" || fail "the back end did not start"
url=$(sed -n 's/.*listening on \(http[^ ]*\).*/\1/p' "$work/devserver.log" | head -1)
export VP_DEV_SERVER="$url"
echo "   $url"

say "virtual display"
disp=""
for n in $(seq 71 99); do [ -e "/tmp/.X11-unix/X$n" ] || { disp=$n; break; }; done
[ -n "$disp" ] || fail "no free display number"
Xvfb ":$disp" -screen 0 1920x1080x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
until_ok 10 test -e "/tmp/.X11-unix/X$disp" || fail "Xvfb did not start"
export DISPLAY=":$disp" QT_QPA_PLATFORM=xcb

logs() { find "$APPDATA" -path '*/logs/*' -type f 2>/dev/null; }
start_pos() {
  "$bin/VantiroPOS" >>"$work/pos.out" 2>&1 &
  pos=$!
  until_ok 30 xdotool search --name "Vantiro POS" >/dev/null || fail "the terminal window did not appear"
  sleep 2
}

# Every start of the terminal asks for the sign-in. The password field has the focus at first:
# the user name field is clicked (its place on the 1920x1080 display); every field is typed over.
sign_in() {
  local win
  win=$(xdotool search --name "Vantiro POS" | head -1)
  xdotool windowactivate --sync "$win" 2>/dev/null || true
  xdotool mousemove 959 533 click 1
  sleep 0.3
  for text in cashier demo1234 demo; do
    xdotool key ctrl+a
    xdotool type --delay 40 "$text"
    xdotool key Return
  done
}

say "first start: sign in as the demo cashier, open three tables and change them"
VP_DEV_TABLES=3 start_pos
sign_in
until_ok 60 sh -c 'test "$(cat $(find "$APPDATA" -path "*/logs/*" -type f) 2>/dev/null | grep -c "dev change")" -ge 15' ||
  fail "no changes of tables in the log (signed in?)"
# Somewhere inside the next change's 700 ms: before, during or after its save.
sleep "0.$((RANDOM % 10))"
kill -9 "$pos"
wait "$pos" 2>/dev/null || true
pos=""
last=$(cat $(logs) | grep "dev change" | tail -1)
echo "   killed after: ${last#*dev change }"

db=$(find "$APPDATA" -name '*.sqlite' | while read -r f; do
  sqlite3 "$f" "SELECT 1 FROM sqlite_master WHERE name='open_orders'" 2>/dev/null | grep -q 1 &&
    [ "$(sqlite3 "$f" 'SELECT COUNT(*) FROM open_orders')" -gt 0 ] && echo "$f"; done | head -1)
[ -n "$db" ] || fail "no open tables on disk after the kill"
say "on disk after the kill"
sqlite3 "$db" "SELECT '   table ' || table_no || ': ' || json_array_length(payload, '\$.lines') || ' lines, ' ||
  (SELECT SUM(json_extract(l.value, '\$.qty')) FROM json_each(payload, '\$.lines') l) || ' units'
  FROM open_orders ORDER BY table_no"
disk=$(sqlite3 "$db" "SELECT group_concat(table_no || ' (' || json_array_length(payload, '\$.lines') || ' lines)', ', ')
  FROM (SELECT * FROM open_orders ORDER BY table_no)")

say "second start, without changes"
start_pos
sign_in
until_ok 60 sh -c 'cat $(find "$APPDATA" -path "*/logs/*" -type f) 2>/dev/null | grep -q "open tables restored:"' ||
  fail "the second start restored nothing"
restored=$(cat $(logs) | grep "open tables restored:" | tail -1)
echo "   ${restored##*] }"
case "$restored" in
  *"3 open tables restored: $disk"*) ;;
  *) fail "restored \"${restored##*restored: }\", on disk \"$disk\"" ;;
esac

say "drafts on the back end"
token=$(curl -s -X POST "$url/api/v1/auth/login" -H 'Content-Type: application/json' \
  -d '{"username":"cashier","password":"demo1234","ma_chuoi":"demo"}' | jq -r '.data.token')
orders=$(curl -s "$url/api/v1/open-orders" -H "Authorization: Bearer $token" -H 'Accept: application/json')
echo "$orders" | jq -r '.data.orders[] | "   table \(.table_no): \(.items | length) lines, \([.items[].quantity] | add) units, \(.order_code)"'
[ "$(echo "$orders" | jq '[.data.orders[] | select(.table_no == 1 or .table_no == 2 or .table_no == 3)] | length')" = 3 ] ||
  fail "the back end does not hold a draft of each of the three tables"
say "PASS: the three tables came back after kill -9, and the back end holds their drafts"
