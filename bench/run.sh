#!/usr/bin/env bash
# Benchmarks sjgrep against GNU grep, ripgrep and ugrep on a generated Shift-JIS corpus.
#
#   bash bench/run.sh                 corpus of 200 MB, correctness check, table of medians
#   bash bench/run.sh --quick         the same on 100 MB with fewer runs
#   bash bench/run.sh --mode linearity   sjgrep on 100, 200 and 400 MB
#   bash bench/run.sh --mode memory      peak memory (max RSS) on 1 GB
#   bash bench/run.sh --help          every option
#
# It installs the missing peers and text sources from Debian's packages when it runs as root
# (ripgrep, ugrep, manpages-ja, manpages-ja-dev, skkdic), builds a Windows-31J locale for GNU
# grep into a private LOCPATH, builds sjgrep (Release) unless --sjgrep names a binary, and keeps
# every work file under bench/work/. A peer that is not there is skipped.
#
# Timing: hot cache (one untimed run first), standard output to a pipe that a separate cat
# drains, the runs of all peers of a query interleaved, and the median of the runs reported.
# Ratios are sjgrep's time divided by the peer's: below 1 means sjgrep is faster.
set -uo pipefail
export LC_ALL=C

BENCH=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
REPO=$(dirname "$BENCH")
WORK=${SJGREP_BENCH_WORK:-$BENCH/work}

size_mb=200
runs=7
mode=table
sjgrep=${SJGREP:-}
install=1
only_queries=""
only_peers=""
scaling_sizes=(100 200 400)
memory_size=1024

usage() {
    cat <<'EOF'
Usage: bash bench/run.sh [options]
  --quick            100 MB corpus and 5 runs per command
  --size MB          corpus size for the table (default 200)
  --runs N           timed runs per command (default 7); the median is reported
  --mode MODE        table (check + timing, the default), check (outputs only),
                     linearity (100/200/400 MB), memory (max RSS on 1 GB), all
  --sjgrep PATH      use this sjgrep binary instead of building one
  --queries A,B      run only these queries (names in bench/queries.sh)
  --peers A,B        time only these peers: grep_cp932 rg_sjis rg_raw grep_c ugrep_raw
  --scale-sizes "A B C"  corpus sizes in MB for the linearity mode (default "100 200 400")
  --memory-size MB   corpus size for the memory mode (default 1024)
  --no-install       do not install missing packages
Environment: SJGREP (binary), SJGREP_BENCH_WORK (work folder, default bench/work).
EOF
}

while [ $# -gt 0 ]; do
    case $1 in
        --quick) size_mb=100; runs=5 ;;
        --size) size_mb=$2; shift ;;
        --runs) runs=$2; shift ;;
        --mode) mode=$2; shift ;;
        --sjgrep) sjgrep=$2; shift ;;
        --queries) only_queries=$2; shift ;;
        --peers) only_peers=$2; shift ;;
        --scale-sizes) read -r -a scaling_sizes <<<"$2"; shift ;;
        --memory-size) memory_size=$2; shift ;;
        --no-install) install=0 ;;
        -h | --help) usage; exit 0 ;;
        *) echo "unknown option: $1" >&2; usage >&2; exit 2 ;;
    esac
    shift
done
case $mode in table | check | linearity | memory | all) ;; *) usage >&2; exit 2 ;; esac

mkdir -p "$WORK/cmd" "$WORK/out" "$WORK/times"
WARNINGS=()
log() { printf '%s\n' "$*" >&2; }
first_line() { head -n 1 "$1" | head -c 300; }
warn() { WARNINGS+=("$*"); printf 'WARNING: %s\n' "$*" >&2; }

# ---------------------------------------------------------------- tools and sources

