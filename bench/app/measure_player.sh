#!/usr/bin/env bash
# Builds the program, the player service and the e2e helpers, makes the media fixtures, then
# measures F9 to playback on a private Xvfb display (bench/app/measure_player.py).
# Usage: bench/app/measure_player.sh [--screenshots docs]
# Needs the port of the key endpoint the program is built with, on 127.0.0.1.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2 --target miravue miravue-player-service e2e_drag_source e2e_close_window \
  e2e_image_clipboard
port=$(sed -n 's|^MIRAVUE_KEY_ENDPOINT:STRING=http://127\.0\.0\.1:\([0-9]*\)/key$|\1|p' \
  build/CMakeCache.txt)
if [ -z "$port" ]; then
  echo "measure: MIRAVUE_KEY_ENDPOINT is not a loopback /key URL; nothing to measure against" >&2
  exit 1
fi
exec python3 bench/app/measure_player.py \
  --program build/app/miravue \
  --service build/tools/player_service/miravue-player-service \
  --drag-source build/tests/e2e/e2e_drag_source \
  --close-window build/tests/e2e/e2e_close_window \
  --image-clipboard build/tests/e2e/e2e_image_clipboard \
  --fixtures build/tests/e2e/media-fixtures \
  --port "$port" "$@"
