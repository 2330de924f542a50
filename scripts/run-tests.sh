#!/usr/bin/env bash
# Runs every test headless: one Xvfb display and one D-Bus session for the
# whole run, with a fresh HOME and XDG folders so nothing of the user's is read.
set -euo pipefail
build=${1:-build}
build=$(cd "$build" && pwd)
# Further arguments go to ctest, e.g. -R to run some tests only.
shift || true

scratch=$(mktemp -d /tmp/aurelune-tests.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch"/{home,config,data,cache,state,runtime}
chmod 700 "$scratch/runtime"

export HOME="$scratch/home"
export XDG_CONFIG_HOME="$scratch/config"
export XDG_DATA_HOME="$scratch/data"
export XDG_CACHE_HOME="$scratch/cache"
export XDG_STATE_HOME="$scratch/state"
export XDG_RUNTIME_DIR="$scratch/runtime"
export GDK_BACKEND=x11 GSK_RENDERER=cairo LIBGL_ALWAYS_SOFTWARE=1
export WEBKIT_DISABLE_DMABUF_RENDERER=1 NO_AT_BRIDGE=1
export LC_ALL=C.UTF-8
# WebKit's web-process sandbox cannot start where user namespaces are refused.
if ! unshare --user --map-root-user true 2>/dev/null; then
  export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1
fi
# Media made by ffmpeg for the tests are kept between runs.
export AURELUNE_MEDIA_CACHE="${AURELUNE_MEDIA_CACHE:-$build/media-cache}"

# Half the cores: window, web and video tests render in software, and a
# starved main loop would make their time limits fail for no fault of theirs.
cores=$(nproc)
jobs=${CTEST_PARALLEL_LEVEL:-$(( cores > 3 ? cores / 2 : 2 ))}
exec xvfb-run -a -s "-screen 0 1920x1080x24" \
  dbus-run-session -- ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"
