"""sjgrep as the filter of a Dask cluster.

    sjgrep-dask [--scheduler ADDRESS | --local N] [--sjgrep PATH] [--blocksize SIZE] --
                SJGREP_ARGUMENTS... FILE_OR_URL...

Each input (a local file or any URL that fsspec reaches) is cut at line feeds into blocks by
dask.bytes.read_bytes; the workers read the blocks and run sjgrep in grep style on each, with
standard input as that part of the file (--label, --line-offset, --write-lines, --groups-before,
--line-end-before). The client writes what the blocks give in file and block order, so that the
output, the messages and the exit status are those of `sjgrep --grep-style SJGREP_ARGUMENTS
FILES` on one machine. A line feed is never the second byte of a Shift-JIS character, so a block
that starts after one starts a character.

What a block cannot know is told by the blocks before and after it: the number of lines before
it, the lines around it for context (a first pass over every block counts its lines and keeps
its first and last lines), the selections before it for -m, whether a group of context lines
was written before it. Only a window of blocks is read and held at a time.
"""

import argparse
import collections
import dataclasses
import logging
import os
import re
import subprocess
import sys
import tempfile
import warnings

STATUS_SELECTED, STATUS_NONE, STATUS_ERROR = 0, 1, 2
# The largest count sjgrep's --max-count takes.
MAX_COUNT_LIMIT = 999_999_999
HINT_START = b"Hint: the expression is UTF-8 text"
# The variables of the client's environment that shape sjgrep's output, given to each run.
PASSED_VARIABLES = ("LC_ALL", "LC_CTYPE", "LANG", "GREP_COLORS")


class Refused(Exception):
    """A search that the cluster cannot give exactly as one machine does."""


# ------------------------------------------------------------------ sjgrep's arguments


@dataclasses.dataclass
class Search:
    """What the client needs to know of sjgrep's arguments (read as grep style reads them)."""

    arguments: list = dataclasses.field(default_factory=list)  # all but the file names
    files: list = dataclasses.field(default_factory=list)
    pattern_files: dict = dataclasses.field(default_factory=dict)  # index in arguments: path
    quiet: bool = False
    count_only: bool = False
    list_only: bool = False
    list_unselected: bool = False
    area_only: bool = False
    tag_format: bool = False
    messages_hidden: bool = False
    context_before: int = 0
    context_after: int = 0
    context_given: bool = False
    max_count: int = None
    informational: bool = False  # --help, --version, -?: sjgrep's own text, no search

    @property
    def form(self):
        if self.quiet:
            return "quiet"
        if self.count_only:
            return "counts"
        if self.list_only:
            return "names"
        if self.list_unselected:
            return "unselected_names"
        return "areas" if self.area_only else "lines"

    @property
    def context(self):
        return self.context_given and self.form in ("lines", "areas")

    @property
    def margin(self):
        """The lines of the blocks around a block that its search needs: whether the line
        before its first is written depends on the context_after lines before that one, and
        the context of its last on the context_before lines after it."""
        return max(self.context_before, self.context_after) + 1 if self.context else 0


NUMERIC_LETTERS = {"j": "threads", "A": "after-context", "B": "before-context", "C": "context",
                   "m": "max-count"}
REFUSED_LETTERS = {"r": "-r", "R": "-R"}
REFUSED_LONG = {
    "replace": "--replace writes every line of a file again; its rewrites are written by one "
               "machine: run sjgrep itself",
    "recursive": "--recursive walks directories on one machine: name the files",
    "dereference-recursive": "--dereference-recursive walks directories on one machine: name "
                             "the files",
    "echo": "--echo writes the expressions once per run, not once per block",
    "debug-encoding": "--debug-encoding writes a line per file, not one per block",
}
# Encodings that a block cut at a line feed cannot be read in on its own: auto decides from a
# file's first bytes, which only its first block holds, and a line-feed byte of UTF-16 may be
# half of a code unit.
REFUSED_ENCODINGS = {
    "auto": "--encoding=auto decides from a file's first block: give the file's encoding "
            "(sjis, utf8 or eucjp)",
    "utf16": "--encoding=utf16 text cannot be cut at line-feed bytes: convert it first",
}
LONG_AS_LETTER = {"quiet": "q", "silent": "q", "files-without-match": "L",
                  "files-with-matches": "l", "with-filename": "H", "no-filename": "h",
                  "count": "c", "only-matching": "o", "no-messages": "s"}


