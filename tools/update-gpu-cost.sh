#!/usr/bin/env bash
# Rewrites bench/gpu-cost.table, the per-pass instructions, VGPRs, spills,
# memory traffic and time that the GpuCostCheck test holds the frame to (more
# than 5 % growth fails), for every case at 1920x1080 and 3840x2160. Run it when a pass grows on purpose and commit the table with the
# change: its diff shows what grew.
set -euo pipefail
cd "$(dirname "$0")/.."
bench/gpu-cost --sizes 1920x1080,3840x2160 --write-table bench/gpu-cost.table >/dev/null
git --no-pager diff --stat -- bench/gpu-cost.table || true
