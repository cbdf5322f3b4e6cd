#!/usr/bin/env bash
# Builds the product and runs its demo: a fresh demo database, the reference
# WMS in the same process on a free loopback port, a send of each document
# kind through the batch class, a void, a failed send, the picking orders and
# what the WMS received. Nothing is left running. KORA_DEMO_DIR names the
# folder of the demo database (default: a new temporary folder).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target kora-wms
if [[ -n "${KORA_DEMO_DIR:-}" ]]; then
  exec ./build/default/kora-wms demo --dir "$KORA_DEMO_DIR"
fi
exec ./build/default/kora-wms demo
