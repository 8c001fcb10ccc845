#!/usr/bin/env bash
# Builds the program, the player service and the e2e helpers, then measures torrent streaming
# on a loopback swarm. Usage: bench/torrent_stream/measure.sh [measure.py options]
# Needs the port of the key endpoint the program is built with, on 127.0.0.1.
set -euo pipefail
cd "$(dirname "$0")/../.."
exec bench/app/with_program.sh bench/torrent_stream/measure.py \
  --swarm tests/service/streaming/torrent_swarm.py \
  --media-cache build/test-media "$@"
