#!/usr/bin/env bash
# Runs rtsp_receive for 2 seconds on one stream of the test RTSP server and checks its exit code and
# output lines. Skipped (77) without the server, unless under CI.
set -uo pipefail
bench="$1"
if [[ -z "${ZEM_TEST_RTSP:-}" ]]; then
    echo "ZEM_TEST_RTSP is not set: start scripts/services.sh"
    if [[ -n "${CI:-}" && "${CI}" != "0" && "${CI}" != "false" ]]; then exit 1; fi
    exit 77
fi
out=$("$bench" --decode --seconds 2 "rtsp://$ZEM_TEST_RTSP/h264")
status=$?
echo "$out"
if [[ $status -ne 0 ]]; then
    echo "rtsp_receive exited $status" >&2
    exit 1
fi
number='(0|[1-9][0-9]*)'
stream="^stream=0 codec=H264 width=1280 height=720 frames=$number keyframes=$number bytes=$number"
stream+=" decoded=$number errors=0\$"
total="^total frames=$number decoded=$number cpu_s=[0-9]+\.[0-9]{3}\$"
if [[ $(wc -l <<<"$out") -ne 2 ]] || ! grep -Eq "$stream" <<<"$(sed -n 1p <<<"$out")" ||
    ! grep -Eq "$total" <<<"$(sed -n 2p <<<"$out")"; then
    echo "unexpected output" >&2
    exit 1
fi
