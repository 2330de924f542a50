#!/usr/bin/env bash
# Prints the benchmark figures.
set -euo pipefail
build=${1:-build}
for b in "$build"/benchmarks/*; do [ -x "$b" ] && [ -f "$b" ] && "$b"; done
