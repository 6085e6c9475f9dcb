"""The benchmark queries, as data.

A query is the search a user would type to sjgrep: option letters, each written as an option of
its own (`-v -c`), one pattern or several `-e` terms, and the replacement text of `-s`, all in
UTF-8 (the driver converts them to Shift-JIS for sjgrep). The peers take the same search with
their own options (see peers.py): -c, -v, -i, -w and -n as they are, -t as a listing tagged
with the file name, -m -g as printing only the matches (-o). A query that no peer can express
(-z, -s) runs for sjgrep only and is judged against its base.
"""

from dataclasses import dataclass, field

# The most a query with a base may take, as a multiple of its base, when it names no limit.
DEFAULT_BASE_LIMIT = 1.5


@dataclass(frozen=True)
class Query:
    name: str
    label: str
    patterns: tuple
    # Option letters, each written as an option of its own: "vc" is `-v -c`.
    flags: str = ""
    # The patterns are given as `-e` terms (else there is exactly one pattern).
    terms: bool = False
    # The replacement text of -s.
    replacement: str = None
    # Compare with sjgrep's own run of this query (the same word searched plainly), and the most
    # time this query may take as a multiple of it.
    base: str = None
    limit: float = None
    # The byte-level pattern for the raw-byte peers, with \xHH escapes, where the automatic one
    # (every byte of a double-byte character escaped) will not do.
    byte_pattern: str = None
    # This query's own peer limits in place of the common ones: for each peer, the most time
    # sjgrep may take as a multiple of the peer's.
    limits: dict = field(default=None, hash=False, compare=False)
    # The most time this query may take as a multiple of `cat` of the file to /dev/null, for
    # searches that should cost little more than reading the file.
    cat_limit: float = None
    # How the outputs are compared (see check_kind); by default it follows from the options.
    check: str = None
    # Options that sjgrep and every peer take as they are written (grep's -A, -B, -C with
    # their numbers); sjgrep runs them in grep style, whose output forms the peers share.
    options: tuple = ()

    def args(self):
        """sjgrep's arguments for the query, as the user types them (UTF-8 text)."""
        out = (["--grep-style", *self.options] if self.options else [])
        out += [f"-{letter}" for letter in self.flags]
        if self.terms:
            for pattern in self.patterns:
                out += ["-e", pattern]
        else:
            out.append(self.patterns[0])
        if self.replacement is not None:
            out.append(self.replacement)
        return out

    def display(self):
        """The arguments as one line of a markdown table cell."""
        return " ".join(self.args()).replace("|", "\\|")

    def base_limit(self):
        return self.limit if self.limit is not None else DEFAULT_BASE_LIMIT

    def check_kind(self, tree):
        """How sjgrep's output is compared with a peer's: lines (selected lines, byte for byte),
        count (the number of -c), tags (line-number tags, byte for byte), tagcount (the number
        of tagged lines), area (the matched areas), subst (the replaced text, against a
        replacement over the CP932-decoded text), none (no peer shares the semantics). The
        outputs of a walk compare as sorted lines (treelines), since each program walks in its
        own order, or as sorted counts of the files that hold a selected line (treecount): grep
        gives a count for every file, ripgrep only for those."""
        kind = self.check or kind_of_flags(self.flags)
        if tree:
            if kind == "count":
                return "treecount"
            if kind not in ("none", "subst"):
                return "treelines"
        return kind


def kind_of_flags(flags):
    for letters, kind in (("zw", "none"), ("s", "subst"), ("m", "area"), ("c", "count"),
                          ("t", "tagcount"), ("n", "tags")):
        if any(letter in flags for letter in letters):
            return kind
    return "lines"


# The gap queries are held to GNU grep and the raw-byte ripgrep only.
GAP_LIMITS = {"grep_cp932": 1.0, "rg_raw": 1.5}