def set_letter(search, letter):
    """A letter as sjgrep's grep style acts on it (later letters override earlier ones)."""
    if letter in REFUSED_LETTERS:
        raise Refused(f"{REFUSED_LETTERS[letter]} walks directories on one machine: name the "
                      "files")
    if letter == "?":
        search.informational = True
    elif letter == "o":
        search.area_only = True
        search.list_only = search.count_only = search.list_unselected = False
    elif letter == "c":
        search.count_only = True
        search.tag_format = search.list_only = search.list_unselected = False
    elif letter == "l":
        search.list_only = True
        search.list_unselected = search.tag_format = False
        search.count_only = search.area_only = False
    elif letter == "L":
        search.list_unselected = True
        search.list_only = search.tag_format = search.count_only = search.area_only = False
    elif letter in "nt":
        search.tag_format = True
        search.count_only = search.list_only = False
    elif letter == "h":
        search.list_only = False
    elif letter == "q":
        search.quiet = True
    elif letter == "s":
        search.messages_hidden = True


def set_number(search, name, value):
    """A numeric option; a value sjgrep refuses is left for its own message."""
    if not value.isdigit():
        return
    number = int(value)
    if name in ("after-context", "context"):
        search.context_after = number
    if name in ("before-context", "context"):
        search.context_before = number
    if name in ("after-context", "before-context", "context"):
        search.context_given = True
    if name == "max-count":
        search.max_count = number


def parse_search(words):
    """sjgrep's arguments, read as sjgrep reads them after --grep-style: letter clusters, long
    options, the first other argument the expression (unless -e or -f gave one), the rest
    file names. Raises Refused for what the cluster cannot do."""
    search = Search()
    has_expression = False
    options_ended = False
    index = 0
    while index < len(words):
        word = words[index]
        following = words[index + 1] if index + 1 < len(words) else None
        index += 1
        if not options_ended and word == "--":
            # Not passed on, since the options of each block's run follow the arguments: the
            # expression after it is given by -e instead.
            options_ended = True
        elif not options_ended and word.startswith("--"):
            search.arguments.append(word)
            name, _, value = word[2:].partition("=")
            if name in REFUSED_LONG:
                raise Refused(REFUSED_LONG[name])
            if name == "encoding" and value in REFUSED_ENCODINGS:
                raise Refused(REFUSED_ENCODINGS[value])
            if name in ("help", "version"):
                search.informational = True
            elif name in LONG_AS_LETTER:
                set_letter(search, LONG_AS_LETTER[name])
            elif name in NUMERIC_LETTERS.values():
                set_number(search, name, value)
        elif not options_ended and word.startswith("-"):  # a lone "-" is no letter at all
            search.arguments.append(word)
            taken = False
            for at in range(1, len(word)):
                letter = word[at]
                if letter in NUMERIC_LETTERS:
                    rest = word[at + 1:]
                    if rest[:1].isdigit():
                        set_number(search, NUMERIC_LETTERS[letter], rest)
                        break
                    if not taken and following is not None:
                        taken = True
                        set_number(search, NUMERIC_LETTERS[letter], following)
                    continue
                if letter in "ef&":
                    if not taken and following is not None:
                        taken = True
                        if letter == "f":
                            search.pattern_files[len(search.arguments)] = following
                        has_expression = has_expression or letter != "f" or \
                            holds_text(following)
                    continue
                set_letter(search, letter)
            if taken:
                search.arguments.append(following)
                index += 1
        elif not has_expression:
            has_expression = True
            search.arguments += ["-e", word] if options_ended else [word]
        else:
            search.files.append(word)
    return search


def holds_text(path):
    """Whether a pattern file gives an expression: text before a Ctrl-Z, CR bytes dropped."""
    try:
        with open(path, "rb") as handle:
            text = handle.read()
    except OSError:
        return True  # sjgrep's message about it ends the run
    return bool(text.split(b"\x1a", 1)[0].replace(b"\r", b""))


