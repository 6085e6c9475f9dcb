#!/usr/bin/env bash
# Peak memory of sjgrep on a 1 GB Shift-JIS file: the maximum resident set size that
# /usr/bin/time reports, for queries through both scanners and every output form that gathers
# output (all lines selected, tags, areas, substitution, counts).
#
#   bash bench/memory.sh             build sjgrep (Release), write the files, print the table
#   SJGREP=path bash bench/memory.sh use that binary instead of building one
#   bash bench/memory.sh --size MB   another size for the ordinary file (default 1024)
#
# The ordinary file has short CR LF lines and must be searched in under 16 MB whatever the
# query: the input buffer grows only for a line that needs it. A second file of the same size
# holds one line of 64 MB among short ones; its figure shows that the buffer follows the longest
# line and no more. Work files go to bench/work/memory (ignored by git). Exits 1 when a query on
# the ordinary file passes the limit.
set -euo pipefail
export LC_ALL=C

BENCH=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
REPO=$(dirname "$BENCH")
WORK=${SJGREP_BENCH_WORK:-$BENCH/work}/memory
size_mb=1024
limit_kb=$((16 * 1024))
long_line_mb=64

while [ $# -gt 0 ]; do
    case $1 in
        --size) size_mb=$2; shift ;;
        -h | --help) sed -n '2,14p' "$0"; exit 0 ;;
        *) echo "unknown option $1" >&2; exit 2 ;;
    esac
    shift
done

if [ ! -x /usr/bin/time ]; then
    if [ "$(id -u)" -eq 0 ]; then
        apt-get install -y time >/dev/null || { apt-get update >/dev/null && apt-get install -y time >/dev/null; }
    else
        echo "memory.sh needs /usr/bin/time (Debian package time)" >&2
        exit 2
    fi
fi

mkdir -p "$WORK"
sjgrep=${SJGREP:-}
if [ -z "$sjgrep" ]; then
    cmake -S "$REPO" -B "$BENCH/work/build" -DCMAKE_BUILD_TYPE=Release -DSJGREP_TESTS=OFF >/dev/null
    cmake --build "$BENCH/work/build" -j "$(nproc)" --target sjgrep >/dev/null
    sjgrep=$BENCH/work/build/sjgrep
fi

# The files: a block of mixed Japanese and ASCII lines repeated up to the size; the second
# file puts one line of long_line_mb MB (no LF inside) in its middle.
python3 - "$WORK" "$size_mb" "$long_line_mb" <<'EOF'
import os, sys, zlib
work, size_mb, long_mb = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
lines = []
for i in range(400):
    if i % 5 == 0:
        text = f"2024-01-{i % 28 + 1:02d} ERROR code {i} in module{i % 17} (retry {i % 3})"
    elif i % 5 == 1:
        text = f"日本語のテキスト{i}行目：東京都 ｶﾀｶﾅ ＡＢＣ 漢字かな交じり文"
    elif i % 5 == 2:
        text = f"検索対象の文章です。第{i}章　ソフトウェアの説明とサンプル"
    elif i % 5 == 3:
        text = f"the quick brown fox {i} jumps over the lazy dog"
    else:
        text = f"表示・変更・削除ボタン　ポイント{i}"
    lines.append(text.encode("cp932") + b"\r\n")
block = b"".join(lines)
size = size_mb * 1024 * 1024

def write(name, middle=b""):
    path = os.path.join(work, name)
    stamp = f"{size} {len(middle)} {zlib.crc32(block)}"
    if os.path.exists(path + ".stamp") and open(path + ".stamp").read() == stamp:
        return
    with open(path, "wb") as f:
        written, half = 0, (size - len(middle)) // 2
        while written + len(block) <= half:
            f.write(block); written += len(block)
        f.write(middle); written += len(middle)
        while written + len(block) <= size:
            f.write(block); written += len(block)
    open(path + ".stamp", "w").write(stamp)

write("ordinary.txt")
write("long-line.txt", b"x" * (long_mb * 1024 * 1024 - 2) + b"\r\n")
EOF

# Queries as sjgrep arguments, one per line, the fields separated by a TAB.
queries=(
    $'東京都'                        # block mode, rare-ish literal
    $'-h\t.'                         # block mode, every line written
    $'-c\tERROR'                     # block mode, count
    $'-n\t日本'                      # line mode with tags
    $'-v\t-c\tzzz'                   # line mode, inverted count of every line
    $'-i\terror'                     # case folding
    $'-m\t-g\t[0-9]+'                # every area of every line
    $'-s\t日本\tNIHON'               # substitution, unchanged lines written too
)

peak_kb() {
    local -a argv
    IFS=$'\t' read -r -a argv <<<"$1"
    /usr/bin/time -f '%M' -o "$WORK/rss" "$sjgrep" "${argv[@]}" "$2" >/dev/null 2>&1 || true
    tail -n 1 "$WORK/rss"
}

over=0
printf '| query | ordinary %s MB: peak RSS (MB) | with one %s MB line (MB) |\n|---|---:|---:|\n' \
    "$size_mb" "$long_line_mb"
cd "$WORK"
for q in "${queries[@]}"; do
    ordinary=$(peak_kb "$q" ordinary.txt)
    long=$(peak_kb "$q" long-line.txt)
    [ "$ordinary" -le "$limit_kb" ] || over=1
    printf '| `%s` | %s | %s |\n' "${q//$'\t'/ }" \
        "$(awk -v k="$ordinary" 'BEGIN { printf "%.1f", k / 1024 }')" \
        "$(awk -v k="$long" 'BEGIN { printf "%.1f", k / 1024 }')"
done
printf '\nLimit on the ordinary file: %s MB.\n' "$((limit_kb / 1024))"
if [ "$over" -ne 0 ]; then
    echo "peak memory over the limit" >&2
    exit 1
fi
