#!/usr/bin/env bash
# The two packages on one machine. Both are made from this build tree with cpack and
# unpacked into a scratch root as dpkg lays them out (their maintainer scripts, which need
# root and a service manager, are not run). Then, with no step of the user's:
# - the client's first start (through the installed launcher) writes settings that point
#   at the address the installed gateway configuration listens on;
# - the installed gateway, with the installed configuration, serves the installed language
#   catalogue at the client's data URL;
# - the installed launcher starts the client again, to log in, after a registration
#   ended it (a stand-in program plays the client: the launcher is what is tested here).
# Usage: test-packages.sh BUILD_DIR
set -euo pipefail
build="$1"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/cvx-packages-XXXXXX")"
gateway=""
cleanup() {
  if [ -n "$gateway" ]; then
    kill -TERM "$gateway" 2>/dev/null || true
    wait "$gateway" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
setting() {  # value of "key = value" in a file
  sed -n "s/^[[:space:]]*$2[[:space:]]*=[[:space:]]*\([^[:space:]]*\)[[:space:]]*$/\1/p" "$1" | tail -n 1
}

(cd "$scratch" && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1) ||
  { cat "$scratch/cpack.log" >&2; fail "cpack could not make the packages"; }
root="$scratch/root"
mkdir -p "$root"
for name in corvinadex corvinadex-server; do
  deb="$(ls "$scratch"/out/"${name}"_*.deb 2>/dev/null | head -n 1)"
  [ -n "$deb" ] || fail "no package $name was made"
  dpkg-deb -x "$deb" "$root"
done

# The addresses agree: the gateway's installed configuration and the client's first start.
conf="$root/usr/share/corvinadex-server/server.conf.sample"
bind="$(setting "$conf" bind)"
port="$(setting "$conf" port)"
post_path="$(setting "$conf" post-path)"
data_path="$(setting "$conf" data-path)"
[ -n "$bind" ] && [ -n "$port" ] || fail "the gateway configuration names no address"
export HOME="$scratch/home"
mkdir -p "$HOME"
unset CORVINADEX_HOME XDG_DATA_HOME CORVINADEX_CONFIG_KEY
"$root/usr/bin/corvinadex-config" --show >"$scratch/show.txt" 2>&1 || { cat "$scratch/show.txt" >&2; fail "corvinadex-config"; }
for line in "post URL:    http://$bind:$port//" "data URL:    http://$bind:$port//"; do
  grep -qF "$line" "$scratch/show.txt" ||
    { cat "$scratch/show.txt" >&2; fail "the client's first start does not point at http://$bind:$port"; }
done
grep -q "^HttpSSL: *false" "$scratch/show.txt" || { cat "$scratch/show.txt" >&2; fail "the first start asks for TLS"; }
[ "$post_path" = "/api/example/jsondata" ] && [ "$data_path" = "/Vellicord" ] ||
  fail "the gateway's paths ($post_path, $data_path) are not the client's"

# The installed gateway with the installed configuration serves the installed catalogue
# where the client asks for it (on a free port: this machine may use 8080 for something).
files="$(setting "$conf" files)"
"$root/usr/bin/corvinadex-server" --config "$conf" --port 0 --data-dir "$scratch/db" --files "$root$files" \
  >"$scratch/gateway.out" 2>"$scratch/gateway.log" &
gateway=$!
listening=""
for _ in $(seq 1 600); do
  listening="$(sed -n "s/^listening on $bind:\([0-9]*\)$/\1/p" "$scratch/gateway.out" | head -n 1)"
  [ -n "$listening" ] && break
  kill -0 "$gateway" 2>/dev/null || { cat "$scratch/gateway.log" >&2; fail "the installed gateway did not start"; }
  sleep 0.1
done
[ -n "$listening" ] || fail "the installed gateway did not report its port"
catalogue="$(curl -sS -o /dev/null -w '%{http_code}' \
  "http://$bind:$listening//Vellicord//quorvendal_addressbook//UserAppLanguage.json")"
[ "$catalogue" = "200" ] || fail "the installed gateway answered $catalogue for the language catalogue"

# A registration ends the client; the launcher starts it once more.
runs="$scratch/runs"
cat >"$root/usr/libexec/corvinadex/corvinadex" <<'STUB'
#!/bin/sh
# Stands in for the client: the first run registers (the account lands in AppConfig.ini).
echo run >>"$CVX_RUNS"
if ! grep -q '^CLSID' "$CORVINADEX_HOME/AppConfig.ini"; then
  printf '[USER]\nCLSID = 8f2c0c9e-0000-4000-8000-000000000001\n' >>"$CORVINADEX_HOME/AppConfig.ini"
fi
exit 0
STUB
chmod +x "$root/usr/libexec/corvinadex/corvinadex"
CVX_RUNS="$runs" "$root/usr/bin/corvinadex" || fail "the launcher ended with $?"
[ "$(wc -l <"$runs")" -eq 2 ] || fail "the client ran $(wc -l <"$runs") times after a registration, not twice"
CVX_RUNS="$runs" "$root/usr/bin/corvinadex"
[ "$(wc -l <"$runs")" -eq 3 ] || fail "a known account started the client more than once"
echo "packages: first start at http://$bind:$port, catalogue served, restart after registration"