install_missing() {
    [ "$install" = 1 ] && [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null || return 0
    local need=()
    command -v rg >/dev/null || need+=(ripgrep)
    command -v ugrep >/dev/null || need+=(ugrep)
    [ -d /usr/share/man/ja/man1 ] || need+=(manpages-ja manpages-ja-dev)
    [ -e /usr/share/skk/SKK-JISYO.L ] || need+=(skkdic)
    [ -e /usr/share/i18n/charmaps/WINDOWS-31J.gz ] || need+=(locales)
    [ -x /usr/bin/time ] || need+=(time)
    [ ${#need[@]} -gt 0 ] || return 0
    log "installing ${need[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get install -y "${need[@]}" >"$WORK/apt.log" 2>&1 && return 0
    apt-get update >>"$WORK/apt.log" 2>&1
    local package
    for package in "${need[@]}"; do
        apt-get install -y "$package" >>"$WORK/apt.log" 2>&1 || log "could not install $package"
    done
}

SJGREP_READY=0
prepare_sjgrep() {
    if [ -z "$sjgrep" ]; then
        sjgrep=$WORK/build/sjgrep
        log "building sjgrep (Release) in $WORK/build"
        if ! { cmake -S "$REPO" -B "$WORK/build" -DCMAKE_BUILD_TYPE=Release -DSJGREP_TESTS=OFF &&
            cmake --build "$WORK/build" --target sjgrep -j "$(nproc)"; } \
            >"$WORK/build.log" 2>&1; then
            warn "sjgrep did not build (see $WORK/build.log): timing the peers only"
            return
        fi
    fi
    sjgrep=$(cd "$(dirname "$sjgrep")" && pwd)/$(basename "$sjgrep")
    # A search of one file must give its selected line, CR LF kept, and nothing else.
    printf 'abc\r\nxyz\r\nabc\r\n' >"$WORK/ready.txt"
    local got
    got=$(cd "$WORK" && timeout 10 "$sjgrep" -h xyz ready.txt 2>/dev/null |
        od -An -tx1 | tr -d ' \n')
    if [ "$got" = 78797a0d0a ]; then
        SJGREP_READY=1
    else
        warn "sjgrep does not search files yet (got '$got'): timing the peers only"
    fi
}

LOCDIR=$WORK/locale
CP932_LOCALE=ja_JP.WINDOWS-31J
HAVE_CP932=0
prepare_locale() {
    if [ ! -e "$LOCDIR/$CP932_LOCALE/LC_CTYPE" ]; then
        mkdir -p "$LOCDIR"
        localedef -c -f WINDOWS-31J -i ja_JP "$LOCDIR/$CP932_LOCALE" >"$WORK/localedef.log" 2>&1
    fi
    if [ "$(LOCPATH=$LOCDIR LC_ALL=$CP932_LOCALE locale charmap 2>/dev/null)" = WINDOWS-31J ]; then
        HAVE_CP932=1
    else
        warn "no Windows-31J locale (see $WORK/localedef.log): GNU grep runs in the C locale only"
    fi
}

corpus_path() { printf 'corpus-%smb.txt' "$1"; }

make_corpus() {
    local mb=$1 file stamp want
    file=$WORK/$(corpus_path "$mb")
    stamp=$file.stamp
    want="$(cksum <"$BENCH/gen_corpus.py") $mb $(ls /usr/share/man/ja 2>/dev/null | wc -l)"
    if [ -s "$file" ] && [ "$(cat "$stamp" 2>/dev/null)" = "$want" ]; then
        return 0
    fi
    log "generating $file"
    python3 "$BENCH/gen_corpus.py" --size-mb "$mb" "$file" && printf '%s\n' "$want" >"$stamp"
}

# ---------------------------------------------------------------- queries

Q_NAMES=()
declare -A Q_LABEL Q_BASE Q_LIMIT Q_BYTES Q_CHECK Q_ARGS

q() {
    local name=$1 label=$2
    shift 2
    Q_LABEL[$name]=$label Q_BASE[$name]="" Q_LIMIT[$name]="" Q_BYTES[$name]=""
    Q_CHECK[$name]=""
    while [ $# -gt 0 ] && [ "$1" != -- ]; do
        case $1 in
            base=*) Q_BASE[$name]=${1#base=} ;;
            limit=*) Q_LIMIT[$name]=${1#limit=} ;;
            bytes=*) Q_BYTES[$name]=${1#bytes=} ;;
            check=*) Q_CHECK[$name]=${1#check=} ;;
            *) echo "queries.sh: $name: unknown setting $1" >&2; exit 2 ;;
        esac
        shift
    done
    shift
    Q_ARGS[$name]=$(printf '%q ' "$@")
    Q_NAMES+=("$name")
}

# Splits a query's sjgrep arguments into option letters, patterns and the replacement text.
parse_query() {
    local -a args
    eval "args=(${Q_ARGS[$1]})"
    P_LETTERS="" P_PATS=() P_REPL=""
    local i=0 a letters c want_repl=0
    while [ $i -lt ${#args[@]} ]; do
        a=${args[i]}
        if [[ $a == -?* ]]; then
            letters=${a#-}
            while [ -n "$letters" ]; do
                c=${letters:0:1} letters=${letters:1}
                if [ "$c" = e ]; then
                    i=$((i + 1))
                    P_PATS+=("${args[i]}")
                else
                    P_LETTERS+=$c
                    [ "$c" != s ] || want_repl=1
                fi
            done
        elif [ ${#P_PATS[@]} -eq 0 ]; then
            P_PATS+=("$a")
        elif [ $want_repl = 1 ] && [ -z "$P_REPL" ]; then
            P_REPL=$a
        fi
        i=$((i + 1))
    done
    P_ARGS=("${args[@]}")
}

check_kind() {
    local name=$1
    if [ -n "${Q_CHECK[$name]}" ]; then
        printf '%s' "${Q_CHECK[$name]}"
        return
    fi
    parse_query "$name"
    case $P_LETTERS in
        *z* | *w*) printf none ;;
        *s*) printf subst ;;
        *m*) printf area ;;
        *c*) printf count ;;
        *t*) printf tagcount ;;
        *n*) printf tags ;;
        *) printf lines ;;
    esac
}

to_sjis() { printf '%s' "$1" | iconv -f UTF-8 -t CP932; }

# A CP932 pattern with every byte of a non-ASCII character written as \xHH (style esc), or
# with those bytes raw but a trail byte that is an ERE metacharacter backslashed (style cmeta,
# for GNU grep in the C locale). ASCII bytes stay as they are: they are the pattern's syntax.
byte_pattern() {
    local hex style=$2 out="" i=0 n b v t
    hex=$(printf '%s' "$1" | od -An -v -tx1 | tr -d ' \n')
    n=${#hex}
    while [ $i -lt $n ]; do
        b=${hex:i:2}
        v=$((16#$b)) i=$((i + 2))
        if { [ $v -ge 129 ] && [ $v -le 159 ]; } || { [ $v -ge 224 ] && [ $v -le 252 ]; } &&
            [ $i -lt $n ]; then
            t=${hex:i:2} i=$((i + 2))
            if [ "$style" = esc ]; then
                out+="\\x$b\\x$t"
            else
                out+=$(printf "\\x$b")$(ere_char "$(printf "\\x$t")")
            fi
        elif [ $v -ge 128 ] && [ "$style" = esc ]; then
            out+="\\x$b"
        else
            out+=$(printf "\\x$b")
        fi
    done
    printf '%s' "$out"
}

# One character for an ERE, backslashed when it is a metacharacter.
ere_char() {
    case $1 in
        '[' | ']' | '\' | '^' | '$' | '.' | '|' | '?' | '*' | '+' | '(' | ')' | '{' | '}')
            printf '\\%s' "$1" ;;
        *) printf '%s' "$1" ;;
    esac
}

# A pattern written with \xHH escapes as raw bytes for GNU grep in the C locale, where an
# escaped ASCII metacharacter stays a literal character.
escapes_to_ere() {
    local rest=$1 out=""
    while [[ $rest =~ ^([^\\]*)\\x([0-9a-fA-F]{2})(.*)$ ]]; do
        out+=${BASH_REMATCH[1]}
        out+=$(ere_char "$(printf "\\x${BASH_REMATCH[2]}")")
        rest=${BASH_REMATCH[3]}
    done
    printf '%s' "$out$rest"
}

# The options of a peer for the query's sjgrep option letters, in PEER_OPTS; fails when the
# peer has no equivalent.
peer_options() {
    local letters=$1 c
    PEER_OPTS=()
    while [ -n "$letters" ]; do
        c=${letters:0:1} letters=${letters:1}
        case $c in
            c | v | i | w | n) PEER_OPTS+=("-$c") ;;
            t) PEER_OPTS+=(-H -n) ;;
            m) PEER_OPTS+=(-o) ;;
            g) [[ $1 == *m* ]] || return 1 ;;
            h) ;;
            *) return 1 ;;
        esac
    done
}

