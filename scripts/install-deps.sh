#!/usr/bin/env bash
# Installs every Debian package that building, running and testing pakro needs.
set -euo pipefail
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
packages=(
  build-essential cmake ninja-build pkg-config git ccache
  qt6-base-dev libqt6opengl6-dev libxkbcommon-dev libqt6sql6-sqlite libqt6sql6-psql
  qt6-serialport-dev qt6-charts-dev qt6-translations-l10n
  libsqlite3-dev libpq-dev postgresql postgresql-client-15
  libcurl4-openssl-dev libzint-dev libshp-dev libxlsxwriter-dev libfreexl-dev libzip-dev
  libsane-dev sane-utils libsodium-dev libbenchmark-dev
  socat poppler-utils zbar-tools python3 python3-aiosmtpd python3-pyftpdlib python3-openssl openssl
  fonts-dejavu-core xvfb xauth
)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${packages[@]}"
