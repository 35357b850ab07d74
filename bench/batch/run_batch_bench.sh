#!/usr/bin/env bash
# Batch throughput of kurvalin-fit against a SciPy loop and one cfityk process per file,
# side by side in one hyperfine run per data set, and kurvalin-fit's peak memory.
#
#   bench/batch/run_batch_bench.sh [--files N] [--scipy N] [--cfityk N] [--runs N]
#                                  [--sets "pairs samples"] [--data DIR] [--fit PATH] [--generate PATH]
#
#   --files    files per set (default 10000): pairs (2000 "x y" lines each) and samples
#              (10000 raw samples each), made by kurvalin_batch_generate
#   --scipy    files of each set the SciPy loop fits (default 500)
#   --cfityk   files of each set cfityk fits (default 100)
#   --runs     hyperfine runs per command (default 3, after one warm-up)
#   --sets     the sets to run (default "pairs samples")
#   --data     folder for the sets and results (default /tmp/kurvalin-batch-bench; a set
#              is made once and kept)
#
# Commands timed (each set):
#   kurvalin-fit [-l pairs] -i auto -j 2 --no-progress --files-from LIST --report R.jsonl
#   the same with -j 1
#   /usr/bin/python3 bench/batch/scipy_loop.py LAYOUT SUBSET   (numpy.loadtxt + curve_fit)
#   /usr/bin/python3 -c 'import numpy, scipy.optimize'        (its start, subtracted)
#   bench/batch/cfityk_loop.sh SUBSET                          (one cfityk per file)
# The baselines fit a subset; every figure is turned into files per second (files over
# the mean time), so they are compared per file. cfityk has no histogram of raw samples:
# on the samples set it fits the counted bins that kurvalin-fit wrote (so it does less
# work than the others there). Targets: -j 2 at least 10 × the SciPy loop, 100 × cfityk
# and 1.8 × -j 1; peak RSS at most 50 MB (51200 KiB). Exit status 1 if one is missed.
set -euo pipefail

die() { echo "run_batch_bench: $*" >&2; exit 2; }

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
fit="$repo/build/cli/kurvalin-fit"
generate="$repo/build/bench/batch/kurvalin_batch_generate"
data=/tmp/kurvalin-batch-bench
files=10000
scipy=500
cfityk=100
runs=3
sets="pairs samples"
while [[ $# -gt 0 ]]; do
    case "$1" in
    --files) files=$2; shift 2 ;;
    --scipy) scipy=$2; shift 2 ;;
    --cfityk) cfityk=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --data) data=$2; shift 2 ;;
    --sets) sets=$2; shift 2 ;;
    --fit) fit=$2; shift 2 ;;
    --generate) generate=$2; shift 2 ;;
    -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) die "unknown argument $1" ;;
    esac
done
[[ -x "$fit" ]] || die "no kurvalin-fit at $fit (build it, or give --fit)"
[[ -x "$generate" ]] || die "no generator at $generate (cmake --build build --target kurvalin_batch_generate)"
for tool in hyperfine cfityk /usr/bin/time; do
    command -v "$tool" > /dev/null || die "needs $tool (Debian: hyperfine, fityk, time)"
done
/usr/bin/python3 -c 'import scipy' 2> /dev/null || die "needs /usr/bin/python3 with SciPy (python3-scipy)"

mkdir -p "$data"
out="$data/results"
mkdir -p "$out"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
status=0
summary="$out/summary.md"
{
    echo "| set | kurvalin-fit -j 2 | -j 1 | SciPy loop | cfityk per file | -j2/SciPy | -j2/cfityk | -j2/-j1 | peak RSS -j 2 | CPU ms/file: -j 2, SciPy, cfityk |"
    echo "| --- | --- | --- | --- | --- | --- | --- | --- | --- | --- |"
} > "$summary"

