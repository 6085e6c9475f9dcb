#!/usr/bin/env bash
# Benchmarks sjgrep against GNU grep, ripgrep and ugrep on a generated Shift-JIS corpus.
#
#   bash bench/run.sh                 corpus of 200 MB, correctness check, table of medians
#   bash bench/run.sh --quick         the same on 100 MB with fewer runs
#   bash bench/run.sh --mode linearity   sjgrep on 100, 200 and 400 MB
#   bash bench/run.sh --mode memory      peak memory (max RSS) on 1 GB
#   bash bench/run.sh --mode longlines   gap queries on a corpus of 50 KB to 500 KB lines
#   bash bench/run.sh --mode longmemory  peak memory of the gap queries on long lines and 1 GB
#   bash bench/run.sh --mode pathological  (a|aa)*b and (a*)*b on one line of 100 KB to 10 MB
#   bash bench/run.sh --mode tree        the corpus split into a tree of files, searched whole
#   bash bench/run.sh --mode scaling     sjgrep on the tree with 1, 2, 4 and 8 threads
#   bash bench/run.sh --mode treecheck   the same bytes from every thread count on the tree
#   bash bench/run.sh --mode files    -c on 5,000 small files, single-threaded, against GNU grep
#   bash bench/run.sh --mode startup  a search of /dev/null: the cost of starting
#   bash bench/run.sh --help          every option
#
# It installs the missing peers and text sources from Debian's packages when it runs as root
# (ripgrep, ugrep, manpages-ja, manpages-ja-dev, skkdic), builds a Windows-31J locale for GNU
# grep into a private LOCPATH, builds sjgrep (Release) unless --sjgrep names a binary, and keeps
# every work file under bench/work/. A peer that is not there is skipped.
#
# Timing: hot cache (one untimed run first), standard output to a pipe that a separate cat
# drains, the runs of all peers of a query interleaved, and the median of the runs reported.
# Ratios are sjgrep's time divided by the peer's: below 1 means sjgrep is faster. A command that
# fails (an error message, an error status, or no end within --timeout) is not timed, and the
# table says so in its cell. The exit status is 1 when the tree check found outputs that differ
# between thread counts, else 0.
set -uo pipefail
export LC_ALL=C

BENCH=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
REPO=$(dirname "$BENCH")
WORK=${SJGREP_BENCH_WORK:-$BENCH/work}

size_mb=200
runs=7
mode=table
sjgrep=${SJGREP:-}
sjgrep_given=$sjgrep
install=1
only_queries=""
only_peers=""
scaling_sizes=(100 200 400)
memory_size=1024
long_size_mb=100
line_kb=50:500
patho_sizes=(100K 1M 10M)
thread_counts=(1 2 4 8)
cmd_timeout=60

usage() {
    cat <<'EOF'
Usage: bash bench/run.sh [options]
  --quick            100 MB corpus and tree (50 MB of long lines) and 5 runs per command
  --size MB          corpus size for the table and the tree (default 200)
  --runs N           timed runs per command (default 7); the median is reported
  --mode MODE        table (check + timing, the default), check (outputs only),
                     linearity (100/200/400 MB), memory (max RSS on 1 GB),
                     longlines (check + timing of the gap queries on long lines),
                     longmemory (max RSS of the gap queries on long lines and on 1 GB),
                     pathological (nested stars on one line of 100 KB, 1 MB, 10 MB),
                     tree (check + timing of --recursive on the corpus split into a tree),
                     scaling (sjgrep on the tree with each of --thread-counts, time and
                     max RSS; runs treecheck first), treecheck (the output of every query on
                     the tree with each thread count against one thread, byte for byte),
                     files (-c on 5,000 files of 1-5 KB), startup (a search of /dev/null),
                     all
  --sjgrep PATH      use this sjgrep binary instead of building one
  --queries A,B      run only these queries (names in bench/queries.sh)
  --peers A,B        time only these peers: grep_cp932 rg_sjis rg_raw grep_c ugrep_raw
  --scale-sizes "A B C"  corpus sizes in MB for the linearity mode (default "100 200 400")
  --memory-size MB   corpus size for the memory mode (default 1024)
  --long-size MB     size of the long-line corpus (default 100)
  --line-kb MIN:MAX  line lengths of the long-line corpus in KB (default 50:500)
  --patho-sizes "A B"  line lengths for the pathological mode, K or M suffix
                     (default "100K 1M 10M")
  --thread-counts "A B"  thread counts for the scaling and treecheck modes (default "1 2 4 8")
  --timeout SEC      a command that runs longer counts as failed (default 60)
  --no-install       do not install missing packages
Environment: SJGREP (binary), SJGREP_BENCH_WORK (work folder, default bench/work).
EOF
}

while [ $# -gt 0 ]; do
    case $1 in
        --quick) size_mb=100; long_size_mb=50; runs=5 ;;
        --size) size_mb=$2; shift ;;
        --runs) runs=$2; shift ;;
        --mode) mode=$2; shift ;;
        --sjgrep) sjgrep=$2; sjgrep_given=$2; shift ;;
        --queries) only_queries=$2; shift ;;
        --peers) only_peers=$2; shift ;;
        --scale-sizes) read -r -a scaling_sizes <<<"$2"; shift ;;
        --memory-size) memory_size=$2; shift ;;
        --long-size) long_size_mb=$2; shift ;;
        --line-kb) line_kb=$2; shift ;;
        --patho-sizes) read -r -a patho_sizes <<<"$2"; shift ;;
        --thread-counts) read -r -a thread_counts <<<"$2"; shift ;;
        --timeout) cmd_timeout=$2; shift ;;
        --no-install) install=0 ;;
        -h | --help) usage; exit 0 ;;
        *) echo "unknown option: $1" >&2; usage >&2; exit 2 ;;
    esac
    shift
done
case $mode in
    table | check | linearity | memory | longlines | longmemory | pathological | tree | scaling | \
        treecheck | files | startup | all) ;;
    *) usage >&2; exit 2 ;;
esac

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
long_corpus_path() { printf 'corpus-long-%smb.txt' "$1"; }
tree_path() { printf 'tree-%smb' "$1"; }

