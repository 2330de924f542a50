#!/usr/bin/env bash
# Runs a command in a D-Bus session of its own, with a Secret Service (GNOME
# Keyring) whose login keyring is new and unlocked. Never the user's or the
# test run's own session: a first store there may prompt and wait for ever.
# Exits 77 (skipped) where gnome-keyring is not installed.
set -euo pipefail
if ! command -v gnome-keyring-daemon >/dev/null || ! command -v dbus-run-session >/dev/null; then
  echo "gnome-keyring-daemon or dbus-run-session missing: skipped"
  exit 77
fi
scratch=$(mktemp -d /tmp/aurelune-keyring.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch"/{home,data,config,runtime}
chmod 700 "$scratch/runtime"
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config"
export XDG_RUNTIME_DIR="$scratch/runtime" AURELUNE_PRIVATE_KEYRING=1
exec dbus-run-session -- bash -c '
  printf "test-keyring-password" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  exec "$@"' run "$@"
