#!/usr/bin/env bash
# Measures how often the fit reaches the global least-squares optimum from the start
# estimate, from 1, 1, 0, 0, from the generating parameters and from the optimum itself,
# per category of synthetic peaks (cases FIRST_INDEX .. FIRST_INDEX + PER_CATEGORY - 1).
#   bench/estimate/measure.sh [PER_CATEGORY [FIRST_INDEX [BUILD_DIR]]]   (200 0 build)
# Needs /usr/bin/python3 with SciPy (Debian: python3-scipy); the global search takes
# some ten minutes for 200 cases per category on two cores. Keeps the cases, the optima
# and the list of missed cases in BUILD_DIR/bench-estimate/.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
per=${1:-200}
first=${2:-0}
build=${3:-build}
cmake --build "$build" --target estimate_measure -j2 > /dev/null
tool=$build/bench/estimate/estimate_measure
out=$build/bench-estimate
mkdir -p "$out"
"$tool" dump "$per" "$first" > "$out/cases.txt"
/usr/bin/python3 bench/estimate/fit_optima.py "$out/cases.txt" > "$out/optima.txt"
echo "cases without a proper optimum (left out): $(grep -c reject "$out/optima.txt" || true)"
"$tool" measure "$out/cases.txt" "$out/optima.txt" --list > "$out/measure.txt"
grep -v '^missed' "$out/measure.txt"
echo "missed cases: $out/measure.txt"
echo "one in detail: $tool show $out/cases.txt $out/optima.txt NAME"
