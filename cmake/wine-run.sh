#!/bin/sh
# Runs a Windows test program under wine for ctest (the toolchain's emulator). Under heavy load
# wine now and then fails to start a program at all: it ends with an error status before the
# program has written a byte. Such a start is tried again, up to three times; a program that
# ran is never run again, whatever its result.
out=$(mktemp) && err=$(mktemp) || exit 1
tries=0
while :; do
    WINEDEBUG=-all wine "$@" >"$out" 2>"$err"
    status=$?
    tries=$((tries + 1))
    if [ "$status" -eq 0 ] || [ -s "$out" ] || [ -s "$err" ] || [ "$tries" -ge 3 ]; then
        break
    fi
    sleep 1
done
cat "$out"
cat "$err" >&2
rm -f "$out" "$err"
exit "$status"