# Writes the argument vector of a peer's command for a query, NUL-separated, to
# $WORK/cmd/NAME.PEER; fails when the peer cannot run the query.
build_command() {
    local peer=$1 name=$2 file=$3 p
    local -a argv
    parse_query "$name"
    if [ "$peer" = sjgrep ]; then
        [ $SJGREP_READY = 1 ] || return 1
        argv=("$sjgrep" -h)
        for p in "${P_ARGS[@]}"; do argv+=("$(to_sjis "$p")"); done
    else
        peer_options "$P_LETTERS" || return 1
        case $peer in
            grep_cp932)
                [ $HAVE_CP932 = 1 ] || return 1
                argv=(env "LOCPATH=$LOCDIR" "LC_ALL=$CP932_LOCALE" grep -E "${PEER_OPTS[@]}")
                for p in "${P_PATS[@]}"; do argv+=(-e "$(to_sjis "$p")"); done ;;
            grep_c)
                argv=(env LC_ALL=C grep -E "${PEER_OPTS[@]}")
                for p in "${P_PATS[@]}"; do
                    if [ -n "${Q_BYTES[$name]}" ]; then
                        argv+=(-e "$(escapes_to_ere "${Q_BYTES[$name]}")")
                    else
                        argv+=(-e "$(byte_pattern "$(to_sjis "$p")" cmeta)")
                    fi
                done ;;
            rg_sjis | rg_raw)
                command -v rg >/dev/null || return 1
                argv=(rg --no-config --no-filename -N --color=never "${PEER_OPTS[@]}")
                if [ "$peer" = rg_sjis ]; then
                    argv+=(-E shift_jis)
                    for p in "${P_PATS[@]}"; do argv+=(-e "$p"); done
                else
                    argv+=(-a)
                    for p in "${P_PATS[@]}"; do
                        argv+=(-e "(?-u:${Q_BYTES[$name]:-$(byte_pattern "$(to_sjis "$p")" esc)})")
                    done
                fi ;;
            ugrep_raw)
                command -v ugrep >/dev/null || return 1
                argv=(ugrep --no-filename --color=never -U -a -E "${PEER_OPTS[@]}")
                for p in "${P_PATS[@]}"; do
                    argv+=(-e "${Q_BYTES[$name]:-$(byte_pattern "$(to_sjis "$p")" esc)}")
                done ;;
            *) return 1 ;;
        esac
    fi
    argv+=("$file")
    printf '%s\0' "${argv[@]}" >"$WORK/cmd/$name.$peer"
}

