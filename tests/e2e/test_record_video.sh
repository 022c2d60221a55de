#!/bin/bash
# The recorder for people: with no options at all it records 8 frames of 1280x720 into ./tour;
# with --video it writes a video whose length and frame count (ffprobe) are the frames times
# their hold, whose WebM pictures are close to the PNG frames (PSNR above 40 dB) and whose MP4
# brightness is (4:2:0 halves the colour, as every player expects).
source "$(dirname "$0")/lib.sh"
RECORD="$VG_BUILD_DIR/tools/vortiglade-record"
[ -x "$RECORD" ] || vg_fail "no recorder at $RECORD"
for tool in ffprobe ffmpeg compare identify; do
  command -v "$tool" >/dev/null || vg_fail "missing tool: $tool (packages: ffmpeg imagemagick)"
done

cd "$VG_TMP" || vg_fail "no folder of its own"
"$RECORD" >defaults.log 2>&1 || vg_fail "the recorder with no options failed: $(cat defaults.log)"
[ -f tour/frame-0008.png ] && [ ! -e tour/frame-0009.png ] || vg_fail "not 8 frames in ./tour: $(ls tour)"
[ "$(identify -format %wx%h tour/frame-0001.png)" = 1280x720 ] || vg_fail "the frames are not 1280x720"
[ "$(grep -c "^frame [0-9]/8 written" defaults.log)" = 8 ] || vg_fail "no progress line per frame: $(cat defaults.log)"
vg_note "no options: 8 frames of 1280x720 in ./tour"

# Each frame held 1 s at 12 video frames a second: 4 frames are 48 video frames, 4 s.
FRAMES=4
FPS=12
"$RECORD" --size 640x480 --time 1234 --frames $FRAMES --frame-seconds 1 --fps $FPS --out pngs \
  --video tour.webm >webm.log 2>&1 || vg_fail "the WebM recording failed: $(cat webm.log)"
"$RECORD" --size 640x480 --time 1234 --frames $FRAMES --frame-seconds 1 --fps $FPS --video tour.mp4 >mp4.log 2>&1 ||
  vg_fail "the MP4 recording failed: $(cat mp4.log)"
[ ! -e tour.mp4.png ] && [ "$(ls pngs | wc -l)" = $FRAMES ] || vg_fail "frames went where none were asked for"

probe() {
  ffprobe -v error -count_frames -select_streams v:0 \
    -show_entries stream=codec_name,width,height,nb_read_frames:format=duration -of default=nw=1 "$1"
}
for video in tour.webm tour.mp4; do
  info=$(probe "$video") || vg_fail "ffprobe cannot read $video"
  codec=$(sed -n 's/^codec_name=//p' <<<"$info")
  count=$(sed -n 's/^nb_read_frames=//p' <<<"$info")
  duration=$(sed -n 's/^duration=//p' <<<"$info")
  vg_note "$video: $codec, $count frames, $duration s"
  case $video in *.webm) [ "$codec" = vp9 ] ;; *.mp4) [ "$codec" = h264 ] ;; esac || vg_fail "$video is $codec"
  [ "$count" = $((FRAMES * FPS)) ] || vg_fail "$video has $count frames, not $((FRAMES * FPS))"
  awk -v d="$duration" -v want=$FRAMES 'BEGIN { exit !(d >= want - 0.01 && d <= want + 0.01) }' ||
    vg_fail "$video lasts $duration s, not $FRAMES"
done

# The middle of each frame's hold, decoded, against the frame itself.
for k in $(seq 1 $FRAMES); do
  n=$(((k - 1) * FPS + FPS / 2))
  ffmpeg -v error -y -i tour.webm -vf "select=eq(n\,$n)" -vsync 0 -frames:v 1 "webm-$k.png" ||
    vg_fail "cannot decode video frame $n"
  psnr=$(compare -metric PSNR "pngs/frame-000$k.png" "webm-$k.png" null: 2>&1)
  awk -v p="$psnr" 'BEGIN { exit !(p == "inf" || p > 40) }' || vg_fail "WebM frame $k: PSNR $psnr dB, not above 40"
  # MP4: the brightness against the frame's own, both in the video's 4:2:0.
  y=$(ffmpeg -v info -i tour.mp4 -i "pngs/frame-000$k.png" -lavfi \
    "[0:v]select=eq(n\,$n),setpts=0,format=yuv420p[a];[1:v]scale=out_range=tv:out_color_matrix=bt601,format=yuv420p,setpts=0[b];[a][b]psnr" \
    -f null - 2>&1 | sed -n 's/.*PSNR y:\([0-9.inf]*\).*/\1/p')
  [ -n "$y" ] || vg_fail "no PSNR for MP4 frame $k"
  awk -v p="$y" 'BEGIN { exit !(p == "inf" || p > 40) }' || vg_fail "MP4 frame $k: brightness PSNR $y dB, not above 40"
  vg_note "frame $k: WebM $psnr dB, MP4 brightness $y dB"
done

# Names and sizes it cannot take are said at once.
"$RECORD" --video tour.gif >gif.log 2>&1 && vg_fail "a .gif video was taken"
grep -q "webm" gif.log || vg_fail "the refusal does not say what is taken: $(cat gif.log)"
"$RECORD" --size 641x480 --frames 1 --video odd.mp4 >odd.log 2>&1 && vg_fail "an odd MP4 size was taken"
[ ! -e odd.mp4 ] || vg_fail "a refused video left a file"
echo "PASS"
