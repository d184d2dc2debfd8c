#!/usr/bin/env bash
# The demo's command server under sieges of slow requests (tools/hostile/siege.py), one after the other: for
# each, the client's resident memory before, at its most during the siege (sampled every 0.2 s) and 10 s after
# it, and the requests that another address (127.0.0.4, curl: a process of its own, which the siege's hundreds of
# threads do not slow down as they do siege.py's own probes) sent every 0.5 s meanwhile: how many, how many were
# answered 200 within 1 s, the slowest. The client's memory
# grows for its first minutes by itself: the sieges begin once it held still for 30 s (5 minutes at most). Run it
# on a built tree as the only demo of the machine:
#
#   flock /tmp/zem-demo.lock tools/demo/command_siege.sh BUILD OUT [SIEGE ...]
#
# SIEGE: KIND:ADDRESSES:SECONDS[:INTERVAL[:PROBE-DELAY]] (siege.py's kinds; eight connections an address);
# by default bulk:20:40:1 bulk:100:40:1 extensions:20:20:0.01 silent:40:20:0.5:0.05. The client's log and the
# figures are kept in OUT.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$(cd "$1" && pwd)"
out="$2"
shift 2
sieges=("$@")
[[ ${#sieges[@]} -gt 0 ]] || sieges=(bulk:20:40:1 bulk:100:40:1 extensions:20:20:0.01 silent:40:20:0.5:0.05)
mkdir -p "$out"
state="$(mktemp -d /tmp/zem-siege.XXXXXX)"
# shellcheck source=demo_run.sh
source "$here/demo_run.sh"
finish() { finish_demo site/Log/zem.log; }
trap finish EXIT
fail() { echo "command_siege: $*" >&2; exit 1; }

log="$state/site/Log/zem.log"
start_demo "$out/run.log"
wait_grep 120 "The monitors are shown" "$log" || fail "the client did not show its monitors (see $out/run.log)"
sleep 5
pid=$(cat "$state/run/zem.pid")
port=$(sed -n 's:.*<InteropServerPort>\([0-9]*\)</InteropServerPort>.*:\1:p' "$state/site/Setting/AppSettings.xml")
[[ -n $port ]] || fail "no interop port in the client's settings"
rss() { awk '/^VmRSS:/ { printf "%d", $2 / 1024 }' "/proc/$pid/status"; }
echo "client $pid, command server 127.0.0.1:$port"
last=$(rss)
for ((waited = 0; waited < 300; waited += 30)); do
    sleep 30
    now=$(rss)
    (( now - last <= 2 && last - now <= 2 )) && break
    last=$now
done
echo "resident ${now} MB after ${waited} s of warming up"

for siege in "${sieges[@]}"; do
    IFS=: read -r kind addresses seconds interval delay <<<"$siege"
    before=$(rss)
    python3 "$root/tools/hostile/siege.py" 127.0.0.1 "$port" --kind "$kind" --addresses "$addresses" --per 8 \
        --seconds "$seconds" --interval "${interval:-0.5}" --probe-delay "${delay:-0}" >"$out/siege-$kind-$addresses.txt" &
    sieger=$!
    probes="$out/curl-$kind-$addresses.txt"
    : >"$probes"
    (
        sleep 2
        while kill -0 "$sieger" 2>/dev/null; do
            curl -s -o /dev/null --interface 127.0.0.4 --max-time 10 -w '%{http_code} %{time_total}\n' \
                "http://127.0.0.1:$port/system/upgrade.cgi" >>"$probes"
            sleep 0.5
        done
    ) &
    prober=$!
    most=$before
    while kill -0 "$sieger" 2>/dev/null; do
        now=$(rss)
        (( now > most )) && most=$now
        sleep 0.2
    done
    wait "$sieger" "$prober"
    sleep 10
    echo "$kind, $addresses addresses x 8, ${seconds} s: resident ${before} MB before, ${most} MB at most," \
        "$(rss) MB 10 s after; requests from another address:" \
        "$(awk '{ n++; if ($1 == 200 && $2 <= 1.0) w++; if ($2 > m) m = $2 }
                END { printf "%d, %d answered within 1 s, slowest %.3f s", n, w, m }' "$probes");" \
        "siege: $(cat "$out/siege-$kind-$addresses.txt")"
    kill -0 "$pid" 2>/dev/null || fail "the client ended during the siege"
done
