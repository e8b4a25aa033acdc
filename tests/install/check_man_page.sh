#!/usr/bin/env bash
# Keeps the manual page in step with the tool. For the tool's own options
# (section OPTIONS) and for each subcommand that the usage lines of --help
# name (section "Options of localthresh S"):
#   - every option that --help lists heads an entry (.TP) of that section;
#   - every option heading an entry of that section is one --help lists;
#   - every default that --help states ("default X") is stated there too.
#
#   check_man_page.sh TOOL MANPAGE
set -euo pipefail
tool=$1
page=$2

# Options in a text: "-x" or "--name" standing at the start of a word.
options_in() {
  grep -oE '(^|[[:space:],|(])(-[A-Za-z]|--[A-Za-z][A-Za-z0-9-]*)([^A-Za-z0-9-]|$)' |
    sed -E 's/^[[:space:],|(]//; s/[^A-Za-z0-9-]$//' | sort -u || true
}

# The page's source as plain text: font changes dropped, "\-" as "-".
plain_page=$(sed -E 's/\\f[BIRP]//g; s/\\f\(..//g; s/\\-/-/g; s/\\&//g' "$page")

# The lines of the section whose heading (.SH or .SS, quotes aside) is the
# given text, up to the next heading of the same or a higher level.
section() {
  printf '%s\n' "$plain_page" | awk -v want="$1" '
    /^\.S[HS] / {
      level = substr($0, 1, 3); title = substr($0, 5); gsub(/"/, "", title)
      if (inside && (level == ".SH" || level == wantLevel)) inside = 0
      if (title == want) { inside = 1; wantLevel = level; next }
    }
    inside { print }'
}

failures=0
fail() {
  echo "$*" >&2
  failures=$((failures + 1))
}

# check <help text> <section title> [option left out]
check() {
  local help=$1 title=$2 left_out=${3:-} text headings help_options page_options missing unknown defaults default
  text=$(section "$title")
  if [ -z "$text" ]; then
    fail "$page has no section \"$title\""
    return
  fi
  # The line after each .TP is the entry's heading; roff macros (.B, .BR,
  # .BI) alternate fonts and their arguments may be quoted.
  headings=$(printf '%s\n' "$text" | awk 'heading { print; heading = 0 } /^\.TP/ { heading = 1 }' |
    sed -E 's/^\.[A-Z]+ //; s/"//g')
  help_options=$(printf '%s\n' "$help" | options_in | grep -vxF -- "$left_out" || true)
  page_options=$(printf '%s\n' "$headings" | options_in)
  missing=$(comm -23 <(printf '%s\n' "$help_options") <(printf '%s\n' "$page_options"))
  [ -z "$missing" ] || fail "$title: options of --help without an entry:" $missing
  unknown=$(comm -13 <(printf '%s\n' "$help_options") <(printf '%s\n' "$page_options"))
  [ -z "$unknown" ] || fail "$title: entries for options --help does not list:" $unknown
  # "default X" of the help, joined across its line breaks.
  defaults=$(printf '%s\n' "$help" | tr -s '[:space:]' ' ' | grep -oE 'default:? [^ );]+' | sed -E 's/[,.]$//' | sort -u || true)
  text=$(printf '%s\n' "$text" | tr -s '[:space:]' ' ')
  while IFS= read -r default; do
    [ -z "$default" ] || grep -qF -- "$default" <<<"$text" || fail "$title: the help's \"$default\" is not stated"
  done <<<"$defaults"
  checked=$((checked + $(printf '%s\n' "$help_options" | grep -c .)))
}

checked=0
main_help=$("$tool" --help)
check "$main_help" OPTIONS
# Subcommands: "localthresh WORD" at the start of a usage line.
subcommands=$(printf '%s\n' "$main_help" | sed -nE 's/^(usage:)?[[:space:]]*localthresh ([a-z][a-z-]*)( .*)?$/\2/p')
# Each takes --help, which the page documents once, under OPTIONS.
for subcommand in $subcommands; do
  check "$("$tool" "$subcommand" --help)" "Options of localthresh $subcommand" --help
done

if [ "$failures" -ne 0 ]; then
  echo "man page: 0 passed, $failures failed" >&2
  exit 1
fi
echo "man page: $checked options of the tool and of its subcommands (${subcommands//$'\n'/, }) documented"
