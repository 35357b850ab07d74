#!/usr/bin/env bash
# Times kurvalin-fit's whole job against cfityk (fityk's command-line program) fitting
# the same histogram, in one hyperfine run, and measures kurvalin-fit's peak memory.
#
#   bench/compare_cfityk.sh [--fit PATH] [--also PATH]... [--out DIR] [--runs N]
#                           [--warmup N] [--init A,B,C,D] [SAMPLE_FILE]
#
#   --fit     the kurvalin-fit to time (default: build/cli/kurvalin-fit of this repository)
#   --also    another kurvalin-fit build, timed on the same job in the same hyperfine run
#             (named by its path); the targets are checked for --fit only
#   --out     folder for the data, the scripts and the results
#             (default: bench-compare beside the binary's cli/ folder, inside the build tree)
#   --runs    hyperfine runs per command (default 200); --warmup: warm-up runs (default 20)
#   --init    initial a,b,c,d for both programs (default: estimated from the samples)
#   SAMPLE_FILE  raw samples, one number each; default: 10000 generated samples of a
#             Gaussian (mean 100, sd 15), printed "%.6f" one per line
#
# kurvalin-fit runs `-n 500 -i A,B,C,D -o OUT FILE`: read, count into 500 bins, fit,
# write the result file. cfityk gets the histogram already counted: the data_x, data_y
# columns of kurvalin-fit's result file without the y = 0 rows (empty bins sit at x = 0
# and kurvalin-fit's fit leaves them out), so both fit the same points with unit
# weights, from the same initial values, to y = a*exp(-(x-c)^2/2/b^2) + d (fityk's
# built-in Gaussian, whose hwhm is b*sqrt(2 ln 2), plus Constant).
#
# Exit status: 0 every target met, 1 a target missed, 2 the comparison could not run.
# Targets: kurvalin-fit median <= 5 ms and <= 1/3 of cfityk's median, peak RSS <= 5 MB
# (5120 KiB), and no Qt library among its shared libraries.
set -euo pipefail

die() { echo "compare_cfityk: $*" >&2; exit 2; }

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
fit="$repo/build/cli/kurvalin-fit"
out=""
runs=200
warmup=20
init=""
samples=""
also=()
while [[ $# -gt 0 ]]; do
    case "$1" in
    --fit) fit=$2; shift 2 ;;
    --also) also+=("$2"); shift 2 ;;
    --out) out=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --warmup) warmup=$2; shift 2 ;;
    --init) init=$2; shift 2 ;;
    -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    -*) die "unknown option $1" ;;
    *) [[ -z "$samples" ]] || die "only one sample file"; samples=$1; shift ;;
    esac
done

