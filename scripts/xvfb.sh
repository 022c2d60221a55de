# The one way the tests and the benchmarks start a private X server. Source it, then:
#   vg_xvfb_start DIR SIZE[xDEPTH] [extra Xvfb arguments...]
# starts Xvfb on a display number nobody uses (it picks one itself and tells it through a pipe,
# so parallel runs never race for a number), waits at most 15 s for it, and exports DISPLAY.
# VG_XVFB_PID is the server's process id, for the caller to stop; its log is DIR/xvfb.log.
# Returns 1 with the log on standard error when it did not start.

vg_xvfb_start() {
  local dir=$1 size=$2
  shift 2
  case $size in *x*x*) ;; *) size="${size}x24" ;; esac  # a depth of its own, or 24 bits
  : >"$dir/displayfd"
  Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 "$size" "$@" 3>"$dir/displayfd" \
    >"$dir/xvfb.log" 2>&1 &
  VG_XVFB_PID=$!
  local i
  for i in $(seq 1 150); do
    [ -s "$dir/displayfd" ] && break
    sleep 0.1
  done
  if [ ! -s "$dir/displayfd" ]; then
    echo "Xvfb did not start: $(cat "$dir/xvfb.log")" >&2
    return 1
  fi
  export DISPLAY=":$(head -n1 "$dir/displayfd")"
}
