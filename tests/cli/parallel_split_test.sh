#!/usr/bin/env bash
# A list split over two GNU parallel job slots, each piece with its own report, joins
# into the report of one process over the whole list: JSON Lines by concatenation, TSV
# with the header kept once.
#
#   tests/cli/parallel_split_test.sh KURVALIN_FIT
set -euo pipefail
fit=$1
command -v parallel > /dev/null || { echo "needs GNU parallel (Debian: parallel)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# 41 peaks with noise of their own, a refused file and a flat one whose fit diverges,
# in folders, so that names also clash.
mkdir a b
for k in $(seq 0 40); do
    awk -v k="$k" 'BEGIN { srand(k + 1); c = 3 + (k % 7) * 0.5; b = 0.6 + (k % 5) * 0.1
        for (i = 0; i < 120; i++) { x = 0.1 * i
            printf "%.4f %.6f\n", x, 40 * exp(-(x - c) ^ 2 / (2 * b * b)) + 5 + rand() - 0.5 } }' \
        > "$([[ $((k % 2)) -eq 0 ]] && echo a || echo b)/peak$((k / 2)).txt"
done
printf '1 2\n3 x\n' > bad.txt
printf '1 5\n2 5\n3 5\n4 5\n5 5\n6 5\n' > flat.txt
{ ls "$work"/a/*.txt; echo "$work/bad.txt"; ls "$work"/b/*.txt; echo "$work/flat.txt"; } > all.txt

options=(-l pairs -i auto --no-progress)
status=0
"$fit" "${options[@]}" --files-from all.txt --report one.jsonl || status=$?
[[ $status -eq 2 ]] || { echo "one process: exit $status, expected 2" >&2; exit 1; }
"$fit" "${options[@]}" --files-from all.txt --report-format tsv --report one.tsv || true

split -n l/2 -d --additional-suffix=.list all.txt part.
[[ $(ls part.*.list | wc -l) -eq 2 ]]
# parallel's exit status counts the jobs that failed: the piece with bad.txt exits 2.
parallel --will-cite -j 2 "$fit" "${options[@]}" --files-from {} --report {.}.jsonl \
    ::: part.*.list || true
parallel --will-cite -j 2 "$fit" "${options[@]}" --files-from {} --report-format tsv \
    --report {.}.tsv ::: part.*.list || true

cat part.*.jsonl > joined.jsonl
{ head -n 1 part.00.tsv; for f in part.*.tsv; do tail -n +2 "$f"; done; } > joined.tsv

[[ $(wc -l < one.jsonl) -eq 43 ]] || { echo "one.jsonl has $(wc -l < one.jsonl) lines" >&2; exit 1; }
cmp one.jsonl joined.jsonl
cmp one.tsv joined.tsv
echo "joined reports equal the one-process reports ($(wc -l < one.jsonl) records)"
