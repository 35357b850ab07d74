#!/usr/bin/env bash
# Checks that the C++ sources are laid out as .clang-format describes.
#   tools/check_format.sh         lists the files clang-format would change; fails if any
#   tools/check_format.sh --fix   rewrites those files in place
# The sources are the *.cpp and *.h files git tracks (or, outside a git checkout, those
# under the source folders). ./test runs the check before it builds.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

case "${1:-}" in
"" | --fix) ;;
*)
    echo "使い方: tools/check_format.sh [--fix]" >&2
    exit 2
    ;;
esac

if ! command -v clang-format > /dev/null; then
    echo "clang-format がありません（Debian: clang-format）。" >&2
    exit 2
fi

if git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
    mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
else
    mapfile -t files < <(find bench cli core fuzz graph platform report tests tools ui \
        -name '*.cpp' -o -name '*.h' 2> /dev/null | sort)
fi

if ((${#files[@]} == 0)); then
    echo "C++ のソースが見つかりません。" >&2
    exit 2
fi

if [[ "${1:-}" == --fix ]]; then
    clang-format -i --style=file "${files[@]}"
    exit 0
fi

report=$(clang-format --dry-run -Werror --style=file "${files[@]}" 2>&1) && exit 0
# clang-format names each place as FILE:LINE:COLUMN: error: ...; one line per file is enough.
echo "clang-format $(clang-format --version | grep -o '[0-9][0-9.]*' | head -n 1) で書式が変わるファイル:" >&2
grep -oE '^[^:]+:[0-9]+:[0-9]+: error' <<< "$report" | cut -d: -f1 | uniq -c |
    awk '{ printf "  %s (%d 箇所)\n", $2, $1 }' >&2
exit 1