make_corpus() { # MB, and "long" for the corpus of long lines
    local mb=$1 file stamp want
    local -a extra=()
    if [ "${2:-}" = long ]; then
        file=$WORK/$(long_corpus_path "$mb")
        extra=(--long-lines --line-kb "$line_kb")
    else
        file=$WORK/$(corpus_path "$mb")
    fi
    stamp=$file.stamp
    want="$(cksum <"$BENCH/gen_corpus.py") $mb $(ls /usr/share/man/ja 2>/dev/null | wc -l)"
    [ ${#extra[@]} -eq 0 ] || want+=" ${extra[*]}"
    if [ -s "$file" ] && [ "$(cat "$stamp" 2>/dev/null)" = "$want" ]; then
        return 0
    fi
    log "generating $file"
    python3 "$BENCH/gen_corpus.py" --size-mb "$mb" "${extra[@]}" "$file" &&
        printf '%s\n' "$want" >"$stamp"
}

# "LINES ASCII-PERCENT LONGEST" of a file in WORK, the longest line in bytes without its CR LF;
# kept beside the file until it changes.
corpus_facts() {
    local path=$WORK/$1 key
    key=$(stat -L -c '%s %Y' "$path")
    if [ "$(head -n 1 "$path.facts" 2>/dev/null)" != "$key" ]; then
        { printf '%s\n' "$key"
            awk '{ n++; if ($0 !~ /[\200-\377]/) a++
                   l = length($0); if (substr($0, l) == "\r") l--; if (l > m) m = l }
                END { printf "%d %.1f %d\n", n, n ? 100 * a / n : 0, m }' "$path"
        } >"$path.facts"
    fi
    tail -n 1 "$path.facts"
}

# The corpus of MB split into a tree of files by gen_tree.py, made again only when the corpus
# or the generator changed; "FILES BINARIES FOLDERS BYTES" in a file beside it.
make_tree() { # MB
    local mb=$1 tree stamp want
    tree=$WORK/$(tree_path "$mb")
    stamp=$tree.stamp
    make_corpus "$mb" || return
    want="$(cksum <"$BENCH/gen_tree.py") $(cat "$WORK/$(corpus_path "$mb").stamp")"
    if [ -d "$tree" ] && [ -s "$tree.facts" ] && [ "$(cat "$stamp" 2>/dev/null)" = "$want" ]; then
        return 0
    fi
    log "making the tree $tree"
    rm -f "$stamp"
    python3 "$BENCH/gen_tree.py" "$WORK/$(corpus_path "$mb")" "$tree" >"$tree.facts" &&
        printf '%s\n' "$want" >"$stamp"
}

# ---------------------------------------------------------------- queries

Q_NAMES=()
declare -A Q_LABEL Q_BASE Q_LIMIT Q_LIMITS Q_BYTES Q_CHECK Q_CAT_LIMIT Q_ARGS

q() {
    local name=$1 label=$2
    shift 2
    Q_LABEL[$name]=$label Q_BASE[$name]="" Q_LIMIT[$name]="" Q_BYTES[$name]=""
    Q_CHECK[$name]="" Q_LIMITS[$name]="" Q_CAT_LIMIT[$name]=""
    while [ $# -gt 0 ] && [ "$1" != -- ]; do
        case $1 in
            base=*) Q_BASE[$name]=${1#base=} ;;
            limit=*) Q_LIMIT[$name]=${1#limit=} ;;
            limits=*) Q_LIMITS[$name]=${1#limits=} ;;
            bytes=*) Q_BYTES[$name]=${1#bytes=} ;;
            check=*) Q_CHECK[$name]=${1#check=} ;;
            catlimit=*) Q_CAT_LIMIT[$name]=${1#catlimit=} ;;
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

# How the outputs of a query on a file or tree compare. The outputs of a walk compare as sorted
# lines (treelines), since each program walks in its own order, or as sorted counts of the
# files that hold a selected line (treecount): grep gives a count for every file, ripgrep only
# for those. Under --grep-style, -t gives the same name:N: tags as -n.
check_kind() { # name, file or tree
    local name=$1 kind
    kind=${Q_CHECK[$name]}
    if [ -z "$kind" ]; then
        parse_query "$name"
        case $P_LETTERS in
            *z* | *w*) kind=none ;;
            *s*) kind=subst ;;
            *m*) kind=area ;;
            *c*) kind=count ;;
            *t*) kind=tagcount ;;
            *n*) kind=tags ;;
            *) kind=lines ;;
        esac
    fi
    if [ -d "$WORK/$2" ]; then
        case $kind in
            none | subst) ;;
            count) kind=treecount ;;
            *) kind=treelines ;;
        esac
    fi
    printf '%s' "$kind"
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

# The options of a peer for a search of one file (PEER_WALK=file) or of a tree (PEER_WALK=tree),
# in WALK_OPTS. A file's lines come without its name. A tree is walked with every file's name
# before its lines (sjgrep in grep's output forms, so that the outputs compare), files holding
# NUL bytes passed over (grep's -I; ripgrep's default for the files of a walk, so not -a), and
# ripgrep not told to leave out what ignore files name.
walk_options() { # peer, file or tree
    case $2.$1 in
        file.sjgrep) WALK_OPTS=(-h) ;;
        tree.sjgrep) WALK_OPTS=(--recursive --grep-style) ;;
        file.grep_*) WALK_OPTS=() ;;
        tree.grep_* | tree.ugrep_raw) WALK_OPTS=(-r -I) ;;
        file.rg_sjis) WALK_OPTS=(--no-filename) ;;
        file.rg_raw | file.ugrep_raw) WALK_OPTS=(--no-filename -a) ;;
        tree.rg_*) WALK_OPTS=(--no-ignore) ;;
    esac
}

# Writes the argument vector of a peer's command for a query, NUL-separated, to
# $WORK/cmd/NAME.PEER; fails when the peer cannot run the query. A directory is searched as a
# tree. Peer sjgrep_jN is sjgrep with --threads=N.
build_command() {
    local peer=$1 name=$2 file=$3 p walk=file
    local -a argv
    parse_query "$name"
    [ ! -d "$WORK/$file" ] || walk=tree
    if [[ $peer == sjgrep* ]]; then
        [ $SJGREP_READY = 1 ] || return 1
        walk_options sjgrep "$walk"
        argv=("$sjgrep" "${WALK_OPTS[@]}")
        [ "$peer" = sjgrep ] || argv+=("--threads=${peer#sjgrep_j}")
        for p in "${P_ARGS[@]}"; do argv+=("$(to_sjis "$p")"); done
    else
        peer_options "$P_LETTERS" || return 1
        walk_options "$peer" "$walk"
        case $peer in
            grep_cp932)
                [ $HAVE_CP932 = 1 ] || return 1
                argv=(env "LOCPATH=$LOCDIR" "LC_ALL=$CP932_LOCALE" grep "${WALK_OPTS[@]}" -E
                    "${PEER_OPTS[@]}")
                for p in "${P_PATS[@]}"; do argv+=(-e "$(to_sjis "$p")"); done ;;
            grep_c)
                argv=(env LC_ALL=C grep "${WALK_OPTS[@]}" -E "${PEER_OPTS[@]}")
                for p in "${P_PATS[@]}"; do
                    if [ -n "${Q_BYTES[$name]}" ]; then
                        argv+=(-e "$(escapes_to_ere "${Q_BYTES[$name]}")")
                    else
                        argv+=(-e "$(byte_pattern "$(to_sjis "$p")" cmeta)")
                    fi
                done ;;
            rg_sjis | rg_raw)
                command -v rg >/dev/null || return 1
                argv=(rg --no-config "${WALK_OPTS[@]}" -N --color=never "${PEER_OPTS[@]}")
                if [ "$peer" = rg_sjis ]; then
                    argv+=(-E shift_jis)
                    for p in "${P_PATS[@]}"; do argv+=(-e "$p"); done
                else
                    for p in "${P_PATS[@]}"; do
                        argv+=(-e "(?-u:${Q_BYTES[$name]:-$(byte_pattern "$(to_sjis "$p")" esc)})")
                    done
                fi ;;
            ugrep_raw)
                command -v ugrep >/dev/null || return 1
                argv=(ugrep "${WALK_OPTS[@]}" --color=never -U -E "${PEER_OPTS[@]}")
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

