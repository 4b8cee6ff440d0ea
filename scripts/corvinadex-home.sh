#!/usr/bin/env bash
# Prepares a writable per-user application folder for the client and prints its path.
# The client keeps AppConfig.ini, its logs and the downloaded language files in its
# application folder; an installed program's own folder is not writable by a normal user,
# so the launcher points CORVINADEX_HOME at ${XDG_DATA_HOME:-~/.local/share}/corvinadex and
# links the read-only pictures from the installation into it.
#   corvinadex-home.sh IMAGES_DIR
set -euo pipefail
images="$1"
home="${CORVINADEX_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}/corvinadex}"
mkdir -p "$home"
if [ -d "$images" ] && [ ! -e "$home/images" ]; then
  ln -s "$images" "$home/images"
fi
printf '%s\n' "$home"
