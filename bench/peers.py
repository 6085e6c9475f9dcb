"""The programs that the benchmark runs, and the argument list of each for a query.

sjgrep searches with its own options; the peers take the same search with theirs. A search of
one file gives its lines without the file's name. A tree is walked with every file's name before
its lines (sjgrep in grep's output forms, so that the outputs compare), files holding NUL bytes
passed over (grep's -I; ripgrep's default for the files of a walk, so not -a), and ripgrep not
told to leave out what ignore files name.
"""

from dataclasses import dataclass

# The name of the Windows-31J locale that the driver builds for GNU grep in its work folder.
CP932_LOCALE = "ja_JP.WINDOWS-31J"


@dataclass(frozen=True)
class Peer:
    name: str
    title: str
    program: str
    package: str
    # The most time sjgrep may take as a multiple of this peer's, on a file and on a tree; None
    # for a peer shown for information (wrong on trail bytes, or slower than raw-byte ripgrep).
    limit: float = None
    tree_limit: float = None
    # Whether the peer is right on Shift-JIS text, and so an oracle of the output check.
    oracle: bool = False


PEERS = [
    Peer("grep_cp932", "GNU grep, CP932 locale", "grep", "grep", limit=1.0, tree_limit=0.5,
         oracle=True),
    Peer("rg_sjis", "rg -E shift_jis", "rg", "ripgrep", limit=0.2, tree_limit=0.3, oracle=True),
    Peer("rg_raw", "rg, raw bytes", "rg", "ripgrep", limit=1.5, tree_limit=1.0),
    Peer("grep_c", "GNU grep, LC_ALL=C", "grep", "grep"),
    Peer("ugrep_raw", "ugrep -U, raw bytes", "ugrep", "ugrep"),
]
PEER_BY_NAME = {peer.name: peer for peer in PEERS}

TITLES = {"sjgrep": "sjgrep", "baseline": "baseline", "cat": "cat", "grep": "GNU grep",
          **{peer.name: peer.title for peer in PEERS}}


@dataclass(frozen=True)
class Command:
    """One program run: its argument vector (str or bytes items) and the variables set in its
    environment over the driver's own (which has LC_ALL=C)."""
    argv: tuple
    env: tuple = ()
    # Standard output to /dev/null instead of the pipe that the driver drains.
    to_null: bool = False
    # How many times one timed run runs the program in a row (the start-up mode's 50).
    repeat: int = 1

    def display(self):
        words = [f"{name}={value}" for name, value in self.env]
        for arg in self.argv:
            text = arg.decode("cp932", "replace") if isinstance(arg, bytes) else str(arg)
            words.append(text if text and " " not in text else repr(text))
        return " ".join(words)


def to_sjis(text):
    return text.encode("cp932")


def is_lead_byte(value):
    return 0x81 <= value <= 0x9F or 0xE0 <= value <= 0xFC


ERE_METACHARACTERS = set(b"[]\\^$.|?*+(){}")


def ere_char(value):
    """One byte for an ERE, backslashed when it is a metacharacter."""
    return (b"\\" if value in ERE_METACHARACTERS else b"") + bytes([value])


def byte_pattern(sjis, style):
    """A CP932 pattern with every byte of a non-ASCII character written as \\xHH (style "esc",
    as text), or with those bytes raw but a trail byte that is an ERE metacharacter backslashed
    (style "cmeta", as bytes, for GNU grep in the C locale). ASCII bytes stay as they are: they
    are the pattern's syntax."""
    out = bytearray()
    i = 0
    while i < len(sjis):
        value = sjis[i]
        i += 1
        if is_lead_byte(value) and i < len(sjis):
            trail = sjis[i]
            i += 1
            if style == "esc":
                out += b"\\x%02x\\x%02x" % (value, trail)
            else:
                out += bytes([value]) + ere_char(trail)
        elif value >= 0x80 and style == "esc":
            out += b"\\x%02x" % value
        else:
            out.append(value)
    return out.decode("ascii") if style == "esc" else bytes(out)


def escapes_to_ere(pattern):
    """A pattern written with \\xHH escapes as raw bytes for GNU grep in the C locale, where an
    escaped ASCII metacharacter stays a literal character."""
    out = bytearray()
    i = 0
    while i < len(pattern):
        if pattern.startswith("\\x", i) and i + 4 <= len(pattern):
            try:
                out += ere_char(int(pattern[i + 2:i + 4], 16))
                i += 4
                continue
            except ValueError:
                pass
        out += pattern[i].encode("ascii")
        i += 1
    return bytes(out)


