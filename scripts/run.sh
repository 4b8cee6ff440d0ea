#!/usr/bin/env bash
# Installs what is missing, builds, starts the gateway (its own database server in the data
# folder, shipped data, 127.0.0.1 only), points the client at it, runs the client, and stops
# the gateway when the client ends.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
if [ -z "${DISPLAY:-}" ]; then
  echo "run: no display (DISPLAY is not set); Corvinadex is a desktop program and needs one." >&2
  exit 1
fi

"$top/scripts/install-deps.sh"
# The programs and their files only; the test command builds the rest.
"$top/scripts/build.sh" corvinadex corvinadex-server corvinadex-config cvx_resources
bin="${BUILD_DIR:-$top/build}/bin"

# A folder of its own: this command rewrites AppConfig.ini for the local gateway, which must
# not repoint an installed client (its launcher uses ${XDG_DATA_HOME:-~/.local/share}/corvinadex).
export CORVINADEX_HOME="${CORVINADEX_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}/corvinadex-run}"
home="$("$top/scripts/corvinadex-home.sh" "$bin/images")"
state="$home/gateway"
mkdir -p "$state"

out="$(mktemp)"
"$bin/corvinadex-server" --bind 127.0.0.1 --port 0 --data-dir "$state/db" --files "$bin/data" \
  >"$out" 2>"$state/gateway.log" &
gateway=$!
cleanup() {
  kill -TERM "$gateway" 2>/dev/null || true
  wait "$gateway" 2>/dev/null || true
  rm -f "$out"
}
trap cleanup EXIT INT TERM

port=""
for _ in $(seq 1 300); do
  port="$(sed -n 's/^listening on [0-9.]*:\([0-9]*\)$/\1/p' "$out" | head -n1)"
  [ -n "$port" ] && break
  if ! kill -0 "$gateway" 2>/dev/null; then
    echo "run: the gateway did not start; see $state/gateway.log" >&2
    tail -n 20 "$state/gateway.log" >&2 || true
    exit 1
  fi
  sleep 0.1
done
if [ -z "$port" ]; then
  echo "run: the gateway did not report its port in time; see $state/gateway.log" >&2
  exit 1
fi
echo "run: gateway on 127.0.0.1:$port (log: $state/gateway.log)"

"$bin/corvinadex-config" --app-dir "$home" --server "http://127.0.0.1:$port" --tls false --wait 100 >/dev/null

# A registration ends the client; it then starts once more, in login mode.
account_known() { grep -q '^ *CLSID *=' "$home/AppConfig.ini" 2>/dev/null; }
known_before=0
account_known && known_before=1
set +e
CORVINADEX_HOME="$home" "$bin/corvinadex"
rc=$?
if [ "$rc" -eq 0 ] && [ "$known_before" -eq 0 ] && account_known; then
  CORVINADEX_HOME="$home" "$bin/corvinadex"
  rc=$?
fi
set -e
exit "$rc"
