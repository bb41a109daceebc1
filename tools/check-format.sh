#!/usr/bin/env bash
# Checks that every tracked C++ file is laid out as .clang-format says; lists those that are not.
# With --fix, reformats them in place instead. Needs clang-format 14 (Debian: clang-format-14),
# the version the layout is pinned to: others break some lines differently.
set -euo pipefail
cd "$(dirname "$0")/.."
FORMAT=${CLANG_FORMAT:-}
if [ -z "$FORMAT" ]; then
  for c in clang-format-14 clang-format; do
    command -v "$c" >/dev/null && { FORMAT=$c; break; }
  done
fi
[ -n "$FORMAT" ] || { echo "clang-format 14 is needed (Debian: apt-get install clang-format-14)" >&2; exit 1; }
"$FORMAT" --version | grep -q 'version 14\.' || echo "warning: $("$FORMAT" --version) is not clang-format 14" >&2
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
  "$FORMAT" -i "${files[@]}"
  exit 0
fi
# One run over all files; each misformatted spot is reported as "file:line:col: error: ...".
if report=$("$FORMAT" --dry-run --Werror "${files[@]}" 2>&1); then
  echo "${#files[@]} files formatted"
  exit 0
fi
echo "not formatted (tools/check-format.sh --fix):"
grep -oE '^[^:]+:[0-9]+:[0-9]+: error' <<<"$report" | cut -d: -f1 | sort -u | sed 's/^/  /'
exit 1
