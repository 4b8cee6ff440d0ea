#!/usr/bin/env bash
# Installs the Debian 12 packages Corvinadex needs to build, run and test.
# Idempotent: packages already present are left alone and nothing is fetched.
set -euo pipefail

# Each line says what needs it; "tests:" marks what only the tests (and benchmarks) use.
PACKAGES=(
  build-essential cmake pkg-config git
  libfltk1.3-dev
  libcurl4-openssl-dev libssl-dev
  libboost-dev
  libjpeg-dev libpng-dev libfontconfig-dev libxft-dev
  libmariadb-dev libpugixml-dev nlohmann-json3-dev libsodium-dev libicu-dev
  # The gateway's private database server (mariadbd), and its Galera for server mode.
  mariadb-server
  # At run time: fonts, the folder opener, the desktop's file chooser, TLS roots.
  fonts-dejavu-core fonts-noto-core fonts-noto-cjk xdg-utils libgtk2.0-0 ca-certificates
  # tests: GoogleTest, the HTTP test servers and clients, the embedded database of the
  # earlier version (folders to move over), the XML archive the envelope tests compare with.
  libgtest-dev libgmock-dev googletest libcpp-httplib-dev libmariadbd-dev libboost-serialization-dev
  # tests: a Galera node (also a dependency of mariadb-server).
  galera-4
  # tests: windows under Xvfb, driven and photographed; the clipboard.
  xvfb xauth xdotool xclip imagemagick
  # tests: the end-to-end session, the package test and the vCard cross-check.
  jq curl python3 python3-vobject
  # tests: the CardDAV service against real clients and a reference server.
  vdirsyncer radicale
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