for layout in $sets; do
    [[ $layout == pairs || $layout == samples ]] || die "unknown set $layout"
    set_dir="$data/$layout-$files"
    if [[ ! -f "$set_dir/list.txt" || $(wc -l < "$set_dir/list.txt") -ne $files ]]; then
        echo "generating $files $layout files in $set_dir ..."
        rm -rf "$set_dir"
        mkdir -p "$set_dir"
        "$generate" "$set_dir" "$files" "$layout"
    fi
    list="$set_dir/list.txt"
    options=(-i auto)
    [[ $layout == pairs ]] && options=(-l pairs -i auto)
    scipy_list="$out/$layout-scipy.txt"
    head -n "$scipy" "$list" > "$scipy_list"
    cfityk_list="$out/$layout-cfityk.txt"
    if [[ $layout == pairs ]]; then
        head -n "$cfityk" "$list" > "$cfityk_list"
    else
        # The counted bins of each file, as kurvalin-fit fitted them, without y = 0.
        hist="$out/samples-hist"
        rm -rf "$hist"
        head -n "$cfityk" "$list" > "$out/samples-cfityk-source.txt"
        "$fit" "${options[@]}" --no-progress --files-from "$out/samples-cfityk-source.txt" \
            --output-dir "$hist" || true
        : > "$cfityk_list"
        for result in "$hist"/*.result.txt; do
            awk -F'\t' 'seen && $2 + 0 != 0 { print $1, $2 } $1 == "data_x" { seen = 1 }' \
                "$result" | tr -d '\r' > "${result%.result.txt}.dat"
            echo "${result%.result.txt}.dat" >> "$cfityk_list"
        done
    fi
    n_scipy=$(wc -l < "$scipy_list")
    n_cfityk=$(wc -l < "$cfityk_list")

    fit_cmd() { echo "$fit ${options[*]} -j $1 --no-progress --files-from $list --report $out/$layout-j$1.jsonl"; }
    echo
    echo "== $layout: $files files (SciPy: $n_scipy, cfityk: $n_cfityk)"
    hyperfine -N --warmup 1 --runs "$runs" -i --export-json "$out/$layout.json" \
        -n j2 "$(fit_cmd 2)" -n j1 "$(fit_cmd 1)" \
        -n scipy "/usr/bin/python3 $repo/bench/batch/scipy_loop.py $layout $scipy_list" \
        -n scipy-start "/usr/bin/python3 -c 'import numpy, scipy.optimize'" \
        -n cfityk "bash $repo/bench/batch/cfityk_loop.sh $cfityk_list"
    cmp -s "$out/$layout-j1.jsonl" "$out/$layout-j2.jsonl" || { echo "  the -j 1 and -j 2 reports differ" >&2; status=1; }

    rss=$( { /usr/bin/time -v $(fit_cmd 2) > /dev/null; } 2>&1 | awk -F': ' '/Maximum resident set size/ { print $2 }')
    mean() { /usr/bin/python3 -c "import json,sys; r = {x['command']: x for x in json.load(open(sys.argv[1]))['results']}; print(r[sys.argv[2]]['mean'])" "$out/$layout.json" "$1"; }
    # The SciPy loop's rate leaves out Python's start and imports (timed on their own),
    # which a loop over 10000 files would spread thin.
    rates=$(awk -v f="$files" -v s="$n_scipy" -v c="$n_cfityk" -v t2="$(mean j2)" -v t1="$(mean j1)" \
        -v ts="$(mean scipy)" -v t0="$(mean scipy-start)" -v tc="$(mean cfityk)" 'BEGIN {
        r2 = f / t2; r1 = f / t1; rs = s / (ts - t0); rc = c / tc
        printf "%.0f %.0f %.1f %.1f %.1f %.1f %.2f\n", r2, r1, rs, rc, r2 / rs, r2 / rc, r2 / r1 }')
    read -r r2 r1 rs rc xs xc xj <<< "$rates"
    # CPU time (user + system) per file: what the work costs whatever else the machine runs.
    cpu() { /usr/bin/python3 -c "import json,sys; r = {x['command']: x for x in json.load(open(sys.argv[1]))['results']}; print(r[sys.argv[2]]['user'] + r[sys.argv[2]]['system'])" "$out/$layout.json" "$1"; }
    cpus=$(awk -v f="$files" -v s="$n_scipy" -v c="$n_cfityk" -v k="$(cpu j2)" -v p="$(cpu scipy)" \
        -v p0="$(cpu scipy-start)" -v q="$(cpu cfityk)" \
        'BEGIN { printf "%.3f %.3f %.2f\n", 1000 * k / f, 1000 * (p - p0) / s, 1000 * q / c }')
    read -r ck cs cc <<< "$cpus"
    echo "  CPU ms per file (user + system): -j 2 $ck, SciPy $cs, cfityk $cc"
    echo "  files/s: -j 2 $r2, -j 1 $r1, SciPy $rs, cfityk $rc"
    echo "  -j 2 / SciPy $xs (target >= 10), -j 2 / cfityk $xc (>= 100), -j 2 / -j 1 $xj (>= 1.8), peak RSS $rss KiB (<= 51200)"
    awk -v a="$xs" -v b="$xc" -v c="$xj" -v m="$rss" 'BEGIN { exit !(a >= 10 && b >= 100 && c >= 1.8 && m <= 51200) }' || status=1
    echo "| $layout × $files | $r2 files/s | $r1 | $rs | $rc | $xs | $xc | $xj | $rss KiB | $ck, $cs, $cc |" >> "$summary"
done
echo
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
cat "$summary"
[[ $status -eq 0 ]] && echo "every target met" || echo "a target was missed"
exit $status
