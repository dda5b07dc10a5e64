#!/usr/bin/env bash
# Rewrites bench/gpu-cost.table, the per-pass instructions, VGPRs and spills
# that the GpuCostCheck test holds the shaders to (more than 5 % growth
# fails). Run it when a pass grows on purpose and commit the table with the
# change: its diff shows what grew.
set -euo pipefail
cd "$(dirname "$0")/.."
bench/gpu-cost --sizes 1920x1080 --write-table bench/gpu-cost.table >/dev/null
git --no-pager diff --stat -- bench/gpu-cost.table || true
