#!/usr/bin/env bash
# rtsp_receive --decode beside the ffmpeg CLI on the same streams, one after the other in one run:
#   compare_ffmpeg.sh RTSP_RECEIVE SECONDS URL...
# ffmpeg decodes each stream in a process of its own, single-threaded as rtsp_receive's decoders:
#   ffmpeg -threads 1 -rtsp_transport tcp -i URL -t SECONDS -f null -
# Prints the CPU time (user + system) and frames of both, and the ratios of CPU time and of CPU time
# per frame (rtsp_receive / ffmpeg).
set -euo pipefail
bench="$1"
seconds="$2"
shift 2

out=$("$bench" --decode --seconds "$seconds" "$@")
echo "$out"
ours_cpu=$(sed -n 's/^total .* cpu_s=\([0-9.]*\)$/\1/p' <<<"$out")
ours_frames=$(sed -n 's/^total frames=\([0-9]*\) .*/\1/p' <<<"$out")

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
TIMEFORMAT='%U %S'
times=$( { time (
    i=0
    for url in "$@"; do
        ffmpeg -nostdin -v error -stats -threads 1 -rtsp_transport tcp -i "$url" -t "$seconds" -f null - \
            2>"$logs/$i.log" &
        i=$((i + 1))
    done
    wait
) ; } 2>&1 )
ffmpeg_cpu=$(awk '{ printf "%.3f", $1 + $2 }' <<<"$times")
ffmpeg_frames=0
for log in "$logs"/*.log; do
    n=$(tr '\r' '\n' <"$log" | sed -n 's/^frame= *\([0-9]*\).*/\1/p' | tail -1)
    ffmpeg_frames=$((ffmpeg_frames + ${n:-0}))
done
echo "ffmpeg frames=$ffmpeg_frames cpu_s=$ffmpeg_cpu"
awk -v a="$ours_cpu" -v b="$ffmpeg_cpu" -v fa="$ours_frames" -v fb="$ffmpeg_frames" \
    'BEGIN { printf "ratio cpu=%.3f cpu_per_frame=%.3f\n", a / b, (a / fa) / (b / fb) }'
