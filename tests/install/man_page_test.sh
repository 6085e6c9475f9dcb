#!/bin/sh
# The manual page renders without a single groff warning, and it documents every option letter
# of the program's usage line. Skipped (status 77) when groff is not installed.
#   man_page_test.sh PAGE [EMULATOR...] PROGRAM
# (the words after PAGE run the program: a cross build puts its emulator, wine, in front).
set -u
page=$1
shift

if ! command -v groff >/dev/null 2>&1; then
    echo "groff is not installed: skipped"
    exit 77
fi

# -K utf-8: the page holds Japanese examples in UTF-8; -Tutf8 has their glyphs. -ww turns on
# every warning, -z formats without writing the output.
warnings=$(groff -K utf-8 -Tutf8 -man -ww -z "$page" 2>&1)
status=$?
if [ "$status" -ne 0 ] || [ -n "$warnings" ]; then
    echo "groff ended with status $status:"
    echo "$warnings"
    exit 1
fi

# The usage line reads "Usage: sjgrep [-acef...] expr [file] ..."; each of those letters has
# an entry of its own, whose tag is the letter in bold.
letters=$("$@" -? | head -n 1 | sed -n 's/^Usage: [^[]*\[-\([^]]*\)\].*/\1/p')
if [ -z "$letters" ]; then
    echo "no option letters in the usage line"
    exit 1
fi
missing=""
rest=$letters
while [ -n "$rest" ]; do
    letter=$(printf '%s' "$rest" | cut -c 1)
    rest=$(printf '%s' "$rest" | cut -c 2-)
    grep -q -F -x -e ".B \\-$letter" -e ".BI \\-$letter" "$page" ||
        grep -q -F -e ".BI \\-$letter " -e ".BR \\-$letter " "$page" ||
        missing="$missing -$letter"
done
if [ -n "$missing" ]; then
    echo "options without an entry in the manual page:$missing"
    exit 1
fi
echo "rendered without warnings; every option of the usage line ($letters) is documented"