# A peer's options for each of sjgrep's option letters; a letter missing here has no equivalent
# (-z, -s), and -g has one only with -m (both become -o).
PEER_FLAGS = {"c": ["-c"], "v": ["-v"], "i": ["-i"], "w": ["-w"], "n": ["-n"],
              "t": ["-H", "-n"], "m": ["-o"], "g": [], "h": [], "x": ["-x"], "F": ["-F"],
              "q": ["-q"]}


def peer_flags(flags):
    """The peers' options for sjgrep's option letters, or None when they have no equivalent."""
    out = []
    for letter in flags:
        if letter not in PEER_FLAGS or (letter == "g" and "m" not in flags):
            return None
        out += PEER_FLAGS[letter]
    return out


SJGREP_ONLY_LETTERS = ("-m", "-g", "-z")


def sjgrep_command(binary, query, target, tree, threads=None, grep_style=True):
    """sjgrep's command for a query: `-h` on a file; on a tree `--recursive` and, unless told
    otherwise, `--grep-style`; `--threads=N` when a thread count is given."""
    words = query.args()
    if tree:
        walk = ["--recursive"]
        if grep_style:
            # -m, -g and -z keep sjgrep's meaning before --grep-style (areas, every match,
            # fuzzy), which gives them grep's (a count, none, NUL-ended lines) after it.
            native = [] if query.options else [w for w in words if w in SJGREP_ONLY_LETTERS]
            words = [w for w in words if w not in native]
            walk += [*native, "--grep-style"]
    else:
        walk = ["-h"]
    thread_args = [f"--threads={threads}"] if threads is not None else []
    args = [to_sjis(arg) for arg in words]
    return Command((binary, *walk, *thread_args, *args, target))


def raw_pattern(query, pattern):
    """The \\xHH pattern of the raw-byte peers for one pattern of a query."""
    return query.byte_pattern or byte_pattern(to_sjis(pattern), "esc")


def peer_command(peer, query, target, tree, locale_dir):
    """A peer's command for a query, or None when the peer cannot express it."""
    options = peer_flags(query.flags)
    if options is None:
        return None
    options = [*query.options, *options]
    grep_walk = ["-r", "-I"] if tree else []
    # grep takes -F in place of -E.
    syntax = [] if "F" in query.flags else ["-E"]
    if peer == "grep_cp932":
        argv = ["grep", *grep_walk, *syntax, *options]
        for pattern in query.patterns:
            argv += ["-e", to_sjis(pattern)]
        env = (("LOCPATH", str(locale_dir)), ("LC_ALL", CP932_LOCALE))
        return Command((*argv, target), env)
    if peer == "grep_c":
        argv = ["grep", *grep_walk, *syntax, *options]
        for pattern in query.patterns:
            if query.byte_pattern:
                argv += ["-e", escapes_to_ere(query.byte_pattern)]
            else:
                argv += ["-e", byte_pattern(to_sjis(pattern), "cmeta")]
        return Command((*argv, target))
    if peer in ("rg_sjis", "rg_raw"):
        walk = ["--no-ignore"] if tree else ["--no-filename"] + (["-a"] if peer == "rg_raw" else [])
        argv = ["rg", "--no-config", *walk, "-N", "--color=never", *options]
        if peer == "rg_sjis":
            argv += ["-E", "shift_jis"]
            for pattern in query.patterns:
                argv += ["-e", pattern]
        elif "F" in query.flags:  # a fixed string is its bytes as they are
            for pattern in query.patterns:
                argv += ["-e", to_sjis(pattern)]
        else:
            for pattern in query.patterns:
                argv += ["-e", f"(?-u:{raw_pattern(query, pattern)})"]
        return Command((*argv, target))
    if peer == "ugrep_raw":
        walk = ["-r", "-I"] if tree else ["--no-filename", "-a"]
        argv = ["ugrep", *walk, "--color=never", "-U", *syntax, *options]
        for pattern in query.patterns:
            argv += ["-e", raw_pattern(query, pattern)]
        return Command((*argv, target))
    raise ValueError(f"unknown peer {peer}")


def cat_command(target, tree):
    """`cat` of the file, or of every file of the tree, to the output: the cost of reading it."""
    if tree:
        return Command(("find", target, "-type", "f", "-exec", "cat", "{}", "+"), to_null=True)
    return Command(("cat", target), to_null=True)
