#!/usr/bin/env bash
# The live wall beside the device layer's decode-only figure on the same streams, in one run:
#   compare_receive.sh LIVE_WALL RTSP_RECEIVE [SECONDS] [CAMERAS]
# 1. live_wall --demo CAMERAS (default 16) on the raster adapter under Xvfb: GStreamer test cameras of the
#    looped 1080p25 stream, shown on a 1280x720 wall;
# 2. rtsp_receive --decode on the same stream file served the same way: receive and decode only.
# Prints both programs' closing lines, then CPU time per shown frame against CPU time per decoded frame:
#   dropped=<pictures live_wall dropped>
#   latency: <live_wall's frame stamp to drawn, median and 90th percentile>
#   cpu per frame: live_wall <s> rtsp_receive <s> ratio <live_wall / rtsp_receive> (goal <= 1.3)
set -euo pipefail
wall="$1"
receive="$2"
seconds="${3:-20}"
cameras="${4:-16}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

out=$(xvfb-run -a -s '-screen 0 1280x720x24' "$wall" --adapter raster --demo "$cameras" --seconds "$seconds" |
    grep -v '^second=')
echo "$out"
wall_cpu=$(sed -n 's/^total .* cpu_s=\([0-9.]*\) .*/\1/p' <<<"$out")
wall_shown=$(sed -n 's/^total shown=\([0-9]*\) .*/\1/p' <<<"$out")
dropped=$(sed -n 's/^total .* dropped=\([0-9]*\) .*/\1/p' <<<"$out")
latency=$(sed -n 's/^latency_ms median=\([0-9-]*\) p90=\([0-9-]*\) .*/median \1 ms p90 \2 ms/p' <<<"$out")

# The same stream file, served again for the receiver.
stream="${XDG_CACHE_HOME:-$HOME/.cache}/zem/demo-1080p25.h264"
port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
fifo=$(mktemp -u)
mkfifo "$fifo"
/usr/bin/python3 "$here/../../tools/rtsp/gst_rtsp_server.py" --demo "$cameras" "$port" "$stream" >"$fifo" &
server=$!
trap 'kill "$server" 2>/dev/null || true; rm -f "$fifo"' EXIT
read -r -t 30 ready <"$fifo"
[[ "$ready" == ready ]]
urls=()
for ((k = 1; k <= cameras; k++)); do
    urls+=("rtsp://127.0.0.1:$port/cam$k")
done
ref=$("$receive" --decode --seconds "$seconds" "${urls[@]}" | tail -1 || true)
echo "$ref"
ref_cpu=$(sed -n 's/^total .* cpu_s=\([0-9.]*\)$/\1/p' <<<"$ref")
ref_decoded=$(sed -n 's/^total frames=[0-9]* decoded=\([0-9]*\) .*/\1/p' <<<"$ref")
echo "latency: ${latency:-not measured} (frame stamp to drawn into its tile; goal median <= 100 ms)"
awk -v a="$wall_cpu" -v fa="$wall_shown" -v b="$ref_cpu" -v fb="$ref_decoded" -v d="$dropped" \
    'BEGIN { printf "dropped=%d\ncpu per frame: live_wall %.5f rtsp_receive %.5f ratio %.3f (goal <= 1.3)\n",
             d, a / fa, b / fb, (a / fa) / (b / fb) }'