run_command() { # command file, output file; returns the command's status (124: timed out)
    local -a argv
    mapfile -d '' -t argv <"$1"
    (cd "$WORK" && timeout "$cmd_timeout" "${argv[@]}" >"$2" 2>"$2.err")
}

# Why a run failed, in a few words for a table cell: timed out, the first line of its error
# output (such as "Re error"), or its exit status.
failure_reason() { # status, error output file
    if [ "$1" = 124 ]; then
        printf 'timed out after %ss' "$cmd_timeout"
    elif [ -s "$2" ]; then
        first_line "$2" | tr -d '\r\n' | tr '|' '/' | head -c 60
        [ "$1" = 0 ] || printf ', exit %s' "$1"
    else
        printf 'exit %s' "$1"
    fi
}

# The failures met so far: FAILED[TAG.NAME.PEER] for a timing run, CHECK_FAILED[FILE.NAME.PEER]
# for the output check (which the timing then does not repeat), each holding the reason.
declare -A FAILED CHECK_FAILED PATHO_HITS

# Reads a file, or every file of a tree, to /dev/null (which fills the cache).
read_all() { # file or tree in WORK
    if [ -d "$WORK/$1" ]; then
        find "$WORK/$1" -type f -exec cat {} + >/dev/null
    else
        cat "$WORK/$1" >/dev/null
    fi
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
    read_all "$file"
    # `cat` of the file (or of every file of the tree) to /dev/null, in every round beside the
    # queries: the cost of reading it.
    if [ -d "$WORK/$file" ]; then
        printf '%s\0' find "$file" -type f -exec cat {} + >"$WORK/cmd/$tag.cat"
    else
        printf '%s\0' cat "$file" >"$WORK/cmd/$tag.cat"
    fi
    : >"$WORK/times/$tag.cat"
    exec 3> >(cat >/dev/null)
    cd "$WORK" || return 1
    local pair round
    local -a kept=()
    for pair in "${pairs[@]}"; do
        unset "FAILED[$tag.$pair]"
        if [ -n "${CHECK_FAILED[$file.$pair]:-}" ]; then
            FAILED[$tag.$pair]=${CHECK_FAILED[$file.$pair]}
        elif warm_up "$pair"; then
            kept+=("$pair")
            continue
        else
            FAILED[$tag.$pair]=$(failure_reason "$WARM_STATUS" out/warm.err)
            warn "${pair#*.} failed on ${pair%%.*} ($file), not timed: ${FAILED[$tag.$pair]}"
        fi
        rm -f "times/$tag.$pair"
    done
    for ((round = 1; round <= runs; round++)); do
        for pair in "${kept[@]}"; do time_once "cmd/$pair" >>"times/$tag.$pair"; done
        time_once "cmd/$tag.cat" 3>/dev/null >>"times/$tag.cat"
        log "  round $round of $runs done"
    done
    cd "$OLDPWD" || return 1
    exec 3>&-
}

# The untimed first run of a command, which also fills the cache; fails when the command
# writes to standard error, ends with an error status (2 and above for the peers) or runs out
# of time. Its status is left in WARM_STATUS.
warm_up() {
    local -a argv
    local limit=2
    mapfile -d '' -t argv <"cmd/$1"
    timeout "$cmd_timeout" "${argv[@]}" >&3 2>out/warm.err
    WARM_STATUS=$?
    [[ $1 != *.sjgrep* ]] || limit=126
    [ ! -s out/warm.err ] && [ $WARM_STATUS -lt $limit ] && [ $WARM_STATUS != 124 ]
}

median_ms() { median_file_ms "$WORK/times/$1.$2.$3"; } # tag name peer

median_file_ms() { # a file of times in microseconds: their median in ms with one decimal, or empty
    local us
    [ -s "$1" ] || return 0
    us=$(median_us "$1")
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
    elif [ "$2" = treecount ]; then
        awk -F: '{ n += $NF } END { printf "%d", n }' "$1"
    else
        wc -l <"$1" | tr -d ' '
    fi
}

# The output of a walk in sorted lines, without the counts of 0 for treecount.
sorted_output() { # kind
    if [ "$1" = treecount ]; then
        grep -av ':0$' | sort
    else
        sort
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
        treelines | treecount)
            local theirs=$WORK/out/cmp.theirs
            sorted_output "$kind" <"$mine" >"$mine.sorted"
            sorted_output "$kind" <"$ref" >"$theirs.sorted"
            cmp -s "$mine.sorted" "$theirs.sorted" || echo "sorted output differs from" \
                "$peer's ($(wc -l <"$mine.sorted") vs $(wc -l <"$theirs.sorted") lines;" \
                "$(cmp "$mine.sorted" "$theirs.sorted" 2>&1 | head -n 1))" ;;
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
    local file=$1 name kind peer problem base_hits status
    log "checking outputs on $file"
    for name in "${SELECTED[@]}"; do
        kind=$(check_kind "$name" "$file")
        base_hits=""
        for peer in sjgrep grep_cp932 rg_sjis; do unset "CHECK_FAILED[$file.$name.$peer]"; done
        if build_command sjgrep "$name" "$file"; then
            run_command "$WORK/cmd/$name.sjgrep" "$WORK/out/$name.sjgrep"
            status=$?
            if [ -s "$WORK/out/$name.sjgrep.err" ] || [ $status = 124 ] || [ $status -ge 126 ]
            then
                CHECK_FAILED[$file.$name.sjgrep]=$(failure_reason $status \
                    "$WORK/out/$name.sjgrep.err")
                warn "$name: sjgrep failed on $file: ${CHECK_FAILED[$file.$name.sjgrep]}"
                HITS[$name]=""
                if check_peer grep_cp932 "$name" "$file"; then
                    HITS[$name]="$(sjgrep_hits "$WORK/out/$name.grep_cp932" "$kind") by GNU grep"
                fi
                continue
            fi
            HITS[$name]=$(sjgrep_hits "$WORK/out/$name.sjgrep" "$kind")
        elif check_peer grep_cp932 "$name" "$file"; then
            HITS[$name]=$(sjgrep_hits "$WORK/out/$name.grep_cp932" "$kind")
        fi
        [ $SJGREP_READY = 1 ] && [ "$kind" != none ] || continue
        if [ "$kind" = subst ]; then
            check_substitution "$name" "$file"
            continue
        fi
        for peer in grep_cp932 rg_sjis; do
            check_peer "$peer" "$name" "$file" || continue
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
            base_hits=$(sjgrep_hits "$WORK/out/$name.grep_c" "$kind")
            [ "$base_hits" = "${HITS[$name]}" ] ||
                log "  $name: note: grep in the C locale gives $base_hits (it matches on trail" \
                    "bytes), sjgrep ${HITS[$name]}"
        fi
    done
}