# ---------------------------------------------------------------- running and timing

run_command() { # command file, output file
    local -a argv
    mapfile -d '' -t argv <"$1"
    (cd "$WORK" && "${argv[@]}" >"$2" 2>"$2.err")
}

# Microseconds of one run of a command file, its output going to the pipe on fd 3.
time_once() {
    local -a argv
    mapfile -d '' -t argv <"$1"
    local t0=$EPOCHREALTIME
    "${argv[@]}" >&3 2>/dev/null
    local t1=$EPOCHREALTIME
    echo $((${t1/./} - ${t0/./}))
}

median_us() {
    sort -n "$1" | awk '{ v[NR] = $1 }
        END { if (NR) print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}

# Times every available command of the listed queries for the listed peers, interleaved
# round by round, into $WORK/times/NAME.PEER (one line of microseconds per run).
time_commands() {
    local file=$1 tag=$2
    shift 2
    local -a pairs=()
    local name peer
    for name in "${SELECTED[@]}"; do
        for peer in "$@"; do
            if build_command "$peer" "$name" "$file"; then
                pairs+=("$name.$peer")
                : >"$WORK/times/$tag.$name.$peer"
            fi
        done
    done
    cat "$WORK/$file" >/dev/null
    exec 3> >(cat >/dev/null)
    cd "$WORK" || return 1
    local pair round
    local -a kept=()
    for pair in "${pairs[@]}"; do
        if warm_up "$pair"; then
            kept+=("$pair")
        else
            warn "${pair#*.} failed on ${pair%%.*}, not timed: $(first_line out/warm.err)"
            rm -f "times/$tag.$pair"
        fi
    done
    for ((round = 1; round <= runs; round++)); do
        for pair in "${kept[@]}"; do time_once "cmd/$pair" >>"times/$tag.$pair"; done
        log "  round $round of $runs done"
    done
    cd "$OLDPWD" || return 1
    exec 3>&-
}

# The untimed first run of a command, which also fills the cache; fails when the command
# writes to standard error or ends with an error status (2 and above for the peers).
warm_up() {
    local -a argv
    local status limit=2
    mapfile -d '' -t argv <"cmd/$1"
    "${argv[@]}" >&3 2>out/warm.err
    status=$?
    [[ $1 != *.sjgrep ]] || limit=126
    [ ! -s out/warm.err ] && [ $status -lt $limit ]
}

median_ms() { # tag name peer: the median in ms with one decimal, or empty
    local f=$WORK/times/$1.$2.$3 us
    [ -s "$f" ] || return 0
    us=$(median_us "$f")
    awk -v us="$us" 'BEGIN { printf "%.1f", us / 1000 }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b }'; }
over() { awk -v r="$1" -v l="$2" 'BEGIN { exit !(r > l) }'; }

# ---------------------------------------------------------------- correctness check

declare -A HITS
sjgrep_hits() { # output file, check kind
    if [ "$2" = count ]; then
        local n
        n=$(tr -dc '0-9\n' <"$1" | head -n 1)
        printf '%s' "${n:-0}"
    else
        wc -l <"$1" | tr -d ' '
    fi
}

# Compares sjgrep's output with one oracle's; prints nothing when they agree.
compare_outputs() {
    local kind=$1 sj=$2 peer=$3 ref=$4 mine
    mine=$WORK/out/cmp.mine
    case $peer in
        rg_sjis) iconv -f CP932 -t UTF-8 <"$sj" >"$mine" ;;
        *) cp "$sj" "$mine" ;;
    esac
    case $kind in
        count)
            local a b
            a=$(sjgrep_hits "$sj" count) b=$(head -n 1 "$ref")
            [ "$a" = "${b:-0}" ] || echo "count $a, $peer says ${b:-0}" ;;
        tagcount)
            local a b
            a=$(wc -l <"$sj") b=$(wc -l <"$ref")
            [ "$a" = "$b" ] || echo "$a tagged lines, $peer gives $b" ;;
        area)
            tr -d '\r' <"$mine" >"$mine.lf"
            cmp -s "$mine.lf" "$ref" || echo "areas differ from $peer's -o" \
                "($(wc -l <"$mine.lf") vs $(wc -l <"$ref") lines)" ;;
        *)
            cmp -s "$mine" "$ref" || echo "output differs from $peer's ($(wc -l <"$mine") vs" \
                "$(wc -l <"$ref") lines; $(cmp "$mine" "$ref" 2>&1 | head -n 1))" ;;
    esac
}

