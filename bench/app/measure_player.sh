#!/usr/bin/env bash
# Measures F9 to playback on a private Xvfb display, with the media fixtures on a local server
# (bench/app/measure_player.py; the fixtures are made once, in the build directory).
# Usage: bench/app/measure_player.sh [--screenshots docs]
exec "$(dirname "$0")/with_program.sh" bench/app/measure_player.py \
  --fixtures build/tests/e2e/media-fixtures "$@"
