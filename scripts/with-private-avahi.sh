#!/usr/bin/env bash
# Runs a command where it can start an Avahi daemon of its own: a network
# namespace whose only interface is the loopback (with multicast), a system
# D-Bus of its own and /run behind a private tmpfs, so neither the machine's
# daemon nor its network is ever seen or answered. The command gets the bus
# in DBUS_SYSTEM_BUS_ADDRESS, the daemon's configuration and log file in
# AURELUNE_AVAHI_CONFIG and AURELUNE_AVAHI_LOG (tests start and stop the
# daemon themselves), and AURELUNE_PRIVATE_AVAHI=1.
# Exits 77 (skipped) without root, namespaces or the Avahi tools.
set -euo pipefail
skip() {
  echo "$1: skipped"
  exit 77
}
[ "$(id -u)" = 0 ] || skip "not root"
for tool in unshare ip mount dbus-daemon avahi-daemon avahi-publish; do
  command -v "$tool" >/dev/null || skip "$tool missing"
done
unshare --net --mount true 2>/dev/null || skip "no network or mount namespaces"

scratch=$(mktemp -d /tmp/aurelune-avahi.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
cat >"$scratch/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$scratch/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_type="method_return"/>
    <allow send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="signal"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
  </policy>
</busconfig>
EOF
cat >"$scratch/avahi-daemon.conf" <<EOF
[server]
use-ipv4=yes
use-ipv6=no
allow-interfaces=lo
enable-dbus=yes
ratelimit-interval-usec=1000000
ratelimit-burst=1000
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
EOF

# Runs inside the namespaces; not exec, so the daemons stop with the command.
cat >"$scratch/inside.sh" <<'INNER'
set -uo pipefail
scratch=$1
shift
mount -t tmpfs tmpfs /run && mkdir -p /run/avahi-daemon || { echo "no private /run: skipped"; exit 77; }
ip link set lo up && ip link set lo multicast on || { echo "no multicast loopback: skipped"; exit 77; }
dbus-daemon --config-file="$scratch/bus.conf" --nofork --nopidfile 2>"$scratch/bus.log" &
bus=$!
for _ in $(seq 100); do
  [ -S "$scratch/system_bus_socket" ] && break
  sleep 0.05
done
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$scratch/system_bus_socket" AURELUNE_PRIVATE_AVAHI=1
export AURELUNE_AVAHI_CONFIG="$scratch/avahi-daemon.conf" AURELUNE_AVAHI_LOG="$scratch/avahi.log"
"$@"
status=$?
kill "$bus" 2>/dev/null
wait "$bus" 2>/dev/null
if [ "$status" != 0 ] && [ -s "$scratch/avahi.log" ]; then
  echo "--- avahi-daemon:"
  cat "$scratch/avahi.log"
fi
exit "$status"
INNER
set +e
unshare --net --mount --propagation private -- bash "$scratch/inside.sh" "$scratch" "$@" </dev/null
status=$?
exit "$status"
