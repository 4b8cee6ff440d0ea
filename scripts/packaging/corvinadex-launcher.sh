#!/bin/sh
# Installed as <prefix>/bin/corvinadex. The client keeps its settings, logs and language
# files in its application folder; an installed program's folder is read-only for normal
# users, so this prepares ${XDG_DATA_HOME:-~/.local/share}/corvinadex (or $CORVINADEX_HOME)
# with the pictures linked from the installation, and starts the client there.
set -e
prefix="$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)"
images="$prefix/share/corvinadex/images"
home="${CORVINADEX_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}/corvinadex}"
mkdir -p "$home"
if [ ! -e "$home/images" ]; then
  ln -s "$images" "$home/images"
fi
CORVINADEX_HOME="$home"
export CORVINADEX_HOME
exec "$prefix/libexec/corvinadex/corvinadex" "$@"
