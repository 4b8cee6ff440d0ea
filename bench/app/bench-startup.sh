#!/usr/bin/env bash
# Start-up time and resident memory of the real client beside a bare FLTK window.
# Needs a display (bench/run-all.sh runs it under a private Xvfb). Starts a gateway with the
# shipped data in a temporary folder, points an application folder at it, stores an account
# with a known password and 40 contacts, puts the language files where Language Update
# would, then for each run starts corvinadex, logs in through the real dialog (xdotool) and
# waits for the main window and its first page query. Time spent typing the password is
# left out: start-up = exec -> login dialog mapped, plus Login press -> first page answered.
# RSS is VmRSS one second after the first page, and of the bare window once mapped; a
# third figure is the bare window after one libcurl POST, the floor of any libcurl client.
# Lines starting with "FIGURE|" carry the figures for bench/run-all.sh.
#   bench-startup.sh BIN_DIR [runs]
set -euo pipefail
bin="$(cd "$1" && pwd)"
runs="${2:-3}"
[ -n "${DISPLAY:-}" ] || { echo "bench-startup: no DISPLAY" >&2; exit 1; }
for tool in xdotool; do
  command -v "$tool" >/dev/null || { echo "bench-startup: $tool is missing" >&2; exit 1; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/cvx-bench-startup-XXXXXX")"
gateway=""
client=""
# Every step may fail without ending the clean-up early (errexit still holds in here).
cleanup() {
  if [ -n "$client" ]; then
    kill "$client" 2>/dev/null || true
    wait "$client" 2>/dev/null || true
  fi
  if [ -n "$gateway" ]; then
    kill -TERM "$gateway" 2>/dev/null || true
    wait "$gateway" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM INT

now_ns() { date +%s%N; }
ms() { echo "scale=1; ($2 - $1) / 1000000" | bc; }
rss_kb() { awk -v k="${2:-VmRSS}:" '$1 == k {print $2}' "/proc/$1/status"; }
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

# Its access log (kind=QUERY lines, level info) tells when a page query was answered.
"$bin/corvinadex-server" --bind 127.0.0.1 --port 0 --data-dir "$work/db" --files "$bin/data" --buffer-pool 16M --log-level info \
  >"$work/gateway.out" 2>"$work/gateway.log" &
gateway=$!
port=""
for _ in $(seq 1 600); do
  port="$(sed -n 's/^listening on [0-9.]*:\([0-9]*\)$/\1/p' "$work/gateway.out" | head -n1)"
  [ -n "$port" ] && break
  kill -0 "$gateway" 2>/dev/null || { echo "bench-startup: the gateway ended" >&2; tail "$work/gateway.log" >&2; exit 1; }
  sleep 0.1
done
[ -n "$port" ] || { echo "bench-startup: the gateway gave no port" >&2; exit 1; }

home="$work/home"
mkdir -p "$home"
ln -s "$bin/images" "$home/images"
"$bin/corvinadex-config" --app-dir "$home" --server "http://127.0.0.1:$port" --tls false --wait 100 >/dev/null
# The catalogue and language files, laid out as Language Update stores them.
cp -r "$bin/data/quorvendal_addressbook" "$home/"
password="bench-Pass-1"
printf '%s\n' "$password" | "$bin/bench_account" --home "$home" --user benchuser --contacts 40 >/dev/null

queries() { grep -c 'kind=QUERY' "$work/gateway.log" || true; }

client_ms=()
client_mapped_ms=()
client_rss=()
client_anon=()
client_file=()
for run in $(seq 1 "$runs"); do
  t0=$(now_ns)
  CORVINADEX_HOME="$home" "$bin/corvinadex" >"$work/client.out" 2>&1 &
  client=$!
  read -r t1 login < <("$bin/bench_window_wait" "Corvinadex(Ver:" 30 "[DB Server:") ||
    { echo "bench-startup: no login dialog" >&2; exit 1; }
  sleep 0.3
  xdotool mousemove --window "$login" 200 218 click 1
  xdotool type --delay 10 "$password"
  before=$(queries)
  t2=$(now_ns)
  xdotool mousemove --window "$login" 317 407 click 1
  read -r t3 _ < <("$bin/bench_window_wait" "[DB Server:" 30) ||
    { echo "bench-startup: no main window after login" >&2; exit 1; }
  for _ in $(seq 1 5000); do
    [ "$(queries)" -gt "$before" ] && break
    sleep 0.002
  done
  t4=$(now_ns)
  [ "$(queries)" -gt "$before" ] || { echo "bench-startup: the main window sent no page query" >&2; exit 1; }
  # The page arrives after the window is mapped; whichever comes last is "first page shown".
  [ "$t3" -gt "$t4" ] && t4=$t3
  sleep 1
  client_rss+=("$(rss_kb "$client")")
  client_anon+=("$(rss_kb "$client" RssAnon)")
  client_file+=("$(rss_kb "$client" RssFile)")
  # Where the resident pages come from (largest mappings by file), for the last run.
  awk '/^[0-9a-f]+-[0-9a-f]+ / {name = (NF >= 6) ? $6 : "[anonymous]"} /^Rss:/ {rss[name] += $2}
       END {for (n in rss) printf "%8d kB  %s\n", rss[n], n}' "/proc/$client/smaps" | sort -rn | head -n 8 \
    >"$work/client-maps.txt"
  client_ms+=("$(echo "$(ms "$t0" "$t1") + $(ms "$t2" "$t4")" | bc)")
  client_mapped_ms+=("$(echo "$(ms "$t0" "$t1") + $(ms "$t2" "$t3")" | bc)")
  kill "$client"; wait "$client" 2>/dev/null || true
  client=""
done

bare_ms=()
bare_rss=()
bare_anon=()
bare_file=()
for run in $(seq 1 "$runs"); do
  t0=$(now_ns)
  "$bin/bench_bare_window" "bare FLTK window" &
  client=$!
  read -r t1 _ < <("$bin/bench_window_wait" "bare FLTK window" 30) || { echo "bench-startup: no bare window" >&2; exit 1; }
  sleep 1
  bare_rss+=("$(rss_kb "$client")")
  bare_anon+=("$(rss_kb "$client" RssAnon)")
  bare_file+=("$(rss_kb "$client" RssFile)")
  bare_ms+=("$(ms "$t0" "$t1")")
  kill "$client"; wait "$client" 2>/dev/null || true
  client=""
done

curl_rss=()
for run in $(seq 1 "$runs"); do
  "$bin/bench_curl_window" "curl FLTK window" "http://127.0.0.1:$port/api/example/jsondata" &
  client=$!
  read -r _ _ < <("$bin/bench_window_wait" "curl FLTK window" 30) || { echo "bench-startup: no curl window" >&2; exit 1; }
  sleep 1
  curl_rss+=("$(rss_kb "$client")")
  kill "$client"; wait "$client" 2>/dev/null || true
  client=""
done

c_ms=$(printf '%s\n' "${client_ms[@]}" | median)
c_map=$(printf '%s\n' "${client_mapped_ms[@]}" | median)
c_rss=$(printf '%s\n' "${client_rss[@]}" | median)
b_ms=$(printf '%s\n' "${bare_ms[@]}" | median)
b_rss=$(printf '%s\n' "${bare_rss[@]}" | median)
c_anon=$(printf '%s\n' "${client_anon[@]}" | median)
c_file=$(printf '%s\n' "${client_file[@]}" | median)
b_anon=$(printf '%s\n' "${bare_anon[@]}" | median)
b_file=$(printf '%s\n' "${bare_file[@]}" | median)
u_rss=$(printf '%s\n' "${curl_rss[@]}" | median)
ratio=$(echo "scale=2; $c_rss / $b_rss" | bc)
u_ratio=$(echo "scale=2; $c_rss / $u_rss" | bc)
echo "client start-up, median of $runs runs (typing excluded):"
echo "  corvinadex: main window mapped ${c_map} ms, first page ${c_ms} ms, VmRSS ${c_rss} kB (anonymous ${c_anon}, files ${c_file})"
echo "  largest resident mappings of corvinadex:"
sed 's/^/    /' "$work/client-maps.txt"
echo "  bare FLTK window: mapped ${b_ms} ms, VmRSS ${b_rss} kB (anonymous ${b_anon}, files ${b_file})"
echo "  bare FLTK window after one libcurl POST: VmRSS ${u_rss} kB"
echo "  memory corvinadex/bare: ${ratio}x (target: within 2x); corvinadex/bare+libcurl: ${u_ratio}x"
echo "FIGURE|startup to first page (corvinadex)|${c_ms}|ms|"
echo "FIGURE|startup to window mapped (bare FLTK)|${b_ms}|ms|"
echo "FIGURE|VmRSS corvinadex|${c_rss}|kB|"
echo "FIGURE|VmRSS bare FLTK window|${b_rss}|kB|"
echo "FIGURE|RssAnon corvinadex / bare|${c_anon} / ${b_anon}|kB|"
echo "FIGURE|RssFile corvinadex / bare|${c_file} / ${b_file}|kB|"
echo "FIGURE|VmRSS bare FLTK window after one libcurl POST|${u_rss}|kB|"
echo "FIGURE|memory corvinadex/bare|${ratio}|ratio|<= 2"
echo "FIGURE|memory corvinadex/(bare + libcurl)|${u_ratio}|ratio|"
