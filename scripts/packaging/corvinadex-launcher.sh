#!/bin/sh
# Installed as <prefix>/bin/corvinadex and <prefix>/bin/corvinadex-config. The client keeps
# its settings, logs and language files in its application folder; an installed program's
# folder is read-only for normal users, so this prepares ${XDG_DATA_HOME:-~/.local/share}/corvinadex
# (or $CORVINADEX_HOME) with the pictures linked from the installation, and starts the
# program named like this launcher (the client, or the tool that writes its settings) with
# CORVINADEX_HOME pointing there, so both use the same AppConfig.ini.
set -e
prefix="$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)"
images="$prefix/share/corvinadex/images"
case "$(basename "$0")" in
  corvinadex-config) program="$prefix/libexec/corvinadex/corvinadex-config" ;;
  *) program="$prefix/libexec/corvinadex/corvinadex" ;;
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
exec "$program" "$@"
