#!/bin/sh
# Installed as <prefix>/bin/corvinadex and <prefix>/bin/corvinadex-config. The client keeps
# its settings, logs and language files in its application folder; an installed program's
# folder is read-only for normal users, so this prepares ${XDG_DATA_HOME:-~/.local/share}/corvinadex
# (or $CORVINADEX_HOME) with the pictures linked from the installation, and starts the
# program named like this launcher (the client, or the tool that writes its settings) with
# CORVINADEX_HOME pointing there, so both use the same AppConfig.ini.
# A folder without AppConfig.ini gets the first-start settings first (the gateway of this
# machine, or what /etc/corvinadex/client.conf names). A registration ends the client; it
# is then started once more, to log in.
set -e
prefix="$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)"
images="$prefix/share/corvinadex/images"
config_tool="$prefix/libexec/corvinadex/corvinadex-config"
case "$(basename "$0")" in
  corvinadex-config) program="$config_tool"; is_client=0 ;;
  *) program="$prefix/libexec/corvinadex/corvinadex"; is_client=1 ;;
esac
if [ -z "${CORVINADEX_HOME:-}" ] && [ -z "${XDG_DATA_HOME:-}" ] && [ -z "${HOME:-}" ]; then
  echo "corvinadex: neither CORVINADEX_HOME nor HOME is set; no folder for the settings" >&2
  exit 1
fi
home="${CORVINADEX_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}/corvinadex}"
mkdir -p "$home"
# A link left by an earlier installation elsewhere is pointed at this one.
if [ -L "$home/images" ] && [ ! -e "$home/images" ]; then
  rm -f "$home/images"
fi
if [ ! -e "$home/images" ]; then
  ln -s "$images" "$home/images"
fi
CORVINADEX_HOME="$home"
export CORVINADEX_HOME

# The value of "key = value" in a first-start file, empty when the key is not there.
setting() {
  sed -n "s/^[[:space:]]*$2[[:space:]]*=[[:space:]]*\([^[:space:]]*\)[[:space:]]*$/\1/p" "$1" | tail -n 1
}
if [ ! -e "$home/AppConfig.ini" ]; then
  first_start="$prefix/share/corvinadex/first-start.conf"
  [ -r /etc/corvinadex/client.conf ] && first_start=/etc/corvinadex/client.conf
  if [ -r "$first_start" ]; then
    server="$(setting "$first_start" server)"
    tls="$(setting "$first_start" tls)"
    if [ -n "$server" ]; then
      "$config_tool" --app-dir "$home" --server "$server" --tls "${tls:-false}" >/dev/null ||
        echo "corvinadex: the first-start settings of $first_start could not be written" >&2
    fi
  fi
fi

if [ "$is_client" -eq 0 ]; then
  exec "$program" "$@"
fi
account_known() { grep -q '^[[:space:]]*CLSID[[:space:]]*=' "$home/AppConfig.ini" 2>/dev/null; }
known_before=0
account_known && known_before=1
set +e
"$program" "$@"
rc=$?
if [ "$rc" -eq 0 ] && [ "$known_before" -eq 0 ] && account_known; then
  "$program" "$@"
  rc=$?
fi
exit "$rc"
