#!/usr/bin/env bash
# Runs kurvalin_bench with repetitions and checks its targets on the medians:
#   BM_ReadSortCount10000 <= 1 ms, BM_FitIteration2000 <= 2 x BM_Exp2000.
#
#   bench/run_core.sh [--bench PATH] [REPETITIONS]
#
# --bench defaults to build/bench/kurvalin_bench of this repository (a Release build);
# REPETITIONS defaults to 30. The three benchmarks' repetitions run interleaved in
# random order, so that a slow spell of the machine does not fall on one of them only.
# Wall (real) and CPU medians are shown; the targets are judged on the wall medians.
# Exit status: 0 met, 1 a target missed, 2 no result.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bench="$repo/build/bench/kurvalin_bench"
if [[ ${1:-} == --bench ]]; then bench=$2; shift 2; fi
reps=${1:-30}
[[ -x "$bench" ]] || { echo "run_core: no benchmark at $bench (build with -DCMAKE_BUILD_TYPE=Release)" >&2; exit 2; }

csv=$(mktemp)
trap 'rm -f "$csv"' EXIT
echo "$bench --benchmark_repetitions=$reps --benchmark_report_aggregates_only=true --benchmark_enable_random_interleaving=true"
"$bench" --benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true \
    --benchmark_enable_random_interleaving=true --benchmark_out="$csv" --benchmark_out_format=csv

awk -F, '
    $1 ~ /_median"$/ { name = $1; gsub(/"|_median/, "", name); real[name] = $3; cpu[name] = $4; unit = $5 }
    END {
        r = real["BM_ReadSortCount10000"]; f = real["BM_FitIteration2000"]; e = real["BM_Exp2000"]
        if (r == "" || f == "" || e == "" || unit != "us") { print "run_core: results missing"; exit 2 }
        printf "\nMedians (wall / CPU, us): ReadSortCount10000 %.1f / %.1f, FitIteration2000 %.2f / %.2f, Exp2000 %.2f / %.2f\n",
            r, cpu["BM_ReadSortCount10000"], f, cpu["BM_FitIteration2000"], e, cpu["BM_Exp2000"]
        printf "FitIteration2000 / Exp2000: %.2f (wall), %.2f (CPU)\n", f / e, cpu["BM_FitIteration2000"] / cpu["BM_Exp2000"]
        bad = 0
        if (r <= 1000) print "  met     ReadSortCount10000 median <= 1 ms"; else { print "  MISSED  ReadSortCount10000 median <= 1 ms"; bad = 1 }
        if (f <= 2 * e) print "  met     FitIteration2000 <= 2 x Exp2000"; else { print "  MISSED  FitIteration2000 <= 2 x Exp2000"; bad = 1 }
        exit bad
    }' "$csv"
