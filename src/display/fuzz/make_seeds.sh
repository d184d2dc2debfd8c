#!/usr/bin/env bash
# Makes the decoder fuzzer's seed streams: ten small frames of each codec, a key frame every fourth.
set -euo pipefail
out="$1"
mkdir -p "$out"
src=(-nostdin -v error -y -f lavfi -i testsrc2=size=176x144:rate=25 -frames:v 10)
ffmpeg "${src[@]}" -c:v libx264 -g 4 -bf 0 -pix_fmt yuv420p -f h264 "$out/h264"
ffmpeg "${src[@]}" -c:v libx265 -pix_fmt yuv420p -x265-params keyint=4:bframes=0:log-level=error -f hevc "$out/hevc"
ffmpeg "${src[@]}" -c:v mpeg4 -g 4 -bf 0 -f m4v "$out/m4v"
ffmpeg "${src[@]}" -c:v mjpeg -pix_fmt yuvj420p -f mjpeg "$out/mjpeg420"
ffmpeg "${src[@]}" -c:v mjpeg -pix_fmt yuvj422p -f mjpeg "$out/mjpeg422"