# Runs sjgrep and the Shift-JIS-correct peers (GNU grep in the Windows-31J locale, ripgrep
# with -E shift_jis, and a Python replacement for -s) on each query, and warns where their
# selected lines differ. GNU grep in the C locale is compared too, for information only: it
# matches on trail bytes, so its count shows what the Shift-JIS handling changes.
check_queries() {
    local file=$1 name kind peer problem base_hits
    log "checking outputs on $file"
    for name in "${SELECTED[@]}"; do
        kind=$(check_kind "$name")
        base_hits=""
        if build_command sjgrep "$name" "$file"; then
            run_command "$WORK/cmd/$name.sjgrep" "$WORK/out/$name.sjgrep"
            [ ! -s "$WORK/out/$name.sjgrep.err" ] ||
                warn "$name: sjgrep wrote to stderr: $(first_line "$WORK/out/$name.sjgrep.err")"
            HITS[$name]=$(sjgrep_hits "$WORK/out/$name.sjgrep" "$kind")
        elif build_command grep_cp932 "$name" "$file"; then
            run_command "$WORK/cmd/$name.grep_cp932" "$WORK/out/$name.grep_cp932"
            HITS[$name]=$(sjgrep_hits "$WORK/out/$name.grep_cp932" "$kind")
        fi
        [ $SJGREP_READY = 1 ] && [ "$kind" != none ] || continue
        if [ "$kind" = subst ]; then
            check_substitution "$name" "$file"
            continue
        fi
        for peer in grep_cp932 rg_sjis; do
            build_command "$peer" "$name" "$file" || continue
            run_command "$WORK/cmd/$name.$peer" "$WORK/out/$name.$peer"
            problem=$(compare_outputs "$kind" "$WORK/out/$name.sjgrep" "$peer" \
                "$WORK/out/$name.$peer")
            if [ -n "$problem" ]; then
                warn "$name: $problem"
            else
                log "  $name: same as $peer ($kind)"
            fi
        done
        if build_command grep_c "$name" "$file"; then
            run_command "$WORK/cmd/$name.grep_c" "$WORK/out/$name.grep_c"
            [ "$kind" = count ] && base_hits=$(head -n 1 "$WORK/out/$name.grep_c") ||
                base_hits=$(wc -l <"$WORK/out/$name.grep_c" | tr -d ' ')
            [ "$base_hits" = "${HITS[$name]}" ] ||
                log "  $name: note: grep in the C locale gives $base_hits (it matches on trail" \
                    "bytes), sjgrep ${HITS[$name]}"
        fi
    done
}