def config_arguments():
    """The arguments of the file that SJGREP_CONFIG_PATH names, as sjgrep reads them: one a
    line, blank lines and lines that start with '#' passed over."""
    path = os.environ.get("SJGREP_CONFIG_PATH")
    if not path:
        return []
    try:
        with open(path, "rb") as handle:
            text = handle.read()
    except OSError:
        return []
    out = []
    for line in text.split(b"\n"):
        line = line[:-1] if line.endswith(b"\r") else line
        if line and not line.startswith(b"#"):
            out.append(os.fsdecode(line))
    return out


# ------------------------------------------------------------------ the workers' side


@dataclasses.dataclass
class Job:
    """One run of sjgrep over a block, with what the client knows of the file around it."""

    binary: str
    arguments: list  # after --grep-style, without the file names; -f paths as placeholders
    pattern_texts: dict  # index in arguments: the text of that pattern file
    environment: dict
    label: str = None
    names: bool = False  # -H: names before lines (more than one file)
    before: bytes = b""  # the lines of the file just before the block (context)
    after: bytes = b""  # the lines just after it
    line_offset: int = None  # the lines of the file before `before`; None: not numbered
    written: tuple = None  # the first and last line of the block, numbered in the file
    groups_before: bool = False
    line_end_before: str = None  # "lf" or "crlf": the end of the line before the block
    max_count: int = None  # -m: the selections the run may make from its input's start
    count_limit: int = None  # -m: count the block's selected lines up to this limit


def first_lines(text, count):
    """The first `count` lines of a text (all of it when it has fewer)."""
    at = 0
    for _ in range(count):
        found = text.find(b"\n", at)
        if found < 0:
            return text
        at = found + 1
    return text[:at]


def last_lines(text, count):
    """The last `count` lines of a text of whole lines (all of it when it has fewer)."""
    if count == 0:
        return b""
    at = len(text)
    search_end = at - 1
    for _ in range(count):
        found = text.rfind(b"\n", 0, max(search_end, 0))
        if found < 0:
            return text
        at = found + 1
        search_end = found
    return text[at:]


def block_facts(data, margin):
    """What the blocks beside a block need of it: its number of lines, its first and last
    `margin` lines, the end of its last line that has a line feed."""
    lines = data.count(b"\n") + (1 if data and not data.endswith(b"\n") else 0)
    return {"lines": lines, "head": first_lines(data, margin),
            "tail": last_lines(data, margin), "last_end": last_line_end(data)}


def last_line_end(data):
    cut = data.rfind(b"\n")
    if cut < 0:
        return None
    return "crlf" if cut > 0 and data[cut - 1:cut] == b"\r" else "lf"


def run_sjgrep(job, arguments, data, directory):
    argv = [job.binary, "--no-config", "--grep-style"]
    if job.names:
        argv.append("-H")
    for index, word in enumerate(arguments):
        argv.append(os.path.join(directory, str(index)) if index in job.pattern_texts else word)
    if job.label is not None:
        argv.append("--label=" + job.label)
    environment = dict(os.environ)
    for name in PASSED_VARIABLES:
        environment.pop(name, None)
    environment.update(job.environment)
    # The input and the output go through files: sjgrep reads a regular file in large reads
    # or maps it, and writes its output in large writes, where a pipe takes a few KiB at a time.
    input_path = os.path.join(directory, "input")
    output_path = os.path.join(directory, "output")
    with open(input_path, "wb") as handle:
        handle.write(data)
    with open(input_path, "rb") as given, open(output_path, "w+b") as written:
        done = subprocess.run(argv, stdin=given, stdout=written, stderr=subprocess.PIPE,
                              env=environment)
        written.seek(0)
        out = written.read()
    os.unlink(input_path)
    os.unlink(output_path)
    return done.returncode, out, done.stderr


def count_of(output):
    found = re.search(rb"(\d+)\n\Z", output)
    return int(found.group(1)) if found else 0


