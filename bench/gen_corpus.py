#!/usr/bin/env python3
"""Builds a Shift-JIS (code page 932) benchmark corpus with CR LF line ends.

The text comes from Japanese manual pages and the SKK word list when their Debian packages are
installed (manpages-ja, manpages-ja-dev, skkdic), from English manual pages for ASCII lines, and
from a seeded generator of our own that mixes kanji, hiragana, katakana, half-width katakana,
full-width ASCII and digits, so the corpus can be built on any machine. The output is a stream of
chunks of consecutive source lines, drawn at random (fixed seed) and steered so that the share of
pure ASCII lines stays near the requested fraction. After every block of 1 MiB come a few
log-like lines (time stamps, ERROR and WARN levels, Japanese messages such as 失敗しました) drawn
from a random stream of their own, so that --log-lines 0 gives the same corpus without them. The
same seed and sources give the same bytes, and a larger size starts with the bytes of a smaller
one.

Lines stay below 1000 bytes and hold no NUL, so every grep treats the file as text.

With --long-lines, the same material makes a corpus of long lines instead: source lines joined
by spaces into lines of 50 KB to 500 KB (--line-kb), each line drawn from one kind of source.
"""

import argparse
import gzip
import os
import random
import re
import sys
import unicodedata

MAX_LINE_BYTES = 1000
JA_MAN_DIR = "/usr/share/man/ja"
EN_MAN_DIRS = ["/usr/share/man/man1", "/usr/share/man/man5", "/usr/share/man/man7",
               "/usr/share/man/man8", "/usr/share/man/man3"]
SKK_DICT = "/usr/share/skk/SKK-JISYO.L"

# Characters that manual pages write in Unicode forms that code page 932 maps elsewhere.
CP932_SUBSTITUTES = str.maketrans({
    "\u301c": "\uff5e", "\u2212": "\uff0d", "\u2016": "\u2225", "\u00a2": "\uffe0",
    "\u00a3": "\uffe1", "\u00ac": "\uffe2", "\u2014": "\u2015", "\u00a0": " ",
    "\u2010": "-", "\u2011": "-", "\u2013": "-", "\u2018": "'", "\u2019": "'",
    "\u201c": '"', "\u201d": '"', "\u2022": "\u30fb", "\u00b7": "\u30fb",
})

ROFF_ESCAPES = [
    (re.compile(r"\\f(\[[^\]]*\]|\(..|.)"), ""),      # font changes
    (re.compile(r"\\s[+-]?\d+"), ""),                 # size changes
    (re.compile(r"\\\*(\[[^\]]*\]|\(..|.)"), ""),     # string interpolation
    (re.compile(r"\\\((lq|rq|dq)"), '"'),
    (re.compile(r"\\\((oq|cq|aq)"), "'"),
    (re.compile(r"\\\((em|en|hy|mi)"), "-"),
    (re.compile(r"\\\(bu"), "\u30fb"),
    (re.compile(r"\\\(..|\\\[[^\]]*\]"), ""),          # other named glyphs
    (re.compile(r"\\[-]"), "-"),
    (re.compile(r"\\[e\\]"), "\\\\"),
    (re.compile(r"\\[&,/|^:%)]"), ""),
    (re.compile(r"\\ "), " "),
    (re.compile(r"\\[cd u]"), ""),
]

TEXT_MACROS = re.compile(r"^\.(SH|SS|B|I|BR|RB|IR|RI|BI|IB|SM|SB|IP|TP|Nm|Nd|Op|Ar|Fl|Dl)\b\s*")


def roff_to_lines(text):
    """Turns one manual page source into plain text lines."""
    lines = []
    for raw in text.splitlines():
        if raw.startswith(('.\\"', "'\\\"", '\\"')):
            continue
        line = raw
        if line.startswith((".", "'")):
            macro = TEXT_MACROS.match(line)
            if not macro:
                if line.strip() in (".PP", ".LP", ".P", ".sp", ".br"):
                    lines.append("")
                continue
            line = line[macro.end():].replace('"', "")
        for pattern, replacement in ROFF_ESCAPES:
            line = pattern.sub(replacement, line)
        line = line.replace("\\\\", "\\").rstrip()
        lines.append(line)
    # Collapse runs of blank lines, as a formatter would.
    collapsed = []
    for line in lines:
        if line == "" and collapsed and collapsed[-1] == "":
            continue
        collapsed.append(line)
    return collapsed


