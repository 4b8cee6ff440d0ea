#!/usr/bin/env bash
# Installs the Debian 12 packages Corvinadex needs to build, run and test.
# Idempotent: packages already present are left alone and nothing is fetched.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config git
  libfltk1.3-dev fltk1.3-doc
  libcurl4-openssl-dev libssl-dev
  libboost-dev libboost-serialization-dev libboost-thread-dev libboost-date-time-dev
  libjpeg-dev libpng-dev libfontconfig-dev libxft-dev
  libmariadb-dev libmariadbd-dev mariadb-server
  libcpp-httplib-dev nlohmann-json3-dev libpugixml-dev
  libsodium-dev
  libgtest-dev libgmock-dev googletest
  xvfb xauth x11-utils xdotool xclip imagemagick jq python3 libgtk2.0-0
  fonts-dejavu-core fonts-noto-core fonts-noto-cjk
  xdg-utils python3-vobject
  vdirsyncer radicale
  curl ca-certificates
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# The packaged MariaDB service is never started by us; tests run their own.
if [ ! -e /usr/sbin/policy-rc.d ] && [ -n "${CI:-}" ]; then
  printf '#!/bin/sh\nexit 101\n' | $SUDO tee /usr/sbin/policy-rc.d >/dev/null
  $SUDO chmod +x /usr/sbin/policy-rc.d
fi
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