def search_block(data, job):
    """Runs sjgrep over one block; the bytes it wrote and what the client needs besides."""
    with tempfile.TemporaryDirectory(prefix="sjgrep-dask-") as directory:
        for index, text in job.pattern_texts.items():
            with open(os.path.join(directory, str(index)), "wb") as handle:
                handle.write(text)
        extra = []
        if job.line_offset is not None:
            extra.append(f"--line-offset={job.line_offset}")
        if job.written is not None:
            extra.append(f"--write-lines={job.written[0]}-{job.written[1]}")
        if job.groups_before:
            extra.append("--groups-before")
        if job.line_end_before:
            extra.append(f"--line-end-before={job.line_end_before}")
        counted = None
        if job.count_limit is not None:
            # The block's selected lines (-l then -c counts lines, also after -o).
            _, out, _ = run_sjgrep(job, job.arguments + ["-l", "-c",
                                                         f"--max-count={job.count_limit}"],
                                   data, directory)
            counted = count_of(out)
        if job.max_count is not None:
            budget = job.max_count
            if job.before:
                # The selections of the lines before the block are made in the whole file
                # too (the limit is not reached before the block): they do not count.
                _, out, _ = run_sjgrep(job, job.arguments + ["-l", "-c"], job.before, directory)
                budget += count_of(out)
            extra.append(f"--max-count={min(budget, MAX_COUNT_LIMIT)}")
        status, out, err = run_sjgrep(job, job.arguments + extra, job.before + data + job.after,
                                      directory)
    hint = None  # the UTF-8 hint, written once for the run if nowhere a line matched
    kept = []
    for line in err.splitlines(keepends=True):
        if line.startswith(HINT_START):
            hint = line
        else:
            kept.append(line)
    return {"status": status, "out": out, "err": b"".join(kept), "hint": hint,
            "count": counted, "has_lf": b"\n" in data, "size": len(data),
            "last_end": last_line_end(data)}


# ------------------------------------------------------------------ the client's side


class Output:
    """The client's standard output and error, and what the exit status is made of."""

    def __init__(self, out, err):
        self.out = out
        self.err = err
        self.written = False  # anything on standard output yet
        self.selected = False
        self.error = False
        self.hints_everywhere = True  # every run gave the UTF-8 hint (nothing matched)

    def write(self, data):
        if data:
            self.out.write(data)
            self.out.flush()
            self.written = True

    def message(self, data):
        if data:
            self.out.flush()
            self.err.write(data)
            self.err.flush()

    def take(self, result):
        if result["status"] == STATUS_SELECTED:
            self.selected = True
        elif result["status"] == STATUS_ERROR:
            self.error = True
        if result["hint"] is None:
            self.hints_everywhere = False
        self.message(result["err"])


class Block:
    def __init__(self, index, data):
        self.index = index
        self.data = data  # the future of its bytes
        self.facts = None  # the future of block_facts
        self.search = None  # the future of search_block; None for a block without lines
        self.job = None
        self.limiting = False  # -m: the block in which the limit is reached


NOTHING = {"status": STATUS_NONE, "out": b"", "err": b"", "hint": b"", "count": 0,
           "has_lf": True, "size": 0, "last_end": None}