def encode_line(line):
    """The line in code page 932, or None when it holds a character outside it."""
    line = line.translate(CP932_SUBSTITUTES)
    if "\x00" in line or "\x1a" in line:
        return None
    try:
        data = line.encode("cp932")
    except UnicodeEncodeError:
        return None
    if len(data) > MAX_LINE_BYTES:
        return None
    return data


def is_ascii(data):
    return all(b < 0x80 for b in data)


def read_man_pages(directory, limit_files=None):
    """Each manual page under directory as a list of CP932 lines; sorted for determinism."""
    docs = []
    if not os.path.isdir(directory):
        return docs
    paths = []
    for root, _dirs, files in os.walk(directory):
        for name in files:
            if name.endswith(".gz"):
                paths.append(os.path.join(root, name))
    paths.sort()
    if limit_files is not None:
        paths = paths[:limit_files]
    for path in paths:
        try:
            with gzip.open(path, "rb") as handle:
                text = handle.read().decode("utf-8")
        except (OSError, UnicodeDecodeError, EOFError):
            continue
        encoded = [encode_line(line) for line in roff_to_lines(text)]
        doc = [data for data in encoded if data is not None]
        if len(doc) >= 5:
            docs.append(doc)
    return docs


def read_skk_words():
    """(reading, word) pairs from the SKK dictionary, annotations removed."""
    pairs = []
    try:
        with open(SKK_DICT, "rb") as handle:
            raw = handle.read()
    except OSError:
        return pairs
    for line in raw.split(b"\n"):
        if not line or line.startswith(b";"):
            continue
        try:
            text = line.decode("euc_jis_2004")
        except UnicodeDecodeError:
            continue
        reading, _sep, rest = text.partition(" /")
        if not rest or not reading or reading[-1].isascii() and len(reading) > 1:
            continue
        for candidate in rest.split("/"):
            word = candidate.split(";")[0]
            if word and not word.startswith("("):
                pairs.append((reading, word))
    return pairs


def half_width_table():
    """Maps full-width katakana (and the voicing marks) to their half-width forms."""
    table = {}
    for code in range(0xFF61, 0xFFA0):
        half = chr(code)
        full = unicodedata.normalize("NFKC", half)
        if len(full) == 1:
            table[full] = half
    table["\u3099"] = "\uff9e"
    table["\u309a"] = "\uff9f"
    return table


HALF_WIDTH = half_width_table()


def to_half_width(text):
    decomposed = unicodedata.normalize("NFD", text)
    return "".join(HALF_WIDTH.get(ch, ch) for ch in decomposed)


def to_full_width_ascii(text):
    return "".join(chr(ord(ch) + 0xFEE0) if "!" <= ch <= "~" else ch for ch in text)


