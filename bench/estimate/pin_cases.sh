#!/usr/bin/env bash
# Writes tests/data/estimate_optima.txt: the global least-squares optima (fit_optima.py's
# grid and SciPy) of the pinned sample that StartEstimateTest checks (the first PER cases
# of every category, some hard cases by name, and the example files).
#   bench/estimate/pin_cases.sh [BUILD_DIR] [PER]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
build=${1:-build}
per=${2:-8}
tool=$build/bench/estimate/estimate_measure
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Cases the estimate once missed, each for a reason of its own: the undamped fit fails
# a part in 10^7 from the optimum (edge-145, order-142, mixed-24, mixed-140), a narrow
# peak or a spike narrower than the spacing (narrow-61, narrow-144, mixed-9, mixed-17,
# mixed-164, mixed-183), a fit to noise in sparse counts (samples-10, samples-55,
# samples-96, samples-110, samples-175, samples-186, rounded-197), neighbouring minima
# (wide-75, rounded-150, mixed-37, mixed-54), a peak on a tail beyond the data (edge-190).
hard=(edge-145 order-142 mixed-24 mixed-140 narrow-61 narrow-144 mixed-9 mixed-17
    mixed-164 mixed-183 samples-10 samples-55 samples-96 samples-110 samples-175 samples-186
    rounded-197 wide-75 rounded-150 mixed-37 mixed-54 edge-190)

"$tool" dump "$per" > "$work/cases.txt"
"$tool" cases "${hard[@]}" >> "$work/cases.txt"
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