class FileSearch:
    """The blocks of one input, searched in a window and written in order."""

    def __init__(self, front, name, blocks, first_of_run):
        self.front = front
        self.search = front.search
        self.name = name
        self.blocks = blocks or [b""]  # the delayed objects of read_bytes
        self.first_of_run = first_of_run
        self.held = {}  # index: Block, read and not yet written
        self.facts = {}  # index: the results of block_facts, of the blocks held
        self.next_read = 0
        self.next_search = 0
        self.written_index = 0  # the block written next
        self.lines_before = 0  # the lines of the blocks written
        self.recent_lines = b""  # the last margin lines of the blocks written
        self.selected_before = 0  # -m: the selections of the blocks written
        self.end_before = None  # the end of the last line of the blocks written

    # -------------------------------------------------------------- reading and facts

    def numbered(self):
        return self.search.form in ("lines", "areas") and (self.search.tag_format
                                                           or self.search.context)

    def limited(self):
        return self.search.max_count is not None and \
            self.search.form in ("lines", "areas", "counts")

    def read(self, index):
        """Has the blocks up to `index` read (and their facts found), a window's worth ahead
        of it at once, since a graph sent costs about as much for one block as for many."""
        if index < self.next_read:
            return
        client = self.front.client
        upto = min(len(self.blocks), max(index + 1, self.next_read + self.front.window))
        indexes = range(self.next_read, upto)
        data = client.compute([self.blocks[i] for i in indexes])
        facts = [None] * len(data)
        if self.numbered():
            facts = client.map(block_facts, data, [self.search.margin] * len(data), pure=False,
                               retries=self.front.retries)
        for i, block_data, block_facts_future in zip(indexes, data, facts):
            block = Block(i, block_data)
            block.facts = block_facts_future
            self.held[i] = block
        self.next_read = upto

    def facts_of(self, index):
        if index not in self.facts:
            self.read(index)
            self.facts[index] = self.held[index].facts.result()
        return self.facts[index]

    def margin_after(self, index):
        """The first margin lines of the blocks after block `index`."""
        text = b""
        following = index + 1
        while text.count(b"\n") < self.search.margin and following < len(self.blocks):
            text += self.facts_of(following)["head"]
            following += 1
        return first_lines(text, self.search.margin)

    def margin_before(self, index):
        """The last margin lines of the blocks before block `index`."""
        text = self.recent_lines + b"".join(self.facts_of(i)["tail"]
                                            for i in range(self.written_index, index))
        return last_lines(text, self.search.margin)

    # -------------------------------------------------------------- the jobs

    def make_job(self, block, offset, end_before):
        """The job of a block, `offset` lines into the file, the line before it ended as
        `end_before` (when known)."""
        front = self.front
        job = Job(binary=front.binary, arguments=self.search.arguments,
                  pattern_texts=front.pattern_texts, environment=front.environment,
                  label=self.name, names=front.names, line_end_before=end_before)
        job.groups_before = self.search.context and not (self.first_of_run and block.index == 0)
        if self.numbered():
            job.before = self.margin_before(block.index)
            job.after = self.margin_after(block.index)
            job.line_offset = offset - job.before.count(b"\n")
            last = offset + self.facts_of(block.index)["lines"]
            if block.limiting and self.search.context:
                last += self.search.context_after  # the context after the last selection
            job.written = (offset + 1, last)
        if self.limited():
            job.count_limit = self.search.max_count
            job.max_count = self.search.max_count
            if block.limiting:
                job.max_count -= self.selected_before
        return job

    def submit(self, block, job):
        block.job = job
        if job.written is not None and job.written[0] > job.written[1]:
            block.search = None  # no line of its own: nothing to write
            return
        block.search = self.front.client.submit(search_block, block.data, job, pure=False,
                                                retries=self.front.retries)

    def result_of(self, block):
        return dict(NOTHING) if block.search is None else block.search.result()

    def end_before_block(self, index):
        """The end of the line before block `index`, if known without its search."""
        if self.numbered():
            for i in range(index - 1, self.written_index - 1, -1):
                if self.facts_of(i)["last_end"] is not None:
                    return self.facts_of(i)["last_end"]
            return self.end_before
        return self.end_before if index == self.written_index else None

    def submit_ahead(self):
        """Submits the searches of the blocks of the window; the offsets of those beyond the
        block written next come from the facts of the blocks before them."""
        while self.next_search < len(self.blocks) and \
                self.next_search - self.written_index < self.front.window:
            index = self.next_search
            self.read(index + self.search.margin)
            offset = 0
            if self.numbered():
                offset = self.lines_before + sum(self.facts_of(i)["lines"]
                                                 for i in range(self.written_index, index))
            block = self.held[index]
            self.submit(block, self.make_job(block, offset, self.end_before_block(index)))
            self.next_search += 1

    def search_again(self, block, groups_before=None):
        job = self.make_job(block, self.lines_before, self.end_before)
        if groups_before is not None:
            job.groups_before = groups_before
        self.submit(block, job)
        return self.result_of(block)

    def drop_rest(self):
        """Lets the blocks not written go: the cluster forgets them once no future holds them
        (a search that runs ends unread). They are not cancelled, since the keys of the blocks
        read are those of the same blocks in another input of the same name."""
        self.held.clear()

    # -------------------------------------------------------------- the run

    def run(self):
        """Searches the input; False when the run ends here (-q found a line)."""
        form = self.search.form
        output = self.front.output
        count_total = 0
        count_line = None
        any_selected = False
        first_out = None
        for index in range(len(self.blocks)):
            self.submit_ahead()
            block = self.held[index]
            result = self.settle(block, self.result_of(block))
            if result is None:
                break
            if first_out is None:
                first_out = result["out"]
            output.take(result)
            ended = result["status"] == STATUS_ERROR
            selected = result["status"] == STATUS_SELECTED
            any_selected = any_selected or selected
            if form == "quiet" and selected:
                self.drop_rest()
                return False
            if form == "names" and selected:
                output.write(result["out"])
                self.drop_rest()
                return True
            if form == "counts":
                count_line = None if ended else result["out"]
                count_total += count_of(result["out"])
            elif form in ("lines", "areas"):
                output.write(result["out"])
            self.advance(block, result)
            if ended or (self.limited() and self.selected_before >= self.search.max_count):
                break
        self.drop_rest()
        if count_line is not None:
            digits = re.search(rb"(\d+)\n\Z", count_line)
            start = digits.start(1) if digits else len(count_line)
            output.write(count_line[:start] + str(count_total).encode() + b"\n")
        if form == "unselected_names" and not any_selected and first_out is not None:
            output.write(first_out)
        return True

    def settle(self, block, result):
        """The result of a block, searched again where what was guessed when it was submitted
        turns out otherwise: the selections -m still allows, the group separator before the
        first group of the run, the end of the line before a last line without one. None when
        nothing of the block is wanted."""
        if self.limited():
            remaining = self.search.max_count - self.selected_before
            if remaining <= 0:
                return None
            if result["count"] >= remaining:
                block.limiting = True
                if remaining < self.search.max_count or self.search.context:
                    result = self.search_again(block)
                result["count"] = remaining
        if block.job.groups_before and not self.front.output.written and result["out"]:
            result = self.search_again(block, groups_before=False)
        if not result["has_lf"] and result["size"] and not block.job.before and \
                block.job.line_end_before != self.end_before:
            result = self.search_again(block)
        return result

    def advance(self, block, result):
        if self.limited():
            self.selected_before += result["count"] or 0
        if self.numbered():
            facts = self.facts_of(block.index)
            self.lines_before += facts["lines"]
            self.recent_lines = last_lines(self.recent_lines + facts["tail"], self.search.margin)
            del self.facts[block.index]
        if result["last_end"] is not None:
            self.end_before = result["last_end"]
        del self.held[block.index]
        self.written_index = block.index + 1