def word_list_docs(pairs, rng):
    """Word-list documents: sorted runs of dictionary entries in several layouts."""
    docs = []
    layouts = [
        lambda r, w, n: f"{w}\t{r}",
        lambda r, w, n: f"{n:6d}  {w}  ({r})",
        lambda r, w, n: f"{r}: {w}",
        lambda r, w, n: f"{w},{to_half_width(katakana(r))},{n}",
    ]
    for start in range(0, len(pairs), 400):
        layout = layouts[(start // 400) % len(layouts)]
        doc = []
        for number, (reading, word) in enumerate(pairs[start:start + 400], start + 1):
            data = encode_line(layout(reading, word, number))
            if data is not None:
                doc.append(data)
        if doc:
            docs.append(doc)
    rng.shuffle(docs)
    return docs


def katakana(text):
    return "".join(chr(ord(ch) + 0x60) if "\u3041" <= ch <= "\u3096" else ch for ch in text)


def trail_byte_traps(words):
    """For each word, a katakana whose trail byte is the word's first letter, followed by the
    rest of the word: a byte-level search finds "the" in "フhe" (0x83 0x74 'h' 'e'), a
    Shift-JIS aware one must not."""
    traps = []
    for word in words:
        for code in range(0x30A1, 0x30F7):
            if chr(code).encode("cp932")[1] == ord(word[0]):
                traps.append(chr(code) + word[1:])
                break
    return traps


TRAIL_BYTE_TRAPS = trail_byte_traps(["the", "error", "Error", "file", "Kerberos"])


def synthetic_docs(rng, count):
    """Prose of our own: sentences of kanji compounds, kana particles, katakana loan words,
    half-width katakana, full-width and plain ASCII words, dates and trail-byte traps."""
    kanji = [chr(c) for c in range(0x4E00, 0x9FA0)]
    kanji = [k for k in kanji if encode_line(k) is not None][:2500]
    hiragana = [chr(c) for c in range(0x3041, 0x3094)]
    particles = ["は", "が", "を", "に", "で", "と", "の", "も", "から", "まで", "より"]
    endings = ["します。", "される。", "です。", "ください。", "できます。", "した。", "ない。"]
    loan = ["ファイル", "ディレクトリ", "プロセス", "メモリ", "エラー", "サーバー", "データ",
            "オプション", "コマンド", "ユーザー", "システム", "ネットワーク", "バッファ"]
    ascii_words = ["file", "the", "error", "option", "data", "UNIX", "Linux", "mode", "buffer"]
    compounds = ["".join(rng.choice(kanji) for _ in range(rng.choice((1, 2, 2, 3))))
                 for _ in range(4000)]
    compounds += ["表示", "警告", "失敗", "設定", "実行", "検索", "文字", "変換"]
    docs = []
    for _ in range(count):
        doc = []
        for _line in range(rng.randint(10, 60)):
            parts = []
            for _phrase in range(rng.randint(1, 6)):
                pick = rng.random()
                if pick < 0.004:
                    word = rng.choice(TRAIL_BYTE_TRAPS)
                elif pick < 0.55:
                    word = rng.choice(compounds)
                elif pick < 0.75:
                    word = rng.choice(loan)
                elif pick < 0.80:
                    word = to_half_width(rng.choice(loan))
                elif pick < 0.85:
                    word = to_full_width_ascii(rng.choice(ascii_words))
                elif pick < 0.92:
                    word = " " + rng.choice(ascii_words) + " "
                elif pick < 0.96:
                    word = f"{rng.randint(1950, 2030)}年{rng.randint(1, 12)}月"
                else:
                    word = "".join(rng.choice(hiragana) for _ in range(rng.randint(2, 4)))
                parts.append(word + rng.choice(particles))
            line = "".join(parts)[:-1] + rng.choice(endings)
            data = encode_line(line)
            if data is not None:
                doc.append(data)
        docs.append(doc)
    return docs


def ascii_synthetic_docs(rng, count):
    words = ("the of and to in is for file that with are this be on as error by data option "
             "user system value if not or from can it which when buffer set line mode use "
             "name output input default command").split()
    docs = []
    for _ in range(count):
        doc = []
        for _line in range(rng.randint(10, 60)):
            doc.append(" ".join(rng.choice(words) for _ in range(rng.randint(3, 14))).encode())
        docs.append(doc)
    return docs


def widen_some_ascii(docs, rng, share):
    """Rewrites the ASCII words of some Japanese lines in full-width letters, as Japanese
    documents often do, so full-width words such as ＵＮＩＸ occur."""
    out = []
    for doc in docs:
        new_doc = []
        for data in doc:
            if not is_ascii(data) and rng.random() < share:
                text = data.decode("cp932")
                widened = re.sub(r"[A-Za-z0-9]{2,}", lambda m: to_full_width_ascii(m.group(0)),
                                 text)
                data = encode_line(widened) or data
            new_doc.append(data)
        out.append(new_doc)
    return out


def gather_sources(rng, use_system):
    ja_docs, en_docs, word_docs = [], [], []
    if use_system:
        ja_docs = read_man_pages(JA_MAN_DIR)
        en_docs = read_man_pages_english()
        word_docs = word_list_docs(read_skk_words(), rng)
    ja_docs = widen_some_ascii(ja_docs, rng, 0.03)
    ja_docs += synthetic_docs(rng, 300 if ja_docs else 3000)
    if not en_docs:
        en_docs = ascii_synthetic_docs(rng, 2000)
    return ja_docs, en_docs, word_docs


def read_man_pages_english():
    docs = []
    for directory in EN_MAN_DIRS:
        docs += [d for d in read_man_pages(directory, limit_files=1500) if all(map(is_ascii, d))]
    return docs


def pick_chunk(rng, docs):
    doc = rng.choice(docs)
    length = rng.randint(5, 60)
    start = rng.randrange(max(1, len(doc) - length + 1))
    return doc[start:start + length]


def main_chunks(rng, ja_docs, en_docs, word_docs, ascii_share, stats):
    """The chunks of the main corpus, endless: English ones whenever the share of ASCII lines
    falls below ascii_share, else word-list or Japanese ones. stats counts lines and ASCII
    lines as they are drawn."""
    while True:
        if stats[0] and stats[1] / stats[0] < ascii_share and rng.random() < 0.8:
            chunk = pick_chunk(rng, en_docs)
        elif word_docs and rng.random() < 0.2:
            chunk = pick_chunk(rng, word_docs)
        else:
            chunk = pick_chunk(rng, ja_docs)
        for data in chunk:
            stats[0] += 1
            stats[1] += is_ascii(data)
        yield chunk


LOG_MODULES = ["db", "net", "auth", "io", "sched", "http", "cache", "backup", "print", "mail"]
LOG_OBJECTS = ["ファイル", "設定ファイル", "データベース", "接続", "認証", "ディスク", "キャッシュ",
               "ユーザー情報", "一時ファイル", "ログ", "証明書", "プリンタ"]
LOG_ACTIONS = ["保存", "読み込み", "書き込み", "接続", "更新", "削除", "送信", "起動", "初期化",
               "変換", "検索"]
LOG_VERBS = ["open", "read", "write", "connect to", "lock", "rename", "flush", "parse"]
LOG_ERRNOS = ["ENOENT", "EACCES", "EIO", "ETIMEDOUT", "ECONNREFUSED", "ENOSPC", "EAGAIN"]


class LogLines:
    """Log-like lines (time stamps, levels, Japanese messages) with their own random stream,
    so that adding them leaves every other line of a corpus as it was. About a third hold
    ERROR followed by 失敗; others hold only one of them, or 失敗 before ERROR."""

    def __init__(self, seed):
        self.rng = random.Random(seed * 1000003 + 17)
        self.clock = 0

    def line(self):
        rng = self.rng
        self.clock += rng.randint(1, 900)
        day, rest = divmod(self.clock, 86400)
        stamp = (f"2024-{day // 28 % 12 + 1:02d}-{day % 28 + 1:02d} "
                 f"{rest // 3600:02d}:{rest // 60 % 60:02d}:{rest % 60:02d}")
        module, obj = rng.choice(LOG_MODULES), rng.choice(LOG_OBJECTS)
        action, errno = rng.choice(LOG_ACTIONS), rng.choice(LOG_ERRNOS)
        number = rng.randint(1, 4999)
        pick = rng.random()
        if pick < 0.30:
            text = f"{stamp} ERROR [{module}] {obj}の{action}に失敗しました (code {number})"
        elif pick < 0.38:
            text = (f"{stamp} ERROR [{module}] {to_half_width('タイムアウト')}、"
                    f"{obj}の{action}失敗 ({errno})")
        elif pick < 0.50:
            text = f"{stamp} ERROR [{module}] {obj}を{action}できません: {errno}"
        elif pick < 0.60:
            text = (f"{stamp} ERROR [{module}] failed to {rng.choice(LOG_VERBS)} "
                    f"/var/{module}/{number}: {errno}")
        elif pick < 0.70:
            text = f"{stamp} WARN  [{module}] {action}に失敗、{rng.randint(1, 60)}秒後に再試行します"
        elif pick < 0.76:
            text = f"[{stamp}] {module}: {obj}の{action}失敗 → ERROR={number}"
        elif pick < 0.90:
            text = f"{stamp} INFO  [{module}] {obj}の{action}が完了しました ({number} ms)"
        else:
            text = f"{stamp} INFO  [{module}] {rng.choice(LOG_VERBS)} done in {number} ms"
        data = encode_line(text)
        assert data is not None, text
        return data


def generate(out, target_bytes, ascii_share, seed, use_system, log_lines):
    """The main corpus: chunks of consecutive source lines, written in blocks of 1 MiB; after
    each block come log_lines log-like lines."""
    rng = random.Random(seed)
    ja_docs, en_docs, word_docs = gather_sources(rng, use_system)
    logs = LogLines(seed)
    stats = [0, 0]
    chunks = main_chunks(rng, ja_docs, en_docs, word_docs, ascii_share, stats)
    written = longest = 0
    extra = []
    pending = []
    pending_bytes = 0
    while written + pending_bytes < target_bytes:
        for data in next(chunks):
            pending.append(data)
            pending_bytes += len(data) + 2
            longest = max(longest, len(data))
        if pending_bytes >= 1 << 20:
            out.write(b"\r\n".join(pending) + b"\r\n")
            written += pending_bytes
            pending, pending_bytes = [], 0
            for _ in range(log_lines):
                extra.append(logs.line())
                out.write(extra[-1] + b"\r\n")
                longest = max(longest, len(extra[-1]))
    if pending:
        out.write(b"\r\n".join(pending) + b"\r\n")
        written += pending_bytes
    written += sum(len(data) + 2 for data in extra)
    return written, stats[0] + len(extra), stats[1] + sum(map(is_ascii, extra)), longest


def generate_long_lines(out, target_bytes, ascii_share, seed, use_system, log_lines, min_line,
                        max_line):
    """A corpus of long lines made of the same material: each line is source lines joined by
    spaces, between min_line and max_line bytes before its CR LF. A line draws from one kind of
    source, so that the queries meet lines that match and lines that hold only the first part of
    a match: the main corpus's mix (with its log lines), Japanese text (with log lines), English
    text, or the word list."""
    rng = random.Random(seed)
    ja_docs, en_docs, word_docs = gather_sources(rng, use_system)
    logs = LogLines(seed)
    stats = [0, 0]
    chunks = main_chunks(rng, ja_docs, en_docs, word_docs, ascii_share, stats)
    kinds = [("mixed", 0.40), ("japanese", 0.25), ("english", 0.20), ("words", 0.15)]
    if not word_docs:
        kinds[-1] = ("japanese", 0.15)
    written = lines = ascii_lines = longest = 0
    log_every = (1 << 20) // log_lines if log_lines else 0
    since_log = 0
    while written < target_bytes:
        pick, kind = rng.random(), kinds[-1][0]
        for name, weight in kinds:
            if pick < weight:
                kind = name
                break
            pick -= weight
        # Source lines are at most MAX_LINE_BYTES long, so the line ends within max_line.
        want = rng.randint(min_line, max_line - MAX_LINE_BYTES - 1)
        parts, size = [], -1
        while size < want:
            if kind == "mixed":
                chunk = next(chunks)
            elif kind == "english":
                chunk = pick_chunk(rng, en_docs)
            elif kind == "words":
                chunk = pick_chunk(rng, word_docs)
            else:
                chunk = pick_chunk(rng, ja_docs)
            for data in chunk:
                if log_every and kind in ("mixed", "japanese"):
                    since_log += len(data) + 2
                    if since_log >= log_every:
                        since_log -= log_every
                        data = logs.line()
                if data and size < want:
                    parts.append(data)
                    size += len(data) + 1
        line = b" ".join(parts)
        out.write(line + b"\r\n")
        written += len(line) + 2
        lines += 1
        ascii_lines += is_ascii(line)
        longest = max(longest, len(line))
    return written, lines, ascii_lines, longest


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--size-mb", type=float, default=200)
    parser.add_argument("--ascii-share", type=float, default=0.45)
    parser.add_argument("--seed", type=int, default=932)
    parser.add_argument("--synthetic-only", action="store_true",
                        help="ignore installed Japanese text; use the built-in generator only")
    parser.add_argument("--log-lines", type=int, default=3,
                        help="log-like lines per MiB of other text (default 3)")
    parser.add_argument("--long-lines", action="store_true",
                        help="write the corpus of long lines (source lines joined by spaces)")
    parser.add_argument("--line-kb", default="50:500",
                        help="MIN:MAX length in KB of the lines of --long-lines (default 50:500)")
    parser.add_argument("output")
    args = parser.parse_args()
    target = int(args.size_mb * 1024 * 1024)
    temp = args.output + ".part"
    with open(temp, "wb") as out:
        if args.long_lines:
            low, _sep, high = args.line_kb.partition(":")
            min_line, max_line = int(float(low) * 1024), int(float(high or low) * 1024)
            if max_line - MAX_LINE_BYTES - 1 < min_line:
                parser.error("--line-kb: MAX must exceed MIN by more than 1 KB")
            written, lines, ascii_lines, longest = generate_long_lines(
                out, target, args.ascii_share, args.seed, not args.synthetic_only,
                args.log_lines, min_line, max_line)
        else:
            written, lines, ascii_lines, longest = generate(
                out, target, args.ascii_share, args.seed, not args.synthetic_only,
                args.log_lines)
    os.replace(temp, args.output)
    print(f"{args.output}: {written} bytes, {lines} lines, "
          f"{100.0 * ascii_lines / max(lines, 1):.1f}% ASCII lines, longest line {longest} bytes",
          file=sys.stderr)


if __name__ == "__main__":
    main()