# Tools: hyperfine, cfityk (package fityk) and GNU time, installed when missing.
missing=()
command -v hyperfine > /dev/null || missing+=(hyperfine)
command -v cfityk > /dev/null || missing+=(fityk)
[[ -x /usr/bin/time ]] || missing+=(time)
if [[ ${#missing[@]} -gt 0 ]]; then
    echo "Installing ${missing[*]} ..."
    sudo=()
    [[ $(id -u) -eq 0 ]] || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}" > /dev/null
fi

[[ -x "$fit" ]] || die "no kurvalin-fit at $fit (build first, or give --fit)"
fit=$(cd "$(dirname "$fit")" && pwd)/$(basename "$fit")
[[ -n "$out" ]] || out=$(dirname "$(dirname "$fit")")/bench-compare
mkdir -p "$out"
out=$(cd "$out" && pwd)
[[ "$out" != *"'"* ]] || die "the output folder's path may not contain a single quote"

if [[ -z "$samples" ]]; then
    samples="$out/samples.txt"
    # Box-Muller from awk's generator with a fixed seed: the same file on every run.
    awk -v n=10000 -v seed=12345 'BEGIN {
        srand(seed); pi = atan2(0, -1)
        for (i = 0; i < n;) {
            u1 = rand(); u2 = rand(); if (u1 <= 0) continue
            r = sqrt(-2 * log(u1))
            printf "%.6f\n", 100 + 15 * r * cos(2 * pi * u2); i++
            if (i < n) { printf "%.6f\n", 100 + 15 * r * sin(2 * pi * u2); i++ }
        } }' > "$samples"
fi
[[ -r "$samples" ]] || die "cannot read $samples"
samples=$(cd "$(dirname "$samples")" && pwd)/$(basename "$samples")

# Initial values from the samples' moments: peak height n*width/(sd*sqrt(2 pi)) for
# 500 bins, width sd, centre the mean, baseline 0.
if [[ -z "$init" ]]; then
    init=$(awk '{ s += $1; q += $1 * $1; if (NR == 1 || $1 < lo) lo = $1; if (NR == 1 || $1 > hi) hi = $1 }
        END { m = s / NR; sd = sqrt(q / NR - m * m)
              printf "%.6g,%.6g,%.6g,0", NR * (hi - lo) / 500 / (sd * sqrt(2 * atan2(0, -1))), sd, m }' "$samples")
fi
IFS=, read -r init_a init_b init_c init_d <<< "$init"

result="$out/result.txt"
hist="$out/hist.dat"
script="$out/fit.fityk"
rm -f "$result"

# One run that must fit and save: its result file is cfityk's data.
"$fit" -n 500 -i "$init" -o "$result" "$samples" > /dev/null ||
    die "kurvalin-fit did not fit the samples (exit $?); try other --init values"
awk -F'\t' 'seen && $2 + 0 != 0 { print $1, $2 } $1 == "data_x" { seen = 1 }' "$result" |
    tr -d '\r' > "$hist"

cat > "$script" << EOF
set verbosity=-1, default_sigma=one, numeric_format='%.7e'
@0 < '$hist'
F = Gaussian(~$init_a, ~$init_c, ~{$init_b*sqrt(2*ln(2))}) + Constant(~$init_d)
fit
print %_1.height, %_1.hwhm/sqrt(2*ln(2)), %_1.center, %_2.a
quit
EOF

# Both must reach the same parameters, or the timing compares different work.
kurvalin_params=$(awk -F'\t' 'NR == 3 { print $1, $2, $3, $4 }' "$result" | tr -d '\r')
cfityk_params=$(cfityk -I -n -q "$script" 2>&1 | awk 'NF == 4 && $1 + 0 == $1 { line = $0 } END { print line }')
[[ -n "$cfityk_params" ]] || die "cfityk printed no parameters; see: cfityk -I -n -q $script"
echo "Points fitted: $(wc -l < "$hist") of 500 bins (y = 0 bins left out)"
echo "Initial a b c d:      ${init//,/ }"
echo "kurvalin-fit a b c d: $kurvalin_params"
echo "cfityk       a b c d: $cfityk_params"
awk -v k="$kurvalin_params" -v f="$cfityk_params" 'BEGIN {
    split(k, x, " "); split(f, y, " ")
    for (i = 1; i <= 4; i++) { d = x[i] - y[i]; if (d < 0) d = -d; s = y[i] < 0 ? -y[i] : y[i]
        if (d > 1e-4 * s + 1e-9) { print "compare_cfityk: the two fits disagree" > "/dev/stderr"; exit 1 } } }' ||
    exit 2

q() { printf '%q' "$1"; }
cmd_kurvalin="$(q "$fit") -n 500 -i $init -o $(q "$out/timed-result.txt") $(q "$samples")"
cmd_cfityk="cfityk -I -n -q $(q "$script")"
others=()
for other in "${also[@]}"; do
    [[ -x "$other" ]] || die "no kurvalin-fit at $other"
    others+=(-n "$other" "$(q "$other") -n 500 -i $init -o $(q "$out/timed-result-also.txt") $(q "$samples")")
done
echo
echo "hyperfine -N --warmup $warmup --runs $runs \\"
echo "  -n kurvalin-fit '$cmd_kurvalin' \\"
for ((k = 0; k < ${#others[@]}; k += 3)); do echo "  -n ${others[k + 1]} '${others[k + 2]}' \\"; done
echo "  -n cfityk '$cmd_cfityk'"
hyperfine -N --warmup "$warmup" --runs "$runs" \
    --export-markdown "$out/hyperfine.md" --export-csv "$out/hyperfine.csv" \
    -n kurvalin-fit "$cmd_kurvalin" "${others[@]}" -n cfityk "$cmd_cfityk"

# Medians in seconds from the CSV (columns: command,mean,stddev,median,...).
median() { awk -F, -v name="$1" '$1 == name { print $4 }' "$out/hyperfine.csv"; }
k_med=$(median kurvalin-fit)
c_med=$(median cfityk)

# Peak memory: the largest of five runs.
rss=0
for _ in 1 2 3 4 5; do
    r=$( { /usr/bin/time -v "$fit" -n 500 -i "$init" -o "$out/timed-result.txt" "$samples" > /dev/null; } 2>&1 |
        awk -F': ' '/Maximum resident set size/ { print $2 }')
    if ((r > rss)); then rss=$r; fi
done

qt_libs=$(ldd "$fit" | grep -i 'qt' || true)

echo
echo "Results (also in $out/hyperfine.md)"
status=0
check() {  # check LABEL OK(0/1) DETAIL
    if [[ $2 -eq 1 ]]; then echo "  met     $1: $3"; else echo "  MISSED  $1: $3"; status=1; fi
}
awk -v k="$k_med" -v c="$c_med" 'BEGIN { printf "  kurvalin-fit median %.2f ms, cfityk median %.2f ms, cfityk/kurvalin-fit %.2f\n", k * 1000, c * 1000, c / k }'
check "kurvalin-fit median <= 5 ms" "$(awk -v k="$k_med" 'BEGIN { print (k <= 0.005) }')" \
    "$(awk -v k="$k_med" 'BEGIN { printf "%.2f ms", k * 1000 }')"
check "kurvalin-fit <= 1/3 of cfityk" "$(awk -v k="$k_med" -v c="$c_med" 'BEGIN { print (3 * k <= c) }')" \
    "$(awk -v k="$k_med" -v c="$c_med" 'BEGIN { printf "%.2f ms vs %.2f ms / 3 = %.2f ms", k * 1000, c * 1000, c * 1000 / 3 }')"
check "peak RSS <= 5 MB (5120 KiB)" "$((rss <= 5120))" "$rss KiB (largest of 5 runs, /usr/bin/time -v)"
check "no Qt library (ldd)" "$([[ -z "$qt_libs" ]] && echo 1 || echo 0)" \
    "$(ldd "$fit" | awk '/=>/ { printf "%s ", $1 }')"
exit $status