# The replaced text of a -s query made in Python, which decodes the corpus as CP932 and so
# replaces whole characters only (sed in the Windows-31J locale takes the trail byte 0x5C of a
# replacement such as 表記 for an escape). The pattern must be a plain literal.
check_substitution() {
    local name=$1 file=$2
    parse_query "$name"
    python3 - "${P_PATS[0]}" "$P_REPL" "$WORK/$file" "$P_LETTERS" >"$WORK/out/$name.oracle" <<'PY'
import sys
old, new, path, letters = sys.argv[1:5]
count = -1 if "g" in letters else 1
with open(path, "rb") as handle:
    text = handle.read().decode("cp932")
lines = text.split("\n")
out = "\n".join(line.replace(old, new, count) for line in lines)
sys.stdout.buffer.write(out.encode("cp932"))
PY
    if cmp -s "$WORK/out/$name.sjgrep" "$WORK/out/$name.oracle"; then
        log "  $name: same as a CP932-decoding replacement in Python"
    else
        warn "$name: replaced text differs from the Python replacement" \
            "($(cmp "$WORK/out/$name.sjgrep" "$WORK/out/$name.oracle" 2>&1 | head -n 1))"
    fi
}

# ---------------------------------------------------------------- reports

PEERS=(grep_cp932 rg_sjis rg_raw grep_c ugrep_raw)
declare -A PEER_TITLE=([sjgrep]="sjgrep" [grep_cp932]="GNU grep, CP932 locale"
    [rg_sjis]="rg -E shift_jis" [rg_raw]="rg, raw bytes" [grep_c]="GNU grep, LC_ALL=C"
    [ugrep_raw]="ugrep -U, raw bytes")
# The most sjgrep may take, as a multiple of each peer's time; peers without a limit are shown
# for information (they are wrong on trail bytes or slower than the raw-byte ripgrep).
declare -A PEER_LIMIT=([grep_cp932]=1.0 [rg_sjis]=0.2 [rg_raw]=1.5)

