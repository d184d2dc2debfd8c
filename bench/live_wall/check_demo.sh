#!/usr/bin/env bash
# Runs `live_wall --demo 4` under Xvfb and checks what it showed:
#   check_demo.sh LIVE_WALL SECONDS [--strict]
# - every tile showed pictures and none was dropped (the program's closing lines);
# - a screenshot of the X screen, taken while it runs, shows the test picture in every cell: the middle of
#   each cell against the source frames scaled to the cell, best SSIM above 0.9;
# - the rates: pictures shown per tile and render passes per second, averaged from the third second on.
#   With --strict, at least 24 pictures per tile and 28 passes a second are required (the source runs at
#   25 and the render thread aims at 30; a loaded machine gives less, so the test run only prints them).
# Skipped (77) without Xvfb, ImageMagick, ffmpeg or GStreamer's RTSP server, unless under CI.
set -uo pipefail
bench="$1"
seconds="${2:-20}"
strict="${3:-}"

skip() {
    echo "$1"
    if [[ -n "${CI:-}" && "${CI}" != "0" && "${CI}" != "false" ]]; then exit 1; fi
    exit 77
}
for tool in xvfb-run import convert ffmpeg; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
done
/usr/bin/python3 -c 'import gi; gi.require_version("GstRtspServer", "1.0")' 2>/dev/null ||
    skip "GStreamer's RTSP server for python3 is not installed"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The screenshot is taken once the wall has shown pictures for a few seconds.
xvfb-run -a -s '-screen 0 1280x720x24' bash -c '
    "$1" --demo 4 --seconds "$2" >"$3/out.txt" 2>"$3/err.txt" &
    pid=$!
    shot=$(( $2 * 3 / 4 ))
    while kill -0 "$pid" 2>/dev/null && ! grep -q "^second=$shot " "$3/out.txt"; do sleep 0.2; done
    import -window root "$3/shot.png"
    wait "$pid"
    echo $? >"$3/status"' check "$bench" "$seconds" "$work"
cat "$work/out.txt"
status=$(cat "$work/status" 2>/dev/null || echo 1)
failed=0
if [[ "$status" != 0 ]]; then
    echo "live_wall exited $status" >&2
    cat "$work/err.txt" >&2
    failed=1
fi
tiles=$(grep -c '^tile=' "$work/out.txt")
expected='codec=H264 width=1920 height=1080 shown=[1-9][0-9]* dropped=0$'
if [[ "$tiles" != 4 ]] || grep '^tile=' "$work/out.txt" | grep -qv "$expected"; then
    echo "every tile must show 1920x1080 H.264 pictures and drop none" >&2
    failed=1
fi

# The rates, from the third second on.
rates=$(awk '/^second=/ {
        split($1, s, "="); if (s[2] < 3) next
        n++; for (i = 2; i <= 5; i++) { split($i, t, "="); tile[i] += t[2] }
        split($6, r, "="); render += r[2] }
    END { if (n == 0) { print "0 0"; exit }
        low = tile[2]; for (i = 3; i <= 5; i++) if (tile[i] < low) low = tile[i]
        printf "%.1f %.1f", low / n, render / n }' "$work/out.txt")
read -r lowest render <<<"$rates"
echo "lowest tile rate ${lowest}/s, render ${render} passes/s"
if [[ "$strict" == --strict ]] && awk -v t="$lowest" -v r="$render" 'BEGIN { exit !(t < 24 || r < 28) }'; then
    echo "the rates are below 24 pictures and 28 passes a second" >&2
    failed=1
fi

# Every cell of the screenshot against the source frames.
stream="${XDG_CACHE_HOME:-$HOME/.cache}/zem/demo-1080p25.h264"
if [[ ! -f "$work/shot.png" || ! -f "$stream" ]]; then
    echo "no screenshot or no source stream" >&2
    exit 1
fi
for cell in 0 1 2 3; do
    x=$(( (cell % 2) * 640 + 160 ))
    y=$(( (cell / 2) * 360 + 90 ))
    convert "$work/shot.png" -crop "320x180+$x+$y" +repage "$work/cell$cell.png"
    reference="[1:v]scale=640:360:flags=bicubic,crop=320:180:160:90,format=yuv420p[ref]"
    compare="[0:v]format=yuv420p[img];[img][ref]ssim=stats_file=$work/ssim$cell.txt"
    ffmpeg -nostdin -v error -i "$work/cell$cell.png" -i "$stream" -lavfi "$reference;$compare" -f null - ||
        { echo "ffmpeg could not compare cell $cell" >&2; failed=1; continue; }
    best=$(sed -n 's/.* All:\([0-9.]*\).*/\1/p' "$work/ssim$cell.txt" | sort -g | tail -1)
    echo "cell $cell: best SSIM ${best:-none}"
    if ! awk -v s="${best:-0}" 'BEGIN { exit !(s > 0.9) }'; then
        failed=1
    fi
done
exit $failed