class FrontEnd:
    """The run of one search over every input on a cluster."""

    def __init__(self, client, search, binary, blocksize, out, err):
        import cloudpickle
        # The workers need not have this module: its functions travel by value.
        cloudpickle.register_pickle_by_value(sys.modules[__name__])
        self.client = client
        self.search = search
        self.binary = binary
        self.blocksize = blocksize
        self.output = Output(out, err)
        # Names before lines, as with more than one file named; -h among the arguments, which
        # follow, takes them away again.
        self.names = len(search.files) > 1
        self.retries = 2
        self.environment = {name: os.environ[name] for name in PASSED_VARIABLES
                            if name in os.environ}
        threads = sum(client.nthreads().values()) or 1
        self.window = 2 * threads + 2
        self.pattern_texts = {}
        self.hint = None

    def load_pattern_files(self):
        """The texts of the -f files, read here and sent with each job. False, with sjgrep's
        message, when one cannot be read."""
        for index, path in self.search.pattern_files.items():
            try:
                with open(path, "rb") as handle:
                    self.pattern_texts[index] = handle.read()
            except OSError as error:
                self.output.message(b"sjgrep: " + os.fsencode(path) + b": " +
                                    error.strerror.encode() + b"\n")
                return False
        return True

    def check_arguments(self):
        """sjgrep's own reading of the arguments, on a worker, over an empty input: an option
        or expression error ends the run with its text; --help and --version give theirs.
        Returns the exit status when the run ends here, else None."""
        job = Job(binary=self.binary, arguments=self.search.arguments,
                  pattern_texts=self.pattern_texts, environment=self.environment,
                  label=self.search.files[0] if self.search.files else None)
        result = self.client.submit(search_block, b"", job, pure=False).result()
        if self.search.informational or result["status"] == STATUS_ERROR:
            self.output.write(result["out"])
            self.output.message(result["err"] + (result["hint"] or b""))
            return result["status"]
        self.hint = result["hint"]
        return None

    def blocks_of(self, name):
        """The blocks of an input (delayed), or None with sjgrep's message when it cannot be
        read."""
        import fsspec
        from dask.bytes import read_bytes
        try:
            fs, path = fsspec.core.url_to_fs(name)
            info = fs.info(path)
            if info.get("type") == "directory":
                raise IsADirectoryError(21, "Is a directory")
        except OSError as error:
            reason = error.strerror or str(error)
            if not self.search.messages_hidden:
                self.output.message(b"sjgrep: " + os.fsencode(name) + b": " + reason.encode() +
                                    b"\n")
            self.output.error = True
            return None
        _, blocks = read_bytes(name, delimiter=b"\n", blocksize=self.blocksize, sample=False)
        return [block for per_file in blocks for block in per_file]

    def run(self):
        if not self.load_pattern_files():
            return STATUS_ERROR
        if not self.search.files and not self.search.informational:
            self.output.message(b"sjgrep-dask: no FILE_OR_URL to search\n")
            return STATUS_ERROR
        status = self.check_arguments()
        if status is not None:
            return status
        first = True
        for name in self.search.files:
            blocks = self.blocks_of(name)
            if blocks is None:
                continue
            if not FileSearch(self, name, blocks, first).run():
                return STATUS_SELECTED
            first = False
        output = self.output
        if self.hint and output.hints_everywhere:
            output.message(self.hint)
        if output.error:
            return STATUS_ERROR
        return STATUS_SELECTED if output.selected else STATUS_NONE


