#!/usr/bin/env bash
# Builds the benchmark programs and runs every one of them in a single run, printing each
# program's own output as it goes and one summary table of all figures at the end.
# Build folder: $BUILD_DIR, or build-bench beside this script's parent (configured as a
# Release build without tests when it does not exist yet).
#   bash bench/run-all.sh
set -uo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$top/build-bench}"
bin="$build/bin"
logs="$(mktemp -d "${TMPDIR:-/tmp}/cvx-bench-XXXXXX")"
trap 'rm -rf "$logs"' EXIT

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCORVINADEX_TESTS=OFF >"$logs/configure.log" 2>&1 ||
    { cat "$logs/configure.log" >&2; echo "run-all: configure failed" >&2; exit 1; }
fi

all_targets=(bench_records bench_vcard bench_querypage bench_gateway bench_schema bench_dav_tracking bench_startup)
known="$(cmake --build "$build" --target help 2>/dev/null)"
targets=()
for t in "${all_targets[@]}"; do
  if grep -q "^\.\.\. $t\$" <<<"$known"; then targets+=("$t"); else echo "run-all: no target $t in $build (its folder is missing or disabled)"; fi
done
if [ "${#targets[@]}" -gt 0 ]; then
  echo "run-all: building ${targets[*]}"
  cmake --build "$build" -j8 --target "${targets[@]}" >"$logs/build.log" 2>&1 ||
    { tail -n 40 "$logs/build.log" >&2; echo "run-all: build failed" >&2; exit 1; }
fi

# One row per figure: bench|figure|value|unit|target
summary="$logs/summary"
: >"$summary"
failed=()

run_bench() {
  local name="$1"; shift
  echo
  echo "=== $name ==="
  local start=$SECONDS
  "$@" 2>&1 | tee "$logs/$name.out"
  local rc=${PIPESTATUS[0]}
  echo "($name: exit code $rc, $((SECONDS - start)) s)"
  if [ "$rc" -ne 0 ]; then
    failed+=("$name")
    echo "$name|FAILED (exit code $rc)|-||" >>"$summary"
  fi
  return 0
}

# Programs that print FIGURE|name|value|unit|target lines.
collect_figures() {
  sed -n "s/^FIGURE|/$1|/p" "$logs/$1.out" >>"$summary"
}

# bench_querypage prints, per case ("QueryPage, <case>: ..."), "<label>  N req/s   p50 X us
# p99 Y us" lines and a ratio line.
collect_querypage() {
  local out="$logs/bench_querypage.out"
  awk -v b=bench_querypage '
    /^QueryPage, [^:]*:/ { tag = $0; sub(/^QueryPage, /, "", tag); sub(/:.*/, "", tag); tag = " [" tag "]" }
    / req\/s +p50 / {
      label = $0; sub(/ +[0-9.]+ req\/s.*/, "", label); label = label tag
      for (i = 1; i <= NF; ++i) {
        if ($(i + 1) == "req/s") rate = $i
        if ($i == "p50") p50 = $(i + 1)
        if ($i == "p99") p99 = $(i + 1)
      }
      printf "%s|%s throughput|%s|req/s|\n", b, label, rate
      printf "%s|%s p50|%s|us|\n", b, label, p50
      printf "%s|%s p99|%s|us|\n", b, label, p99
    }
    /p50 ratio gateway\/direct:/ {
      v = $0; sub(/.*gateway\/direct: */, "", v); sub(/x.*/, "", v)
      printf "%s|p50 ratio gateway/direct%s|%s|ratio|<= 3\n", b, tag, v
    }' "$out" >>"$summary"
}

# bench_gateway prints a table "path clients p50 p99 max requests/s errors" and ratio lines.
collect_gateway() {
  awk -v b=bench_gateway '
    $1 ~ /^(gateway|direct)$/ && $2 ~ /^[0-9]+$/ && NF == 7 {
      printf "%s|%s, %s client(s): p50|%s|ms|\n", b, $1, $2, $3
      printf "%s|%s, %s client(s): throughput|%s|req/s|\n", b, $1, $2, $6
      if ($7 != "0") printf "%s|%s, %s client(s): errors|%s||\n", b, $1, $2, $7
    }
    /client\(s\): gateway p50 \/ direct p50 =/ {
      n = $1; v = $0; sub(/.*direct p50 = */, "", v); sub(/,.*/, "", v)
      printf "%s|p50 ratio gateway/direct, %s client(s)|%s|ratio|\n", b, n, v
    }' "$logs/bench_gateway.out" >>"$summary"
}

# Anything else: every output line holding a figure with a unit is kept as it stands.
collect_lines() {
  grep -E '[0-9]' "$logs/$1.out" | grep -E 'req/s|rows/s|/s\b|[0-9] ?(us|ms|s|MB|kB|x)\b|ratio|p50|p99' |
    sed -e 's/|/\//g' -e "s/^ */$1|/" -e 's/$/|||/' >>"$summary"
}

for t in "${targets[@]}"; do
  case "$t" in
    bench_records)
      run_bench bench_records "$bin/bench_records"
      collect_figures bench_records ;;
    bench_vcard)
      run_bench bench_vcard "$bin/bench_vcard"
      collect_figures bench_vcard ;;
    bench_querypage)
      run_bench bench_querypage "$bin/bench_querypage"
      if grep -q '^FIGURE|' "$logs/bench_querypage.out"; then collect_figures bench_querypage; else collect_querypage; fi ;;
    bench_gateway)
      run_bench bench_gateway "$bin/bench_gateway"
      if grep -q '^FIGURE|' "$logs/bench_gateway.out"; then collect_figures bench_gateway; else collect_gateway; fi ;;
    bench_schema)
      run_bench bench_schema "$bin/bench_schema"
      collect_figures bench_schema ;;
    bench_dav_tracking)
      run_bench bench_dav_tracking "$bin/bench_dav_tracking"
      collect_figures bench_dav_tracking
      # The CardDAV sync needs the gateway only; it runs beside the tracking figures.
      run_bench bench_carddav_sync /usr/bin/python3 "$top/bench/carddav/bench_sync.py" "$bin" "$top"
      collect_figures bench_carddav_sync ;;
    bench_startup)
      run_bench bench_startup "$top/tests/run-under-xvfb.sh" "$top/bench/app/bench-startup.sh" "$bin" 3
      collect_figures bench_startup ;;
  esac
done

echo
echo "=== summary ==="
awk -F'|' '
  BEGIN { printf "%-16s %-66s %12s %-7s %s\n", "bench", "figure", "value", "unit", "target"
          printf "%-16s %-66s %12s %-7s %s\n", "-----", "------", "-----", "----", "------" }
  { printf "%-16s %-66s %12s %-7s %s\n", $1, $2, $3, $4, $5 }' "$summary"
if [ "${#failed[@]}" -gt 0 ]; then
  echo "run-all: failed: ${failed[*]}" >&2
  exit 1
fi
