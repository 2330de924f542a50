#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# Only what is missing is installed; nothing is fetched from anywhere else.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtkmm-4.0-dev libwebkitgtk-6.0-dev libsoup-3.0-dev
  libvlc-dev libvlc-bin vlc-plugin-base
  nlohmann-json3-dev libssl-dev libicu-dev libgtest-dev libgmock-dev
  libepoxy-dev libgl1-mesa-dri fonts-dejavu-core xvfb xauth dbus-daemon dbus-x11
  ffmpeg python3 desktop-file-utils vlc-bin librsvg2-common locales
  libsecret-1-dev gnome-keyring libavahi-client-dev libavahi-glib-dev libnss-mdns
  avahi-daemon avahi-utils libzxing-dev libswscale-dev
  libpocketsphinx-dev libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev libarchive-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good pocketsphinx-en-us pocketsphinx-testdata
  # The reference player's X11 output, for the playback benchmark.
  vlc-plugin-video-output
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