def start_client(arguments):
    """The client of the cluster the options name, and what to close after the run."""
    from distributed import Client, LocalCluster
    if arguments.scheduler:
        client = Client(arguments.scheduler)
        return client, [client]
    with warnings.catch_warnings():
        # The scheduler's HTTP routes (health, metrics) move to another port when 8787 is
        # taken, and say so; with no dashboard nobody looks there.
        warnings.filterwarnings("ignore", message="Port .* is already in use")
        cluster = LocalCluster(n_workers=arguments.local or os.cpu_count() or 1,
                               threads_per_worker=1, processes=True, dashboard_address=None,
                               silence_logs=logging.CRITICAL)
    client = Client(cluster)
    return client, [client, cluster]


def option_parser():
    parser = argparse.ArgumentParser(
        prog="sjgrep-dask",
        usage="sjgrep-dask [--scheduler ADDRESS | --local N] [--sjgrep PATH] [--blocksize SIZE]"
              " -- SJGREP_ARGUMENTS... FILE_OR_URL...",
        description="Searches files and URLs for sjgrep's expressions on a Dask cluster, with "
                    "the output of `sjgrep --grep-style` on one machine.")
    where = parser.add_mutually_exclusive_group()
    where.add_argument("--scheduler", metavar="ADDRESS", help="join the cluster of a running "
                       "scheduler (tcp://host:8786)")
    where.add_argument("--local", metavar="N", type=int, help="start a local cluster of N "
                       "worker processes (default: one per core)")
    parser.add_argument("--sjgrep", metavar="PATH", default="sjgrep",
                        help="the sjgrep that each worker runs (default: sjgrep on its PATH)")
    parser.add_argument("--blocksize", metavar="SIZE", default="16MiB",
                        help="the size of the blocks each input is cut into (16MiB)")
    parser.add_argument("words", nargs="*", metavar="SJGREP_ARGUMENTS")
    return parser


def main(argv=None, client=None, out=None, err=None):
    """The program; `client`, when given, is the cluster to use. Returns the exit status."""
    argv = sys.argv[1:] if argv is None else argv
    out = out or sys.stdout.buffer
    err = err or sys.stderr.buffer
    split = argv.index("--") if "--" in argv else len(argv)
    parser = option_parser()
    arguments = parser.parse_args(argv[:split])
    words = arguments.words + argv[split + 1:]
    try:
        from dask.utils import parse_bytes
        blocksize = parse_bytes(arguments.blocksize)
        if blocksize <= 0:
            raise ValueError(arguments.blocksize)
    except (ValueError, ImportError) as error:
        err.write(f"sjgrep-dask: --blocksize takes a size such as 64MiB ({error})\n".encode())
        return STATUS_ERROR
    if "--no-config" not in words:
        words = config_arguments() + words
    try:
        search = parse_search(words)
    except Refused as refusal:
        err.write(f"sjgrep-dask: {refusal}\n".encode())
        return STATUS_ERROR
    closing = []
    try:
        if client is None:
            client, closing = start_client(arguments)
        return FrontEnd(client, search, arguments.sjgrep, blocksize, out, err).run()
    except Exception as error:  # a worker or the cluster failed after Dask's retries
        out.flush()
        err.write(f"sjgrep-dask: {type(error).__name__}: {error}\n".encode())
        return STATUS_ERROR
    finally:
        for thing in closing:
            thing.close()
