#!/usr/bin/env bash
# Fails when a C or C++ source of the tree is out of the layout that .clang-format gives.
# Run with --fix to rewrite the files in place.
set -euo pipefail
cd "$(dirname "$0")/.."

formatter=clang-format-14
mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
  "$formatter" -i "${files[@]}"
  exit 0
fi
if ! "$formatter" --dry-run -Werror "${files[@]}" 2>/tmp/mv2-format.$$; then
  grep -E '^[^ ].*: (error|warning):' /tmp/mv2-format.$$ | cut -d: -f1 | sort -u | sed 's/^/format: out of layout: /'
  rm -f /tmp/mv2-format.$$
  echo "format: run scripts/check-format.sh --fix"
  exit 1
fi
rm -f /tmp/mv2-format.$$
echo "format: ${#files[@]} files in layout"
