#!/usr/bin/env bash
# Checks a manual page against its program's --help: both name the same options, and
# man formats the page without a warning.
set -euo pipefail

bin=${1:?usage: manpage.sh PROGRAM PAGE}
page=${2:?usage: manpage.sh PROGRAM PAGE}
command -v man >/dev/null || { echo "man not installed: skipped"; exit 77; }

errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
# The time limit only ends a program that opened its window instead of printing.
status=0
help=$(QT_QPA_PLATFORM=offscreen timeout -k 5 10 "$bin" --help 2>"$errors") || status=$?
((status == 0)) || { echo "$(basename "$bin") --help ended with status $status:" >&2; cat "$errors" >&2; exit 1; }
[[ -n $help ]] || { echo "$(basename "$bin") --help printed nothing" >&2; exit 1; }

# Wide, unjustified and unhyphenated, so that no option is split across lines.
text=$(MANWIDTH=1000 LC_ALL=C.UTF-8 man --warnings --nh --nj -E ascii -l "$page" 2>"$errors")
if [[ -s $errors ]]; then
  echo "man warns about $page:" >&2
  cat "$errors" >&2
  exit 1
fi

# An option starts a word: "--scan", "-h", not the "-render" of "orvalis-render".
options() {
  grep -oE -- '(^|[^[:alnum:]_-])--?[[:alpha:]][[:alnum:]-]*' | sed -E 's/^[^-]+//' | sort -u
}
in_help=$(options <<<"$help")
in_page=$(options <<<"$text")
missing=$(comm -23 <(echo "$in_help") <(echo "$in_page"))
stale=$(comm -13 <(echo "$in_help") <(echo "$in_page"))
[[ -z $missing ]] || { echo "options of --help missing from $page:" $missing >&2; exit 1; }
[[ -z $stale ]] || { echo "options in $page that --help does not list:" $stale >&2; exit 1; }
echo "$(basename "$page"): the options of --help:" $in_help
