#!/usr/bin/env bash
# The live wall beside the device layer's decode-only figure on the same streams, in one run:
#   compare_receive.sh LIVE_WALL RTSP_RECEIVE [SECONDS] [CAMERAS] [WARMUP] [ROUNDS]
# Each round runs, one after the other:
# 1. live_wall --demo CAMERAS (default 16) on the raster adapter under Xvfb: GStreamer test cameras of the
#    looped 1080p25 stream, shown on a 1280x720 wall;
# 2. rtsp_receive --decode on the same stream file served the same way: receive and decode only.
# Both run SECONDS (default 30). CPU time per shown frame is set against CPU time per decoded frame over the
# whole run (start-up included: streams connecting, the wall's buffers filling) and over the steady run after
# WARMUP seconds (default 10), the figure a wall that runs all day costs. The machine is shared, so ROUNDS
# rounds (default 3) alternate the two programs and the median round decides. Prints each round's closing
# lines and figures, then:
#   dropped=<pictures live_wall dropped, all rounds>
#   latency: <live_wall's frame stamp to drawn, median and 90th percentile, of the median round>
#   steady ratios: <each round's>
#   steady cpu per frame: live_wall <s> rtsp_receive <s> ratio <median round's live_wall / rtsp_receive> (goal <= 1.3)
set -euo pipefail
wall="$1"
receive="$2"
seconds="${3:-30}"
cameras="${4:-16}"
warmup="${5:-10}"
rounds="${6:-3}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

# The same stream file, served again for the receiver.
stream="${XDG_CACHE_HOME:-$HOME/.cache}/zem/demo-1080p25.h264"
server=""
fifo=$(mktemp -u)
trap '[[ -n "$server" ]] && kill "$server" 2>/dev/null; rm -f "$fifo"' EXIT

field() {  # field LINE-PREFIX NAME TEXT: the value of NAME= on the line starting with LINE-PREFIX
    sed -n "s/^$1 .*$2=\([0-9.-]*\).*/\1/p" <<<"$3" | head -1
}

results=()
dropped_all=0
for ((round = 1; round <= rounds; round++)); do
    out=$(xvfb-run -a -s '-screen 0 1280x720x24' "$wall" --adapter raster --demo "$cameras" --seconds "$seconds" \
        --warmup "$warmup" | grep -v '^second=')
    grep -E '^(latency_ms|total|steady)' <<<"$out"
    dropped_all=$((dropped_all + $(field total dropped "$out")))
    latency=$(sed -n 's/^latency_ms median=\([0-9-]*\) p90=\([0-9-]*\) .*/median \1 ms p90 \2 ms/p' <<<"$out")

    if [[ -z "$server" ]]; then
        port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
        mkfifo "$fifo"
        /usr/bin/python3 "$here/../../tools/rtsp/gst_rtsp_server.py" --demo "$cameras" "$port" "$stream" >"$fifo" &
        server=$!
        read -r -t 30 ready <"$fifo"
        [[ "$ready" == ready ]]
        urls=()
        for ((k = 1; k <= cameras; k++)); do
            urls+=("rtsp://127.0.0.1:$port/cam$k")
        done
    fi
    ref=$("$receive" --decode --seconds "$seconds" --warmup "$warmup" "${urls[@]}" | tail -2 || true)
    echo "$ref"
    line=$(awk -v a="$(field total cpu_s "$out")" -v fa="$(field total shown "$out")" \
        -v b="$(field total cpu_s "$ref")" -v fb="$(field total decoded "$ref")" \
        -v sa="$(field steady cpu_s "$out")" -v sfa="$(field steady frames "$out")" \
        -v sb="$(field steady cpu_s "$ref")" -v sfb="$(field steady frames "$ref")" \
        'BEGIN { printf "%.3f %.5f %.5f %.3f", (sa / sfa) / (sb / sfb), sa / sfa, sb / sfb, (a / fa) / (b / fb) }')
    read -r ratio wall_frame ref_frame whole <<<"$line"
    echo "round $round: whole run ratio $whole; steady cpu per frame: live_wall $wall_frame rtsp_receive $ref_frame ratio $ratio"
    results+=("$ratio $wall_frame $ref_frame $latency")
done

median=$(printf '%s\n' "${results[@]}" | sort -n | sed -n "$(((rounds + 1) / 2))p")
read -r ratio wall_frame ref_frame latency_text <<<"$median"
echo "dropped=$dropped_all"
echo "latency: ${latency_text:-not measured} (frame stamp to drawn into its tile; goal median <= 100 ms)"
echo "steady ratios: $(printf '%s\n' "${results[@]}" | cut -d' ' -f1 | tr '\n' ' ')"
echo "steady cpu per frame: live_wall $wall_frame rtsp_receive $ref_frame ratio $ratio (goal <= 1.3)"