QUERIES = [
    Query("rare_ascii", "rare ASCII literal", ("Kerberos",), cat_limit=1.3),
    Query("common_ascii", "common ASCII literal", ("the",)),
    Query("rare_kanji", "rare kanji word", ("紫陽花",), cat_limit=1.3),
    Query("common_kanji", "common kanji word", ("表示",)),
    Query("katakana", "katakana word", ("ディレクトリ",)),
    Query("alt3", "alternation of three words", ("エラー|警告|失敗",)),
    Query("terms3", "three -e terms", ("エラー", "警告", "失敗"), terms=True),
    Query("year", "digits and a kanji", ("[0-9]+年",)),
    Query("class_only", "class only, no literal", ("[ァ-ヶ]+",),
          byte_pattern=r"(\x83[\x40-\x96])+"),
    Query("class_cho", "class and a katakana", ("[ァ-ヶ]+ー",),
          byte_pattern=r"(\x83[\x40-\x96])+\x81\x5b"),
    Query("word_error", "ASCII word", ("error",)),
    Query("icase", "-i of an ASCII word", ("error",), flags="i", base="word_error", limit=1.5),
    Query("count", "-c of a common literal", ("the",), flags="c"),
    Query("invert_count", "-v -c of a common literal", ("the",), flags="vc"),
    Query("tag_t", "-t of a common literal", ("the",), flags="t"),
    Query("tag_n", "-n of a common literal", ("the",), flags="n"),
    Query("area_global", "-m -g of a common word", ("the",), flags="mg", base="common_ascii",
          limit=1.5),
    Query("subst", "-s of a common word", ("表示",), flags="s", replacement="表記",
          base="common_kanji", limit=1.5),
    Query("hira_plain", "hiragana word", ("ください",)),
    Query("fuzzy_hira", "-z of a hiragana word", ("ください",), flags="z", base="hira_plain",
          limit=2),
    Query("wide_plain", "full-width ASCII word", ("ＵＮＩＸ",)),
    Query("fuzzy_wide", "-z of a full-width ASCII word", ("ＵＮＩＸ",), flags="z",
          base="wide_plain", limit=2),
    Query("word_w", "-w of an ASCII word", ("file",), flags="w"),
    # grep's everyday options.
    Query("context2", "-C 2 of a common word", ("the",), options=("-C", "2")),
    Query("after_n", "-n -A 1 of a log word", ("ERROR",), flags="n", options=("-A", "1")),
    Query("year_areas", "every match of digits and a kanji", ("[0-9]+年",), flags="mg"),
    # The corpus's lines end in CR LF: sjgrep's -x ends a line before the CR, as its $ does,
    # grep's takes the CR for part of the line, so no peer's output compares.
    Query("whole_line", "-x of a word", ("the",), flags="x", check="none"),
    Query("fixed_icase", "-F -i of an ASCII word", ("error",), flags="Fi"),
    Query("quiet_first", "-q of a word of the first lines", ("the",), flags="q"),
    Query("quiet_none", "-q of a word found nowhere", ("紫陽花",), flags="q"),
    # A gap of any length between parts: the search walks the rest of the line after the first
    # part, and on lines of hundreds of kilobytes (the long-line mode) it must stay linear.
    Query("the_of", "two ASCII words, any gap", ("the.*of",), limits=GAP_LIMITS),
    Query("no_wo", "two hiragana, any gap", ("の.*を",), limits=GAP_LIMITS),
    Query("e_e", "one letter twice, any gap", ("e.*e",), limits=GAP_LIMITS),
    Query("a_b_c", "three letters, gaps of one or more", ("a.+b.+c",), limits=GAP_LIMITS),
    Query("error_fail", "ASCII word, any gap, kanji word", ("ERROR.*失敗",), limits=GAP_LIMITS),
]

# Expressions that a backtracking matcher can take exponential or quadratic time over, run by
# the pathological mode on single lines of "a" of growing length. With -c, so that the output
# check compares counts.
PATHOLOGICAL_QUERIES = [
    Query("alt_star", "alternation under a star", ("(a|aa)*b",), flags="c"),
    Query("star_star", "star of a star", ("(a*)*b",), flags="c"),
]

# The queries that the linearity, memory and scaling modes run.
SCALING_QUERIES = ["rare_ascii", "common_kanji", "count", "class_only", "tag_n"]

# The queries that the long-line and long-line memory modes run.
LONGLINE_QUERIES = ["the_of", "no_wo", "e_e", "a_b_c", "error_fail"]

# The output forms whose peak memory the memory mode measures on its own files: both scanners
# and every form that gathers output (all lines selected, tags, areas, substitution, counts).
MEMORY_FORM_QUERIES = [
    Query("mem_literal", "block mode, a rare-ish literal", ("東京都",)),
    Query("mem_all", "block mode, every line written", (".",), flags="h"),
    Query("mem_count", "block mode, count", ("ERROR",), flags="c"),
    Query("mem_tags", "line mode with tags", ("日本",), flags="n"),
    Query("mem_invert", "line mode, inverted count of every line", ("zzz",), flags="vc"),
    Query("mem_icase", "case folding", ("error",), flags="i"),
    Query("mem_areas", "every area of every line", ("[0-9]+",), flags="mg"),
    Query("mem_subst", "substitution, unchanged lines written too", ("日本",), flags="s",
          replacement="NIHON"),
]

BY_NAME = {query.name: query for query in QUERIES + PATHOLOGICAL_QUERIES}


def select(names, wanted):
    """The names among `names` that the --queries filter keeps (all when it is empty)."""
    return [name for name in names if not wanted or name in wanted]


def with_bases(names):
    """The names, and after them the base of each that has one and is not among them, so that
    the ratio to the base can be shown."""
    out = list(names)
    for name in names:
        base = BY_NAME[name].base
        if base and base not in out:
            out.append(base)
    return out


# The searches of the dask mode, as sjgrep-dask's SJGREP_ARGUMENTS (grep style, UTF-8 text).
DASK_QUERIES = {
    "rare_ascii": ("Kerberos",),
    "common_kanji": ("表示",),
    "tag_n": ("-n", "the"),
    "count": ("-c", "the"),
    "context2": ("-C", "2", "the"),
    "icase": ("-i", "error"),
    "year_areas": ("-o", "[0-9]+年"),
}