print_table() {
    local file=$1 tag=$2 name peer sj ms r misses cell header
    local bytes
    bytes=$(stat -c %s "$WORK/$file")
    printf '\n### sjgrep and its peers: %s (%s MB), medians of %s runs in ms\n\n' \
        "$file" "$((bytes / 1048576))" "$runs"
    printf 'Corpus: %s bytes, %s lines, %s%% ASCII lines. `cat` to /dev/null: %s ms.\n' \
        "$bytes" "$(wc -l <"$WORK/$file")" "$(ascii_share "$WORK/$file")" "$(cat_ms "$file")"
    printf 'Machine: %s cores, %s. sjgrep: %s.\n' "$(nproc)" \
        "$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)" "$(sjgrep_revision)"
    printf 'Hits: selected lines (the count for -c, output lines for -m and -s). Cells: median ms\n'
    printf '(sjgrep time / peer time). Targets: at most %s.\n\n' "$(target_text)"
    header="| query | hits | sjgrep"
    for peer in "${TIMED_PEERS[@]}"; do header+=" | ${PEER_TITLE[$peer]}"; done
    printf '%s | vs own base | targets |\n' "$header"
    printf '|---|---:|---:'
    for peer in "${TIMED_PEERS[@]}"; do printf '|---:'; done
    printf '|---:|---|\n'
    for name in "${SELECTED[@]}"; do
        sj=$(median_ms "$tag" "$name" sjgrep)
        misses=""
        printf '| %s `%s` | %s | %s' "${Q_LABEL[$name]}" "$(display_args "$name")" \
            "${HITS[$name]:-}" "${sj:--}"
        for peer in "${TIMED_PEERS[@]}"; do
            ms=$(median_ms "$tag" "$name" "$peer")
            cell=${ms:--}
            if [ -n "$ms" ] && [ -n "$sj" ]; then
                r=$(ratio "$sj" "$ms")
                cell="$ms (${r}x)"
                if [ -n "${PEER_LIMIT[$peer]:-}" ] && over "$r" "${PEER_LIMIT[$peer]}"; then
                    misses+=", ${PEER_TITLE[$peer]} (limit ${PEER_LIMIT[$peer]}x)"
                fi
            fi
            printf ' | %s' "$cell"
        done
        cell="-"
        if [ -n "${Q_BASE[$name]}" ] && [ -n "$sj" ]; then
            ms=$(median_ms "$tag" "${Q_BASE[$name]}" sjgrep)
            if [ -n "$ms" ]; then
                r=$(ratio "$sj" "$ms")
                cell="${r}x of ${Q_BASE[$name]}"
                ! over "$r" "${Q_LIMIT[$name]:-1.5}" ||
                    misses+=", own base (limit ${Q_LIMIT[$name]:-1.5}x)"
            fi
        fi
        if [ -z "$sj" ]; then
            misses="-"
        elif [ -z "$misses" ]; then
            misses="met"
        else
            misses="missed: ${misses#, }"
        fi
        printf ' | %s | %s |\n' "$cell" "$misses"
    done
}

sjgrep_revision() {
    [ $SJGREP_READY = 1 ] || { printf 'not ready'; return; }
    local rev
    rev=$(git -C "$REPO" rev-parse --short HEAD 2>/dev/null)
    [ -z "$(git -C "$REPO" status --porcelain -- src 2>/dev/null | head -n 1)" ] || rev+="+changes"
    printf '%s, commit %s' "$sjgrep" "${rev:-unknown}"
}

target_text() {
    local peer out=""
    for peer in "${!PEER_LIMIT[@]}"; do out+="${PEER_LIMIT[$peer]}x of ${PEER_TITLE[$peer]}, "; done
    printf '%sand the listed multiple of sjgrep\x27s own base query' "$out"
}

display_args() {
    local -a args
    eval "args=(${Q_ARGS[$1]})"
    printf '%s' "${args[*]}" | sed 's/|/\\|/g'
}

ascii_share() {
    awk '{ n++; if ($0 !~ /[\200-\377]/) a++ } END { if (n) printf "%.1f", 100 * a / n }' "$1"
}

cat_ms() {
    printf '%s\0' cat "$1" >"$WORK/cmd/cat"
    local i
    : >"$WORK/times/cat"
    (cd "$WORK" && exec 3>/dev/null && for i in 1 2 3 4 5; do time_once cmd/cat >>times/cat; done)
    awk -v us="$(median_us "$WORK/times/cat")" 'BEGIN { printf "%.1f", us / 1000 }'
}

run_table() {
    local file
    file=$(corpus_path "$size_mb")
    make_corpus "$size_mb" || { warn "no corpus"; return; }
    check_queries "$file"
    [ "$mode" != check ] || return 0
    log "timing $((${#TIMED_PEERS[@]} + 1)) commands per query, $runs runs each"
    time_commands "$file" table sjgrep "${TIMED_PEERS[@]}"
    print_table "$file" table
}

