#!/usr/bin/env bash
# The cfityk baseline of the batch benchmark: one cfityk process per file, as a script
# that has no batch mode of its own would run it.
#
#   cfityk_loop.sh LIST
#
# Each file of LIST holds "x y" pairs. cfityk loads it with unit weights, guesses a
# Gaussian, adds a constant baseline, fits and prints height, centre, b (hwhm/√(2 ln 2))
# and the baseline.
set -euo pipefail
script=$(mktemp)
trap 'rm -f "$script"' EXIT
while IFS= read -r file; do
    [[ -n "$file" ]] || continue
    cat > "$script" << EOF2
set verbosity=-1, default_sigma=one
@0 < '$file'
guess Gaussian
F += Constant(~0)
fit
print %_1.height, %_1.center, %_1.hwhm/sqrt(2*ln(2)), %_2.a
quit
EOF2
    cfityk -I -n -q "$script" > /dev/null 2>&1 || true
done < "$1"
