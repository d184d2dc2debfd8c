#!/usr/bin/env bash
# The demo under a flood of table notices, as the operator meets it: scripts/run.sh --headless on a built tree;
# once the client shows its monitors and its analytics stream is open, SENDERS senders (the hostile peer's flood)
# send "GET /system/database.cgi?table=..." to the client's interop server for SECONDS while screen_ping asks the
# event monitor's window for an answer every 100 ms (also less the time the client's user-interface thread waited
# for a processor, which a busy machine adds). Then the figures of that time: the screen pings, the whole
# reloads and the shortest time between two of them, the analytics stream's connections (the analytics server's
# count and the client's log), the walks the analytics server began and the live events that took a cell of the
# event monitor. A screenshot of the screen at the end, the client's log and the pings are kept in OUT. Run it as
# the only demo of the machine:
#
#   flock /tmp/zem-demo.lock tools/demo/notice_flood.sh BUILD OUT [SECONDS [SENDERS [name=value ...]]]
#
# name=value: the names request's parameters (name=All count=1 by default; name=T count=32 distinct=1 for 32
# names of each sender's own). SENDERS 0 measures the same minute without a flood. ZEM_SCREEN_PING: the
# screen_ping program (default BUILD/tools/screenping/screen_ping).
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$(cd "$1" && pwd)"
out="$2"
seconds="${3:-60}"
senders="${4:-10}"
shift $(( $# < 4 ? $# : 4 ))
params=("$@")
[[ ${#params[@]} -gt 0 ]] || params=(name=All count=1)
ping_program="${ZEM_SCREEN_PING:-$build/tools/screenping/screen_ping}"
mkdir -p "$out"
state="$(mktemp -d /tmp/zem-flood.XXXXXX)"
# shellcheck source=demo_run.sh
source "$here/demo_run.sh"
finish() { finish_demo site/Log/zem.log run/qel-wire.log; }
trap finish EXIT
fail() { echo "notice_flood: $*" >&2; exit 1; }

[[ -x $ping_program ]] || fail "$ping_program is missing: build the screen_ping target"
log="$state/site/Log/zem.log"
wire="$state/run/qel-wire.log"
start_demo "$out/run.log"
wait_grep 120 "The monitors are shown" "$log" || fail "the client did not show its monitors (see $out/run.log)"
wait_grep 60 '"event": "connect"' "$wire" || fail "the client did not open the analytics stream"
sleep 5
pid=$(cat "$state/run/zem.pid")
display=":$(cat "$state/run/display")"
port=$(sed -n 's:.*<InteropServerPort>\([0-9]*\)</InteropServerPort>.*:\1:p' "$state/site/Setting/AppSettings.xml")
[[ -n $port ]] || fail "no interop port in the client's settings"
window=$(DISPLAY=$display xdotool search --onlyvisible --name "Event Monitor" 2>/dev/null | head -1)
[[ -n $window ]] || fail "the event monitor's window is not on the screen"
echo "client $pid on display $display, interop server 127.0.0.1:$port; $senders senders of ${params[*]} for $seconds s"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"

lines_before=$(wc -l <"$log")
connects_before=$(grep -c '"event": "connect"' "$wire")
started=$(date '+%Y-%m-%d %H:%M:%S')
DISPLAY=$display "$ping_program" "$window" "$seconds" 100 "$pid" >"$out/pings.txt" &
pinger=$!
if (( senders > 0 )); then
    python3 "$root/tools/hostile/hostile_peer.py" flood 127.0.0.1 "$port" "$senders" "$seconds" "${params[@]}" \
        >"$out/flood.txt"
fi
wait "$pinger"
ended=$(date '+%Y-%m-%d %H:%M:%S')
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
DISPLAY=$display import -window root "$out/flood_end.png" 2>/dev/null
sleep 1
tail -n +"$((lines_before + 1))" "$log" >"$out/window.log"

[[ -s $out/flood.txt ]] && echo "flood: $(cat "$out/flood.txt")"
echo "screen pings: $(grep '^pings' "$out/pings.txt")"
echo "  less the time the client's user-interface thread waited for a processor: $(sed -n 's/^own: //p' "$out/pings.txt")"
# Lines of a kind in the window, with those the log held back (a line of the kind counts the ones before it that
# were not written, or a line of its own does once the kind has been quiet), and the times of those written.
count_lines() { # pattern [times-file]
    python3 - "$out/window.log" "$1" "${2:-/dev/null}" <<'PY'
import re, sys
path, pattern, times_path = sys.argv[1:4]
count, times = 0, []
for line in open(path, encoding='utf-8', errors='replace'):
    held = re.search(r'(\d+) more lines of this kind were not written; the first: (.*)', line)
    if held:
        if pattern in held.group(2):
            count += int(held.group(1))
        continue
    if pattern in line:
        count += 1
        more = re.search(r'\((\d+) more lines of this kind were not written\)', line)
        count += int(more.group(1)) if more else 0
        stamp = re.match(r'\[([0-9:.]+)\]', line)
        if stamp:
            times.append(stamp.group(1))
open(times_path, 'w').write(''.join(t + '\n' for t in times))
print(count)
PY
}
echo "whole reloads: $(count_lines "The configuration is read again" "$out/reloads.txt")"
python3 - "$out/reloads.txt" <<'PY'
import sys
def seconds(t):
    h, m, s = t.split(':')
    return int(h) * 3600 + int(m) * 60 + float(s)
times = [seconds(line.strip()) for line in open(sys.argv[1]) if line.strip()]
gaps = [b - a for a, b in zip(times, times[1:])]
print('shortest time between two reload starts: %s' % ('%.2f s' % min(gaps) if gaps else '-'))
PY
echo "analytics stream connections: $(( $(grep -c '"event": "connect"' "$wire") - connects_before )) (analytics server)," \
    "$(count_lines '), addr(') (client's log)"
walks=$(mariadb --no-defaults --socket="$state/run/mysqld.sock" -uroot -N -B zem_demo -e \
    "SELECT COUNT(*) FROM TBL_QelMeta_$(date +%Y%m%d) WHERE DateTimeDetected BETWEEN '$started' AND '$ended'" 2>/dev/null)
echo "walks the analytics server began: ${walks:-?}"
echo "live events that took a cell of the event monitor: $(count_lines "New device added" "$out/events.txt")," \
    "at $(tr '\n' ' ' <"$out/events.txt")"