run_linearity() {
    local mb name peer ms first
    local -a names=()
    for name in "${bench_scaling_queries[@]}"; do
        [[ " ${SELECTED[*]} " == *" $name "* ]] && names+=("$name")
    done
    local saved=("${SELECTED[@]}")
    SELECTED=("${names[@]}")
    local who=sjgrep
    [ $SJGREP_READY = 1 ] || who=grep_cp932
    for mb in "${scaling_sizes[@]}"; do
        make_corpus "$mb" || return
        time_commands "$(corpus_path "$mb")" "lin$mb" "$who"
    done
    printf '\n### Linearity: %s, medians of %s runs in ms (ms per 100 MB)\n\n' "$who" "$runs"
    printf '| query |'
    for mb in "${scaling_sizes[@]}"; do printf ' %s MB |' "$mb"; done
    printf ' %s MB / %s MB |\n|---|' "${scaling_sizes[-1]}" "${scaling_sizes[0]}"
    for mb in "${scaling_sizes[@]}"; do printf -- '---:|'; done
    printf -- '---:|\n'
    for name in "${SELECTED[@]}"; do
        printf '| %s `%s` |' "${Q_LABEL[$name]}" "$(display_args "$name")"
        first=""
        for mb in "${scaling_sizes[@]}"; do
            ms=$(median_ms "lin$mb" "$name" "$who")
            [ -n "$first" ] || first=$ms
            printf ' %s (%s) |' "${ms:--}" \
                "$(awk -v t="$ms" -v mb="$mb" 'BEGIN { if (t != "") printf "%.1f", t * 100 / mb }')"
        done
        printf ' %sx (ideal %s) |\n' "$(ratio "$ms" "$first")" "$(ratio "${scaling_sizes[-1]}" \
            "${scaling_sizes[0]}")"
    done
    SELECTED=("${saved[@]}")
}

run_memory() {
    local file name peer kb
    file=$(corpus_path "$memory_size")
    make_corpus "$memory_size" || return
    if [ ! -x /usr/bin/time ]; then
        warn "no /usr/bin/time: memory mode skipped"
        return
    fi
    printf '\n### Peak memory on %s (max RSS, MB)\n\n| query | sjgrep | %s |\n|---|---:|---:|\n' \
        "$file" "${PEER_TITLE[grep_cp932]}"
    for name in "${bench_scaling_queries[@]}"; do
        [[ " ${SELECTED[*]} " == *" $name "* ]] || continue
        printf '| %s `%s` |' "${Q_LABEL[$name]}" "$(display_args "$name")"
        for peer in sjgrep grep_cp932; do
            kb=""
            if build_command "$peer" "$name" "$file"; then
                local -a argv
                mapfile -d '' -t argv <"$WORK/cmd/$name.$peer"
                kb=$(cd "$WORK" &&
                    /usr/bin/time -f '%M' -o "$WORK/out/rss" "${argv[@]}" >/dev/null 2>&1
                    tail -n 1 "$WORK/out/rss")
            fi
            printf ' %s |' "$(awk -v kb="$kb" \
                'BEGIN { if (kb != "") printf "%.1f", kb / 1024; else printf "-" }')"
        done
        printf '\n'
    done
    printf '\nTarget: sjgrep under 16 MB.\n'
}

# ---------------------------------------------------------------- main

# shellcheck source=bench/queries.sh
source "$BENCH/queries.sh"
bench_queries
SELECTED=()
for name in "${Q_NAMES[@]}"; do
    if [ -z "$only_queries" ] || [[ ",$only_queries," == *",$name,"* ]]; then
        SELECTED+=("$name")
    fi
done
# A query's base runs too, so that its ratio can be shown.
for name in "${SELECTED[@]}"; do
    base=${Q_BASE[$name]}
    if [ -n "$base" ] && [[ " ${SELECTED[*]} " != *" $base "* ]]; then SELECTED+=("$base"); fi
done
TIMED_PEERS=()
for peer in "${PEERS[@]}"; do
    if [ -z "$only_peers" ] || [[ ",$only_peers," == *",$peer,"* ]]; then TIMED_PEERS+=("$peer"); fi
done

install_missing
prepare_locale
prepare_sjgrep
available=()
for peer in "${TIMED_PEERS[@]}"; do
    ! build_command "$peer" rare_ascii ready.txt || available+=("$peer")
done
log "peers available: ${available[*]}"

case $mode in
    table | check) run_table ;;
    linearity) run_linearity ;;
    memory) run_memory ;;
    all) run_table; run_linearity; run_memory ;;
esac

if [ ${#WARNINGS[@]} -gt 0 ]; then
    printf '\n%s warning(s):\n' "${#WARNINGS[@]}"
    printf -- '- %s\n' "${WARNINGS[@]}"
fi
