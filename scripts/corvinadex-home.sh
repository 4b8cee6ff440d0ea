#!/usr/bin/env bash
# Prepares a writable per-user application folder for the client and prints its path.
# The client keeps AppConfig.ini, its logs and the downloaded language files in its
# application folder; an installed program's own folder is not writable by a normal user,
# so the folder is CORVINADEX_HOME (else ${XDG_DATA_HOME:-~/.local/share}/corvinadex), and the
# read-only pictures are linked into it.
#   corvinadex-home.sh IMAGES_DIR
set -euo pipefail
images="$1"
home="${CORVINADEX_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}/corvinadex}"
mkdir -p "$home"
# A link to a build folder that is gone is pointed at this one.
if [ -d "$images" ] && [ -L "$home/images" ] && [ ! -e "$home/images" ]; then
  rm -f "$home/images"
fi
if [ -d "$images" ] && [ ! -e "$home/images" ]; then
  ln -s "$images" "$home/images"
fi
printf '%s\n' "$home"
