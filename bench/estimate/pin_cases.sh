#!/usr/bin/env bash
# Writes tests/data/estimate_optima.txt: the global least-squares optima (fit_optima.py's
# grid and SciPy) of the pinned sample that StartEstimateTest checks (the first PER cases
# of every category, and the example files).
#   bench/estimate/pin_cases.sh [BUILD_DIR] [PER]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
build=${1:-build}
per=${2:-8}
tool=$build/bench/estimate/estimate_measure
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$tool" dump "$per" > "$work/cases.txt"
# The example files, as the window loads them; the starts only guide SciPy.
"$tool" file pairs examples/pairs.txt 500 40,1,4,5 > "$work/files.txt"
for bins in 20 500 2000; do
    "$tool" file samples examples/samples.txt "$bins" 5,1.5,12,0 |
        sed "1s/^case samples.txt /case samples.txt@$bins /" >> "$work/files.txt"
done
/usr/bin/python3 bench/estimate/fit_optima.py "$work/cases.txt" > "$work/optima.txt"
/usr/bin/python3 bench/estimate/fit_optima.py "$work/files.txt" > "$work/files_optima.txt"
if grep -q reject "$work/files_optima.txt"; then
    echo "an example file has no proper optimum" >&2
    exit 1
fi
{
    echo "# The global least-squares optima (bench/estimate/fit_optima.py) of the cases that"
    echo "# StartEstimateTest runs: NAME ok A B C D POINTS FROM, or NAME reject REASON."
    echo "# Written by bench/estimate/pin_cases.sh; cases are named category-index, files"
    echo "# by their name under examples/ (samples with @bins)."
    cat "$work/optima.txt" "$work/files_optima.txt"
} > tests/data/estimate_optima.txt
grep -c " ok " tests/data/estimate_optima.txt
