#!/usr/bin/env bash
# Runs one command under a private Xvfb server on a display that Xvfb picks itself
# (-displayfd), so parallel test runs never collide. The server is stopped afterwards.
# -noreset: without it the server resets whenever its last client leaves (a short-lived tool
# such as xdotool, a client that ends), and a client connecting during the reset is refused.
set -u
fifo_dir=$(mktemp -d)
trap 'rm -rf "$fifo_dir"' EXIT
Xvfb -displayfd 3 -screen 0 1920x1200x24 -noreset -nolisten tcp -auth /dev/null 3>"$fifo_dir/display" 2>"$fifo_dir/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 1 100); do
  [ -s "$fifo_dir/display" ] && break
  if ! kill -0 "$xvfb_pid" 2>/dev/null; then
    echo "run-under-xvfb: Xvfb did not start:" >&2; cat "$fifo_dir/xvfb.log" >&2; exit 1
  fi
  sleep 0.1
done
if [ ! -s "$fifo_dir/display" ]; then
  echo "run-under-xvfb: Xvfb gave no display" >&2; kill "$xvfb_pid" 2>/dev/null; exit 1
fi
export DISPLAY=":$(head -n1 "$fifo_dir/display")"
"$@"
rc=$?
kill "$xvfb_pid" 2>/dev/null
wait "$xvfb_pid" 2>/dev/null
exit $rc
