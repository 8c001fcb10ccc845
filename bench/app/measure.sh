#!/usr/bin/env bash
# Measures the program on a private Xvfb display: F9 to the play page request, start to window,
# idle CPU, memory (bench/app/measure.py).
# Usage: bench/app/measure.sh [--screenshot /tmp/miravue.png]
exec "$(dirname "$0")/with_program.sh" bench/app/measure.py "$@"
