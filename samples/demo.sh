#!/bin/sh
# A few searches over the Shift-JIS sample files. The expressions are passed as Shift-JIS bytes
# (printf octal escapes), since a terminal types UTF-8; the output is shown in UTF-8 when iconv
# is there, and as raw Shift-JIS otherwise. Fails when a search ends with status 2 or a crash.
set -u
bin=${1:-build/sjgrep}
dir=$(dirname "$0")
out=$(mktemp)
trap 'rm -f "$out"' EXIT

sjis() { printf "$1"; }
show() {
    if command -v iconv >/dev/null 2>&1; then iconv -f CP932 -t UTF-8 <"$out"; else cat "$out"; fi
}
run() {
    title=$1
    shift
    printf '\n$ sjgrep %s\n' "$title"
    "$bin" "$@" >"$out"
    rc=$?
    show
    if [ "$rc" -gt 1 ]; then
        echo "sjgrep ended with status $rc" >&2
        exit 1
    fi
}

run "-n 晴れ weather.txt" -n "$(sjis '\220\260\202\352')" "$dir/weather.txt"
run "-z こーひー menu.txt" -z "$(sjis '\202\261\201[\202\320\201[')" "$dir/menu.txt"
run "-z ｺｰﾋｰ menu.txt" -z "$(sjis '\272\260\313\260')" "$dir/menu.txt"
run "-z ばいおりん notes.txt" -z "$(sjis '\202\316\202\242\202\250\202\350\202\361')" "$dir/notes.txt"
run "-c 円 menu.txt" -c "$(sjis '\211~')" "$dir/menu.txt"
run "-l -i mozart *.txt" -l -i mozart "$dir/menu.txt" "$dir/notes.txt" "$dir/weather.txt"
run "-h -e くもり -e 雨 weather.txt" -h -e "$(sjis '\202\255\202\340\202\350')" -e "$(sjis '\211J')" \
    "$dir/weather.txt"