# Runs a peer's command of a query for the check, into $WORK/out/NAME.PEER; fails when the peer
# cannot run the query, or when it ran out of time or ended with an error status (the failure
# is then kept, so that the timing does not repeat it).
check_peer() { # peer, name, file
    local status
    build_command "$1" "$2" "$3" || return 1
    run_command "$WORK/cmd/$2.$1" "$WORK/out/$2.$1"
    status=$?
    [ $status -ge 2 ] || return 0
    CHECK_FAILED[$3.$2.$1]=$(failure_reason $status "$WORK/out/$2.$1.err")
    warn "$2: $1 failed on $3: ${CHECK_FAILED[$3.$2.$1]}"
    return 1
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
# The same for the search of a tree, where every query is held to these (GNU grep, which uses
# one core, is shown for information).
declare -A TREE_LIMIT=([rg_sjis]=0.3 [rg_raw]=1.0)

# The heading and the description of the file or tree searched; `cat` is its median in ms.
describe_input() { # file or tree in WORK, cat median
    local bytes facts
    if [ -d "$WORK/$1" ]; then
        read -r -a facts <"$WORK/$1.facts"
        printf '\n### sjgrep and its peers: the tree %s (%s MB), medians of %s runs in ms\n\n' \
            "$1" "$((facts[3] / 1048576))" "$runs"
        printf 'Tree: %s bytes in %s files (%s of them with a NUL byte after their first line),' \
            "${facts[3]}" "${facts[0]}" "${facts[1]}"
        printf ' %s folders. `cat` of every file to /dev/null: %s ms (median of the rounds).\n' \
            "${facts[2]}" "$2"
        printf 'Commands: sjgrep --recursive --grep-style, grep -r -I, rg --no-ignore, ugrep -r -I;'
        printf ' each with its default threads.\n'
        return
    fi
    bytes=$(stat -L -c %s "$WORK/$1")
    read -r -a facts <<<"$(corpus_facts "$1")"
    printf '\n### sjgrep and its peers: %s (%s MB), medians of %s runs in ms\n\n' \
        "$1" "$((bytes / 1048576))" "$runs"
    printf 'Corpus: %s bytes, %s lines, %s%% ASCII lines, longest line %s bytes. `cat` to' \
        "$bytes" "${facts[0]}" "${facts[1]}" "${facts[2]}"
    printf ' /dev/null: %s ms (median of the rounds).\n' "$2"
}

print_table() {
    local file=$1 tag=$2 name peer sj ms r misses cell header limit own_limits walk=file
    local cat_median
    local -A own=()
    [ ! -d "$WORK/$file" ] || walk=tree
    cat_median=$(median_file_ms "$WORK/times/$tag.cat")
    describe_input "$file" "$cat_median"
    printf 'Machine: %s cores, %s. sjgrep: %s.\n' "$(nproc)" \
        "$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)" "$(sjgrep_revision)"
    printf 'Hits: selected lines (the count for -c, output lines for -m and -s). Cells: median ms\n'
    printf '(sjgrep time / peer time); `cat` is the file to /dev/null, timed in the same rounds.\n'
    printf 'Targets: at most %s.\n\n' "$(target_text "$walk")"
    header="| query | hits | sjgrep"
    for peer in "${TIMED_PEERS[@]}"; do header+=" | ${PEER_TITLE[$peer]}"; done
    printf '%s | cat | vs own base | targets |\n' "$header"
    printf '|---|---:|---:'
    for peer in "${TIMED_PEERS[@]}"; do printf '|---:'; done
    printf '|---:|---:|---|\n'
    for name in "${SELECTED[@]}"; do
        sj=$(median_ms "$tag" "$name" sjgrep)
        misses=""
        own_limits=""
        [ $walk = tree ] || own_limits=${Q_LIMITS[$name]}
        [ -z "$own_limits" ] || own[$own_limits]+=", \`$(display_args "$name")\`"
        printf '| %s `%s` | %s | %s' "${Q_LABEL[$name]}" "$(display_args "$name")" \
            "${HITS[$name]:-}" "$(time_cell "$tag" "$name" sjgrep "$sj")"
        for peer in "${TIMED_PEERS[@]}"; do
            ms=$(median_ms "$tag" "$name" "$peer")
            cell=$(time_cell "$tag" "$name" "$peer" "$ms")
            if [ -n "$ms" ] && [ -n "$sj" ]; then
                r=$(ratio "$sj" "$ms")
                cell="$ms (${r}x)"
                limit=$(peer_limit "$name" "$peer" "$walk")
                if [ -n "$limit" ] && over "$r" "$limit"; then
                    misses+=", ${PEER_TITLE[$peer]} (limit ${limit}x)"
                fi
            fi
            printf ' | %s' "$cell"
        done
        cell="-"
        if [ -n "$sj" ] && [ -n "$cat_median" ]; then
            r=$(ratio "$sj" "$cat_median")
            cell="$cat_median (${r}x)"
            [ -z "${Q_CAT_LIMIT[$name]}" ] || ! over "$r" "${Q_CAT_LIMIT[$name]}" ||
                misses+=", cat (limit ${Q_CAT_LIMIT[$name]}x)"
        fi
        printf ' | %s' "$cell"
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
        if [ -n "${FAILED[$tag.$name.sjgrep]:-}" ]; then
            misses="missed: sjgrep failed"
        elif [ -z "$sj" ]; then
            misses="-"
        elif [ -z "$misses" ]; then
            misses="met"
        else
            misses="missed: ${misses#, }"
        fi
        printf ' | %s | %s |\n' "$cell" "$misses"
    done
    for own_limits in "${!own[@]}"; do
        printf '\nTargets of %s, in place of the common ones: at most' "${own[$own_limits]#, }"
        for cell in ${own_limits//,/ }; do
            printf ' %sx of %s;' "${cell#*:}" "${PEER_TITLE[${cell%%:*}]}"
        done
        printf ' and sjgrep must not fail.\n'
    done
}

# A cell of the timing table: the median, or why the command was not timed, or "-" when the
# peer cannot run the query.
time_cell() { # tag, name, peer, median
    if [ -n "$4" ]; then
        printf '%s' "$4"
    elif [ -n "${FAILED[$1.$2.$3]:-}" ]; then
        printf 'failed: %s' "${FAILED[$1.$2.$3]}"
    else
        printf -- '-'
    fi
}

# The most time sjgrep may take on a query as a multiple of a peer's: on a tree the tree's limit,
# on a file the query's own limits when it has them, else the common one; empty when there is
# none.
peer_limit() { # name, peer, file or tree
    local item
    if [ "$3" = tree ]; then
        printf '%s' "${TREE_LIMIT[$2]:-}"
        return
    fi
    if [ -z "${Q_LIMITS[$1]}" ]; then
        printf '%s' "${PEER_LIMIT[$2]:-}"
        return
    fi
    for item in ${Q_LIMITS[$1]//,/ }; do
        [ "${item%%:*}" != "$2" ] || printf '%s' "${item#*:}"
    done
}

sjgrep_revision() {
    [ $SJGREP_READY = 1 ] || { printf 'not ready'; return; }
    local rev
    rev=$(git -C "$REPO" rev-parse --short HEAD 2>/dev/null)
    [ -z "$(git -C "$REPO" status --porcelain -- src 2>/dev/null | head -n 1)" ] || rev+="+changes"
    if [ -n "$sjgrep_given" ]; then
        printf '%s (given; work tree at commit %s)' "$sjgrep" "${rev:-unknown}"
    else
        printf '%s, commit %s' "$sjgrep" "${rev:-unknown}"
    fi
}

target_text() { # file or tree
    local peer out="" table=PEER_LIMIT
    [ "$1" != tree ] || table=TREE_LIMIT
    local -n limits=$table
    for peer in "${!limits[@]}"; do out+="${limits[$peer]}x of ${PEER_TITLE[$peer]}, "; done
    printf '%sand the listed multiple of sjgrep\x27s own base query (and of `cat`, where a' "$out"
    printf ' query names one)'
}

display_args() {
    local -a args
    eval "args=(${Q_ARGS[$1]})"
    printf '%s' "${args[*]}" | sed 's/|/\\|/g'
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
                    /usr/bin/time -f '%M' -o "$WORK/out/rss" "${argv[@]}" > >(cat >/dev/null) 2>&1
                    tail -n 1 "$WORK/out/rss")
            fi
            printf ' %s |' "$(awk -v kb="$kb" \
                'BEGIN { if (kb != "") printf "%.1f", kb / 1024; else printf "-" }')"
        done
        printf '\n'
    done
    printf '\nTarget: sjgrep under 16 MB.\n'
}

# Whether a query passes the --queries filter.
chosen() { [ -z "$only_queries" ] || [[ ",$only_queries," == *",$1,"* ]]; }

# The gap queries on the corpus of long lines: the output check, then the timing table.
run_longlines() {
    local file name
    local -a names=() saved=("${SELECTED[@]}")
    for name in "${bench_longline_queries[@]}"; do ! chosen "$name" || names+=("$name"); done
    [ ${#names[@]} -gt 0 ] || return 0
    file=$(long_corpus_path "$long_size_mb")
    make_corpus "$long_size_mb" long || { warn "no long-line corpus"; return; }
    SELECTED=("${names[@]}")
    check_queries "$file"
    log "timing $((${#TIMED_PEERS[@]} + 1)) commands per query on $file, $runs runs each"
    time_commands "$file" long sjgrep "${TIMED_PEERS[@]}"
    print_table "$file" long
    SELECTED=("${saved[@]}")
}

# The max RSS in KB of one run of a peer's command of a query on a file, in RSS_KB; fails, with
# the reason in RSS_FAIL, when the run fails as warm_up judges it. Standard output goes to a
# pipe: GNU grep stops at the first match when it writes to /dev/null.
peak_rss() { # peer, name, file
    local -a argv
    local status limit=2
    RSS_KB="" RSS_FAIL=""
    build_command "$1" "$2" "$3" || return 1
    mapfile -d '' -t argv <"$WORK/cmd/$2.$1"
    (cd "$WORK" && /usr/bin/time -f '%M' -o out/rss timeout "$cmd_timeout" "${argv[@]}" \
        > >(cat >/dev/null) 2>out/rss.err)
    status=$?
    RSS_KB=$(tail -n 1 "$WORK/out/rss")
    [[ $1 != sjgrep* ]] || limit=126
    if [ -s "$WORK/out/rss.err" ] || [ $status -ge $limit ] || [ $status = 124 ]; then
        RSS_FAIL=$(failure_reason $status "$WORK/out/rss.err")
        return 1
    fi
}

mb_of_kb() { awk -v kb="$1" 'BEGIN { printf "%.1f", kb / 1024 }'; }

# Peak memory of the gap queries on the long-line corpus and on the memory mode's corpus. The
# limit on each file is four times its longest line plus 8 MB: a line may be held with room
# for its successor, but the matcher's work space must not grow with the line beyond that.
run_longmemory() {
    local name file peer longest limit cell misses
    local -a names=() files=()
    local -A limit_kb=()
    if [ ! -x /usr/bin/time ]; then
        warn "no /usr/bin/time: longmemory mode skipped"
        return
    fi
    for name in "${bench_longline_queries[@]}"; do ! chosen "$name" || names+=("$name"); done
    [ ${#names[@]} -gt 0 ] || return 0
    ! make_corpus "$long_size_mb" long || files+=("$(long_corpus_path "$long_size_mb")")
    ! make_corpus "$memory_size" || files+=("$(corpus_path "$memory_size")")
    printf '\n### Peak memory of the gap queries (max RSS in MB)\n\n'
    for file in "${files[@]}"; do
        read -r _ _ longest <<<"$(corpus_facts "$file")"
        limit_kb[$file]=$(((4 * longest + 1023) / 1024 + 8192))
        printf -- '- %s: %s bytes, longest line %s bytes; limit 4 x %s + 8 = %s MB\n' "$file" \
            "$(stat -L -c %s "$WORK/$file")" "$longest" \
            "$(awk -v b="$longest" 'BEGIN { printf "%.2f", b / 1048576 }')" \
            "$(mb_of_kb "${limit_kb[$file]}")"
    done
    printf '\nCells: max RSS of one run, standard output to a pipe. Targets: sjgrep within the'
    printf ' limit of each file;\n%s for information.\n\n| query |' "${PEER_TITLE[grep_cp932]}"
    for file in "${files[@]}"; do
        printf ' sjgrep, %s | %s, %s |' "$file" "${PEER_TITLE[grep_cp932]}" "$file"
    done
    printf ' targets |\n|---|'
    for file in "${files[@]}"; do printf -- '---:|---:|'; done
    printf -- '---|\n'
    for name in "${names[@]}"; do
        printf '| %s `%s` |' "${Q_LABEL[$name]}" "$(display_args "$name")"
        misses=""
        for file in "${files[@]}"; do
            for peer in sjgrep grep_cp932; do
                if peak_rss "$peer" "$name" "$file"; then
                    cell=$(mb_of_kb "$RSS_KB")
                    if [ "$peer" = sjgrep ] && [ "$RSS_KB" -gt "${limit_kb[$file]}" ]; then
                        misses+=", $file (limit $(mb_of_kb "${limit_kb[$file]}") MB)"
                    fi
                elif [ -n "$RSS_FAIL" ]; then
                    cell="failed: $RSS_FAIL"
                    [ "$peer" != sjgrep ] || misses+=", sjgrep failed on $file"
                    [ "$peer" != sjgrep ] || warn "$name: sjgrep failed on $file: $RSS_FAIL"
                else
                    cell=-
                    [ "$peer" != sjgrep ] || misses+=", no sjgrep"
                fi
                printf ' %s |' "$cell"
            done
        done
        printf ' %s |\n' "$( [ -z "$misses" ] && printf met || printf 'missed: %s' "${misses#, }")"
    done
}

# Bytes of a size written as a number with an optional K or M suffix (KiB, MiB).
size_bytes() {
    case $1 in
        *[Kk]) printf '%s' $((${1%?} * 1024)) ;;
        *[Mm]) printf '%s' $((${1%?} * 1048576)) ;;
        *) printf '%s' $(($1)) ;;
    esac
}

size_text() {
    case $1 in
        *[Kk]) printf '%s KB' "${1%?}" ;;
        *[Mm]) printf '%s MB' "${1%?}" ;;
        *) printf '%s bytes' "$1" ;;
    esac
}

# One line of BYTES bytes "a" and CR LF; kind "ab" puts " b" before the CR LF.
make_patho_line() { # file, bytes, kind
    local path=$WORK/$1 want=$(($2 + 2))
    [ "$3" = a ] || want=$((want + 2))
    [ "$(stat -L -c %s "$path" 2>/dev/null)" = "$want" ] && return 0
    { head -c "$2" /dev/zero | tr '\0' a; [ "$3" = a ] || printf ' b'; printf '\r\n'; } >"$path"
}

# Nested stars over one line of "a", for each length of --patho-sizes: a line of "a" only, so
# that no match exists (a prefilter on the required "b" may settle it without the matcher), and
# the same line ending in " b", which reaches the matcher and fails from every start before the
# b. Bounded work shows as a time per MB that does not grow with the line.
# Many small files: the corpus's first lines cut into files_count files of 1 to 5 KB (whole
# lines, a seeded choice of sizes), listed in one order for every command; `-c 表示` over the list
# through xargs, sjgrep on one thread against GNU grep in the CP932 locale. The counts must agree.
files_count=5000
files_word=表示
run_files() {
    local dir=$WORK/files list=$WORK/files.list corpus pattern r
    corpus=$WORK/$(corpus_path 100)
    make_corpus 100 || { warn "no corpus"; return; }
    if [ "$(wc -l 2>/dev/null <"$list")" != "$files_count" ]; then
        rm -rf "$dir"
        mkdir -p "$dir"
        python3 - "$corpus" "$dir" "$files_count" <<'PY' || { warn "no small files"; return; }
import random, sys
corpus, folder, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
rng = random.Random(18)
with open(corpus, "rb") as f:
    lines = f.read(count * 5200).split(b"\n")[:-1]
at = 0
for i in range(count):
    want, chunk = rng.randint(1024, 5120), []
    while sum(map(len, chunk)) < want and at < len(lines):
        chunk.append(lines[at] + b"\n")
        at += 1
    with open(f"{folder}/f{i:04d}.txt", "wb") as out:
        out.write(b"".join(chunk))
PY
        (cd "$WORK" && ls files | sed 's|^|files/|') >"$list"
    fi
    pattern=$(to_sjis "$files_word")
    printf '%s\0' xargs -a files.list "$sjgrep" --grep-style -j 1 -c "$pattern" >"$WORK/cmd/files.sjgrep"
    printf '%s\0' xargs -a files.list env "LOCPATH=$LOCDIR" "LC_ALL=$CP932_LOCALE" grep -c \
        "$pattern" >"$WORK/cmd/files.grep_cp932"
    run_command "$WORK/cmd/files.sjgrep" "$WORK/out/files.sjgrep"
    run_command "$WORK/cmd/files.grep_cp932" "$WORK/out/files.grep_cp932"
    cmp -s "$WORK/out/files.sjgrep" "$WORK/out/files.grep_cp932" ||
        warn "files: the counts of sjgrep and GNU grep differ"
    time_pairs files sjgrep grep_cp932
    r=$(ratio "$(median_ms files files sjgrep)" "$(median_ms files files grep_cp932)")
    printf '\n### %s files of 1-5 KB, `-c %s` through xargs, one thread (medians of %s runs, ms)\n\n' \
        "$files_count" "$files_word" "$runs"
    printf '| sjgrep -j 1 | GNU grep, CP932 locale | ratio | target |\n|---:|---:|---:|---|\n'
    printf '| %s | %s | %sx | %s |\n' "$(median_ms files files sjgrep)" \
        "$(median_ms files files grep_cp932)" "$r" "$(over "$r" 1.0 && echo "missed (1.0x)" || echo met)"
}

# Start-up: `x` searched in /dev/null, 50 times in a row per timed run, sjgrep against GNU grep.
run_startup() {
    local r
    printf '%s\0' sh -c 'i=0; while [ $i -lt 50 ]; do "$0" x /dev/null; i=$((i + 1)); done' \
        "$sjgrep" >"$WORK/cmd/startup.sjgrep"
    printf '%s\0' sh -c 'i=0; while [ $i -lt 50 ]; do "$0" x /dev/null; i=$((i + 1)); done' \
        "$(command -v grep)" >"$WORK/cmd/startup.grep"
    time_pairs startup sjgrep grep
    r=$(ratio "$(median_ms startup startup sjgrep)" "$(median_ms startup startup grep)")
    printf '\n### Start-up: `x` in /dev/null, 50 runs in a row (medians of %s, ms)\n\n' "$runs"
    printf '| sjgrep | GNU grep | ratio | target |\n|---:|---:|---:|---|\n'
    printf '| %s | %s | %sx | %s |\n' "$(median_ms startup startup sjgrep)" \
        "$(median_ms startup startup grep)" "$r" "$(over "$r" 1.2 && echo "missed (1.2x)" || echo met)"
}

# Times the command files cmd/NAME.PEER of the listed peers, interleaved round by round after one
# untimed run each, into times/NAME.NAME.PEER.
time_pairs() { # name, peers...
    local name=$1 peer round
    shift
    exec 3> >(cat >/dev/null)
    cd "$WORK" || return 1
    for peer in "$@"; do
        : >"times/$name.$name.$peer"
        time_once "cmd/$name.$peer" >/dev/null
    done
    for ((round = 1; round <= runs; round++)); do
        for peer in "$@"; do time_once "cmd/$name.$peer" >>"times/$name.$name.$peer"; done
    done
    cd "$OLDPWD" || return 1
    exec 3>&-
}

run_pathological() {
    local name size kind file peer ms prev prev_size bytes growth
    local -a names=() peers=(sjgrep) kinds=(a ab) saved=("${SELECTED[@]}") sizes=()
    local -A kind_text=([a]='`a` only, no b' [ab]='`a` then ` b`')
    for name in "${PATHO_NAMES[@]}"; do ! chosen "$name" || names+=("$name"); done
    [ ${#names[@]} -gt 0 ] || return 0
    for peer in grep_cp932 rg_raw; do
        [[ " ${TIMED_PEERS[*]} " != *" $peer "* ]] || peers+=("$peer")
    done
    for size in "${patho_sizes[@]}"; do
        if ! bytes=$(size_bytes "$size" 2>/dev/null) || [ "$bytes" -le 0 ]; then
            warn "pathological: bad size $size"
            continue
        fi
        sizes+=("$size")
    done
    SELECTED=("${names[@]}")
    for size in "${sizes[@]}"; do
        for kind in "${kinds[@]}"; do
            file=patho-$kind-$size.txt
            make_patho_line "$file" "$(size_bytes "$size")" "$kind"
            check_queries "$file"
            for name in "${names[@]}"; do PATHO_HITS[$kind.$name]=${HITS[$name]:-}; done
            log "timing the pathological queries on $file"
            time_commands "$file" "patho.$kind.$size" "${peers[@]}"
        done
    done
    SELECTED=("${saved[@]}")
    printf '\n### Pathological expressions on one line of `a`, medians of %s runs in ms' "$runs"
    printf ' (in brackets: ms per MB of line)\n\n'
    printf 'Hits: the count of the largest line. Growth: the time on the longest line divided by'
    printf ' the time on the one\nbefore it; linear growth is the ratio of their lengths.\n\n'
    printf '| query | line | hits | program |'
    for size in "${sizes[@]}"; do printf ' %s |' "$(size_text "$size")"; done
    printf ' growth |\n|---|---|---:|---|'
    for size in "${sizes[@]}"; do printf -- '---:|'; done
    printf -- '---|\n'
    for name in "${names[@]}"; do
        for kind in "${kinds[@]}"; do
            for peer in "${peers[@]}"; do
                printf '| %s `%s` | %s | %s | %s |' "${Q_LABEL[$name]}" \
                    "$(display_args "$name")" "${kind_text[$kind]}" \
                    "${PATHO_HITS[$kind.$name]:-}" "${PEER_TITLE[$peer]}"
                prev="" prev_size="" ms=""
                for size in "${sizes[@]}"; do
                    prev=$ms
                    ms=$(median_ms "patho.$kind.$size" "$name" "$peer")
                    if [ -n "$ms" ]; then
                        printf ' %s (%s) |' "$ms" "$(awk -v t="$ms" -v b="$(size_bytes "$size")" \
                            'BEGIN { printf "%.1f", t * 1048576 / b }')"
                    else
                        printf ' %s |' "$(time_cell "patho.$kind.$size" "$name" "$peer" "")"
                    fi
                    [ "$size" = "${sizes[-1]}" ] || prev_size=$size
                done
                growth=-
                if [ ${#sizes[@]} -ge 2 ] && [ -n "$ms" ] && [ -n "$prev" ]; then
                    growth="$(ratio "$ms" "$prev")x (linear: $(ratio \
                        "$(size_bytes "${sizes[-1]}")" "$(size_bytes "$prev_size")")x)"
                fi
                printf ' %s |\n' "$growth"
            done
        done
    done
}

# ---------------------------------------------------------------- trees

# The queries of the table on the corpus split into a tree, searched whole by every peer: the
# output check (sorted lines against GNU grep's and ripgrep's), then the timing table. -s is
# left out: over a tree it writes every file, replaced, one after the other, without names.
run_tree() {
    local tree name
    local -a names=() saved=("${SELECTED[@]}")
    tree=$(tree_path "$size_mb")
    make_tree "$size_mb" || { warn "no tree"; return; }
    for name in "${SELECTED[@]}"; do
        [ "$(check_kind "$name" "$tree")" = subst ] || names+=("$name")
    done
    SELECTED=("${names[@]}")
    check_queries "$tree"
    log "timing $((${#TIMED_PEERS[@]} + 1)) commands per query on $tree, $runs runs each"
    time_commands "$tree" tree sjgrep "${TIMED_PEERS[@]}"
    print_table "$tree" tree
    SELECTED=("${saved[@]}")
}

# Whether sjgrep takes --threads: two threads on one file must give its selected line.
threads_ready() {
    local got
    [ $SJGREP_READY = 1 ] || { warn "no sjgrep: $mode skipped"; return 1; }
    got=$(cd "$WORK" && timeout 10 "$sjgrep" --threads=2 -h xyz ready.txt 2>/dev/null |
        od -An -tx1 | tr -d ' \n')
    [ "$got" = 78797a0d0a ] && return 0
    warn "sjgrep does not take --threads (got '$got'): $mode skipped"
    return 1
}

# One run of sjgrep with THREADS threads on a query over the tree, in grep's output forms
# (form grep) or its own (form own): standard output into OUT, standard error into OUT.err and
# the exit status into OUT.status.
run_threads() { # threads, name, tree, form, out
    local -a argv kept=()
    local a
    build_command "sjgrep_j$1" "$2" "$3" || return 1
    mapfile -d '' -t argv <"$WORK/cmd/$2.sjgrep_j$1"
    for a in "${argv[@]}"; do
        [ "$4" = grep ] || [ "$a" != --grep-style ] || continue
        kept+=("$a")
    done
    (cd "$WORK" && timeout "$cmd_timeout" "${kept[@]}" >"$5" 2>"$5.err"; echo $? >"$5.status")
}

# Where two runs of run_threads differ, in a few words; nothing when they agree.
threads_difference() { # out of one thread, out of the other
    local part where found=""
    cmp -s "$1.status" "$2.status" ||
        found+="; exit status $(cat "$2.status"), not $(cat "$1.status")"
    for part in "" .err; do
        cmp -s "$1$part" "$2$part" && continue
        where=$(cmp "$1$part" "$2$part" 2>&1 | sed -n 's/.* differ: /first difference at /p')
        [ -n "$where" ] ||
            where="$(stat -c %s "$2$part") bytes, not $(stat -c %s "$1$part"); one begins the other"
        found+="; standard $([ -z "$part" ] && echo output || echo error): $where"
    done
    printf '%s' "${found#; }"
}

# Every query on the tree (-s too) with each of --thread-counts, in sjgrep's own output forms
# and in grep's, against one thread: standard output, standard error and exit status byte for
# byte. A difference fails the run (exit status 1).
THREAD_DIFFERENCES=()
run_treecheck() {
    local tree name form threads problem cell one=$WORK/out/threads.1 other=$WORK/out/threads.n
    local -A form_title=([own]="own forms" [grep]="--grep-style")
    tree=$(tree_path "$size_mb")
    make_tree "$size_mb" || { warn "no tree"; return; }
    threads_ready || return 0
    log "checking each thread count against one thread on $tree"
    printf '\n### The same bytes from every thread count: the tree %s\n\n' "$tree"
    printf 'Cells: the output of one thread in bytes and its exit status, and whether'
    printf ' sjgrep with --threads set to each of %s gives the same\n' "${thread_counts[*]}"
    printf 'standard output, standard error and exit status.\n\n'
    printf '| query | %s | %s |\n|---|---|---|\n' "${form_title[own]}" "${form_title[grep]}"
    for name in "${SELECTED[@]}"; do
        printf '| %s `%s` |' "${Q_LABEL[$name]}" "$(display_args "$name")"
        for form in own grep; do
            if ! run_threads 1 "$name" "$tree" "$form" "$one"; then
                printf ' - |'
                continue
            fi
            cell="$(stat -c %s "$one") bytes, exit $(cat "$one.status"): same"
            for threads in "${thread_counts[@]}"; do
                [ "$threads" != 1 ] || continue
                run_threads "$threads" "$name" "$tree" "$form" "$other"
                problem=$(threads_difference "$one" "$other")
                [ -n "$problem" ] || continue
                cell="DIFFERS"
                THREAD_DIFFERENCES+=("$name, ${form_title[$form]}, --threads=$threads: $problem")
                warn "$name (${form_title[$form]}): --threads=$threads differs from one thread:" \
                    "$problem"
            done
            printf ' %s |' "$cell"
        done
        printf '\n'
    done
}

# sjgrep on the tree with each of --thread-counts and with its default, on the queries of the
# linearity mode: the medians, the speed-up over the first thread count, and the max RSS of one
# run. The tree check runs first, unless the mode "all" has run it already.
run_scaling() {
    local tree name peer first ms
    local -a names=() peers=() saved=("${SELECTED[@]}")
    tree=$(tree_path "$size_mb")
    make_tree "$size_mb" || { warn "no tree"; return; }
    threads_ready || return 0
    [ "$mode" = all ] || run_treecheck
    for name in "${bench_scaling_queries[@]}"; do ! chosen "$name" || names+=("$name"); done
    for name in "${thread_counts[@]}"; do peers+=("sjgrep_j$name"); done
    peers+=(sjgrep)
    SELECTED=("${names[@]}")
    log "timing sjgrep with ${#peers[@]} thread counts on $tree, $runs runs each"
    time_commands "$tree" scaling "${peers[@]}"
    printf '\n### Threads: sjgrep --recursive --grep-style on the tree %s, medians of %s runs' \
        "$tree" "$runs"
    printf ' in ms\n\nCells: median ms (speed-up over --threads=%s) and the max RSS of one run' \
        "${thread_counts[0]}"
    printf ' in MB; the\nlast column is the default thread count (%s cores).\n\n' "$(nproc)"
    printf '| query |'
    for name in "${thread_counts[@]}"; do printf ' --threads=%s |' "$name"; done
    printf ' default |\n|---|'
    for peer in "${peers[@]}"; do printf -- '---:|'; done
    printf '\n'
    for name in "${names[@]}"; do
        printf '| %s `%s` |' "${Q_LABEL[$name]}" "$(display_args "$name")"
        first=$(median_ms scaling "$name" "${peers[0]}")
        for peer in "${peers[@]}"; do
            ms=$(median_ms scaling "$name" "$peer")
            printf ' %s' "$(time_cell scaling "$name" "$peer" "$ms")"
            [ -z "$ms" ] || [ -z "$first" ] || printf ' (%sx)' "$(ratio "$first" "$ms")"
            if [ -x /usr/bin/time ] && peak_rss "$peer" "$name" "$tree"; then
                printf ', %s MB' "$(mb_of_kb "$RSS_KB")"
            fi
            printf ' |'
        done
        printf '\n'
    done
    SELECTED=("${saved[@]}")
}

# ---------------------------------------------------------------- main

# shellcheck source=bench/queries.sh
source "$BENCH/queries.sh"
bench_queries
SELECTED=()
for name in "${Q_NAMES[@]}"; do ! chosen "$name" || SELECTED+=("$name"); done
# The pathological queries are known by name but run only in their own mode.
saved_names=("${Q_NAMES[@]}")
bench_pathological_queries
PATHO_NAMES=("${Q_NAMES[@]:${#saved_names[@]}}")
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
    longlines) run_longlines ;;
    longmemory) run_longmemory ;;
    pathological) run_pathological ;;
    tree) run_tree ;;
    scaling) run_scaling ;;
    treecheck) run_treecheck ;;
    files) run_files ;;
    startup) run_startup ;;
    all)
        run_table; run_linearity; run_memory; run_longlines; run_longmemory; run_pathological
        run_tree; run_treecheck; run_scaling; run_files; run_startup ;;
esac

if [ ${#WARNINGS[@]} -gt 0 ]; then
    printf '\n%s warning(s):\n' "${#WARNINGS[@]}"
    printf -- '- %s\n' "${WARNINGS[@]}"
fi
if [ ${#THREAD_DIFFERENCES[@]} -gt 0 ]; then
    printf '\nFAILED: %s output(s) on the tree differ between thread counts:\n' \
        "${#THREAD_DIFFERENCES[@]}"
    printf -- '- %s\n' "${THREAD_DIFFERENCES[@]}"
    exit 1
fi
