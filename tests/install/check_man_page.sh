#!/usr/bin/env bash
# Keeps the manual page in step with the tool: every option that
# "localthresh --help" lists must head an entry (.TP) of the manual page,
# every option heading an entry must be one the tool lists, and every default
# the help states ("default X") must be stated in the page too.
#
#   check_man_page.sh TOOL MANPAGE
set -euo pipefail
tool=$1
page=$2

help=$("$tool" --help)

# Options in a text: "-x" or "--name" standing at the start of a word.
options_in() {
  grep -oE '(^|[[:space:],|(])(-[A-Za-z]|--[A-Za-z][A-Za-z0-9-]*)([^A-Za-z0-9-]|$)' |
    sed -E 's/^[[:space:],|(]//; s/[^A-Za-z0-9-]$//' | sort -u
}

# The page's source as plain text: font changes dropped, "\-" as "-".
plain_page=$(sed -E 's/\\f[BIRP]//g; s/\\f\(..//g; s/\\-/-/g; s/\\&//g' "$page")
# The line after each .TP is the entry's heading; roff macros (.B, .BR, .BI)
# alternate fonts and their arguments may be quoted.
entry_headings=$(printf '%s\n' "$plain_page" | awk 'heading { print; heading = 0 } /^\.TP/ { heading = 1 }' |
  sed -E 's/^\.[A-Z]+ //; s/"//g')

help_options=$(printf '%s\n' "$help" | options_in)
page_options=$(printf '%s\n' "$entry_headings" | options_in)

failures=0
missing=$(comm -23 <(printf '%s\n' "$help_options") <(printf '%s\n' "$page_options"))
if [ -n "$missing" ]; then
  echo "options of --help without an entry in $page:" $missing >&2
  failures=$((failures + 1))
fi
unknown=$(comm -13 <(printf '%s\n' "$help_options") <(printf '%s\n' "$page_options"))
if [ -n "$unknown" ]; then
  echo "entries of $page for options --help does not list:" $unknown >&2
  failures=$((failures + 1))
fi

# "default X" of the help, joined across its line breaks.
defaults=$(printf '%s\n' "$help" | tr -s '[:space:]' ' ' | grep -oE 'default:? [^ ),;]+' | sort -u)
plain_text=$(printf '%s\n' "$plain_page" | tr -s '[:space:]' ' ')
while IFS= read -r default; do
  [ -z "$default" ] && continue
  if ! grep -qF -- "$default" <<<"$plain_text"; then
    echo "$page does not state the help's \"$default\"" >&2
    failures=$((failures + 1))
  fi
done <<<"$defaults"

count=$(printf '%s\n' "$help_options" | wc -l)
if [ "$failures" -ne 0 ]; then
  echo "man page: 0 passed, $failures failed" >&2
  exit 1
fi
echo "man page: $count options and their defaults documented"
