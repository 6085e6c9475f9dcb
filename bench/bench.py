#!/usr/bin/env python3
"""Benchmarks sjgrep against GNU grep, ripgrep and ugrep on a generated Shift-JIS corpus.

    python3 bench/bench.py [MODE] [--sjgrep PATH] [--baseline PATH] [options]

MODE is one of those listed by --help (default: table). The driver checks the outputs, then
times each command with a hot cache (one untimed run first), standard output into a pipe that
it drains, the runs of all commands of a query interleaved round by round, and reports the
medians: CPU time (user + system of the child and what it waited for) unless --clock wall. It
installs nothing: a peer that is missing is named and left out. The table goes to standard
output, progress and warnings to standard error, every figure to a JSON file (--json).
"""

import argparse
import dataclasses
import json
import os
import statistics
import select
import platform
import shutil
import subprocess
import sys
import time
from pathlib import Path

import checks
import encoding_inputs
import inputs
import measure
import peers
import queries
from peers import PEER_BY_NAME, PEERS, TITLES, Command
from queries import BY_NAME

BENCH = Path(__file__).resolve().parent
REPO = BENCH.parent
TIME = "/usr/bin/time"

MODES = {
    "table": "output check, then the timing table of every query against the peers",
    "check": "the output check of the table's queries alone",
    "linearity": "sjgrep on corpora of --scale-sizes MB",
    "memory": "peak memory (max RSS) on --memory-size MB: the scaling queries against GNU grep, "
              "and every output form on a file of short lines and on one with a 64 MB line",
    "longlines": "output check and timing of the gap queries on lines of 50 KB to 500 KB",
    "longmemory": "peak memory of the gap queries on the long lines and on --memory-size MB",
    "pathological": "nested stars on one line of each of --patho-sizes",
    "tree": "output check and timing of --recursive on the corpus split into a tree of files",
    "treecheck": "every query on the tree with each of --thread-counts against one thread",
    "scaling": "sjgrep on the tree with each of --thread-counts (runs treecheck first)",
    "files": "-c on 5,000 files of 1-5 KB, one thread, against GNU grep",
    "smallfiles": "the tree's queries on 200,000 files of about 1 KB: time and peak memory",
    "gitignore": "--gitignore on a git repository of 20,000 files against rg's default walk",
    "bigfiles": "a folder of ten 100 MB files walked, against the same files named",
    "startup": "a search of /dev/null, 50 in a row, against GNU grep",
    "encodings": "the classification of a labelled set against libuchardet, a Shift-JIS tree under --encoding=auto against the default, and a tree of mixed encodings against rg -E shift_jis with the counts of both against the truth",
    "latency": "the time from a writer's line to its arrival through the search of a pipe, "
               "against grep --line-buffered and rg, and the CPU time of searching a pipe",
    "dask": "sjgrep-dask on local clusters of 1, 2 and 4 workers against sjgrep -j 1/2/4",
    "all": "every mode in turn",
}
ALL_MODES = ["table", "linearity", "memory", "longlines", "longmemory", "pathological", "tree",
             "treecheck", "scaling", "files", "smallfiles", "gitignore", "bigfiles", "startup",
             "latency", "dask", "encodings"]

# Peak memory: the most sjgrep may take on the memory mode's file of short lines, and the length
# of the one long line of its second file.
FORM_MEMORY_LIMIT_KB = 16 * 1024
LONG_LINE_MB = 64
FILES_COUNT = 5000
FILES_WORD = "表示"
FILES_LIMIT = 1.0
ENCODINGS_WORD = "表示"
ENCODINGS_AUTO_LIMIT = 1.05  # a Shift-JIS tree under auto, against the default
ENCODINGS_RG_LIMIT = 0.5     # the mixed tree under auto, against rg -E shift_jis
STARTUP_RUNS = 50
STARTUP_LIMIT = 1.2
# The dask mode: Debian's python3 (python3-dask, python3-distributed), the cluster sizes, the
# most the search on 4 workers may take as a multiple of sjgrep -j 4, the block size.
DASK_PYTHON = "/usr/bin/python3"
DASK_WORKERS = [1, 2, 4]
DASK_LIMIT = 2.0
DASK_BLOCKSIZE = "16MiB"
# The walks of many files, of a git repository and of a few large files.
SMALL_FILES_COUNT = 200000
REPOSITORY_FILES = 20000
BIG_FILES, BIG_FILE_MB = 10, 100
WALK_QUERIES = ["rare_ascii", "rare_kanji", "common_kanji", "count", "error_fail"]
WALK_LIMIT = 1.0  # sjgrep against rg, raw bytes (its default walk in a repository)


def ms_text(value):
    return f"{value:.1f}"


def ratio(a, b):
    return a / b if a is not None and b else None


def over(value, limit):
    """Whether a ratio passes a limit, as the table shows it (to two decimals)."""
    return value is not None and limit is not None and round(value, 2) > limit


def mb_of_kb(kb):
    return f"{kb / 1024:.1f}"


def size_bytes(text):
    """Bytes of a size written as a number with an optional K or M suffix (KiB, MiB)."""
    scale = {"k": 1024, "m": 1048576}.get(text[-1:].lower(), 1)
    return int(text[:-1] if scale > 1 else text) * scale


def size_text(text):
    suffix = text[-1:].lower()
    return {"k": f"{text[:-1]} KB", "m": f"{text[:-1]} MB"}.get(suffix, f"{text} bytes")


def markdown(headers, aligns, rows):
    """A markdown table; aligns holds "l" or "r" for each column."""
    lines = ["| " + " | ".join(headers) + " |",
             "|" + "|".join("---" if a == "l" else "---:" for a in aligns) + "|"]
    lines += ["| " + " | ".join(str(cell) for cell in row) + " |" for row in rows]
    return "\n".join(lines)


class Bench:
    def __init__(self, options):
        self.o = options
        self.work = Path(options.work).resolve()
        self.work.mkdir(parents=True, exist_ok=True)
        self.runs = options.runs
        self.clock = options.clock
        self.warnings = []
        # What makes the exit status 1: outputs that differ, memory over its limit.
        self.failures = []
        self.missing = []
        self.sections = []
        self.runner = measure.Runner(self.work, dict(os.environ, LC_ALL="C"), options.timeout)
        self.inputs = inputs.Inputs(self.work, self.log, options.line_kb)
        self.check_failed = {}
        self.hits = {}
        self.wanted = set(options.queries.split(",")) if options.queries else set()
        self.selected = queries.with_bases(
            queries.select([q.name for q in queries.QUERIES], self.wanted))
        self.load_at_start = os.getloadavg()[0]

    # ------------------------------------------------------------ messages

    def log(self, text, warning=False):
        if warning:
            self.warnings.append(text)
            text = f"WARNING: {text}"
        print(text, file=sys.stderr, flush=True)

    def warn(self, text):
        self.log(text, warning=True)

    def fail(self, text):
        self.failures.append(text)
        self.warn(text)

    def out(self, text=""):
        print(text, flush=True)

    # ------------------------------------------------------------ tools

    def find_tools(self):
        """Which peers can run here, and what is missing, each with its Debian package."""
        self.locale_dir, reason = self.inputs.cp932_locale()
        if reason:
            self.missing.append(f"Windows-31J locale for GNU grep: {reason}")
        self.have_peers = []
        left_out = {}
        wanted = set(self.o.peers.split(",")) - {"none"} if self.o.peers else None
        for peer in PEERS:
            if not shutil.which(peer.program):
                left_out.setdefault((peer.program, peer.package), []).append(peer.name)
            elif peer.name == "grep_cp932" and not self.locale_dir:
                self.missing.append("grep_cp932 left out: no Windows-31J locale")
            else:
                self.have_peers.append(peer.name)
        self.missing += [f"{program} (Debian package {package}): {', '.join(names)} left out"
                         for (program, package), names in left_out.items()]
        self.timed_peers = [p for p in self.have_peers if wanted is None or p in wanted]
        self.have_time = os.access(TIME, os.X_OK)
        if not self.have_time:
            self.missing.append(f"{TIME} (Debian package time): peak memory figures left out")
        self.missing += [f"{what}: the corpus is made without it"
                         for what in inputs.missing_sources()]
        for line in self.missing:
            self.log(f"missing: {line}")
        self.sjgrep = self.prepare_sjgrep()
        self.baseline = None
        if self.o.baseline:
            self.baseline = self.ready(Path(self.o.baseline), "baseline")
        self.log(f"peers available: {' '.join(self.have_peers) or 'none'}")

    def prepare_sjgrep(self):
        binary = self.o.sjgrep
        if not binary:
            build = self.work / "build"
            binary = build / "sjgrep"
            self.log(f"building sjgrep (Release) in {build}")
            with open(self.work / "build.log", "wb") as log:
                for argv in (["cmake", "-S", str(REPO), "-B", str(build),
                              "-DCMAKE_BUILD_TYPE=Release", "-DSJGREP_TESTS=OFF"],
                             ["cmake", "--build", str(build), "--target", "sjgrep", "-j",
                              str(min(4, os.cpu_count() or 1))]):
                    if subprocess.run(argv, stdout=log, stderr=log).returncode != 0:
                        self.warn(f"sjgrep did not build (see {self.work}/build.log): "
                                  "timing the peers only")
                        return None
        return self.ready(Path(binary), "sjgrep")

    def ready(self, binary, title):
        """The binary's absolute path when a search of one file gives its selected line, CR LF
        kept, and nothing else; else None, with a warning."""
        binary = binary.resolve()
        if not os.access(binary, os.X_OK) or binary.is_dir():
            self.warn(f"{title} {binary} is not a program: left out")
            return None
        (self.work / "ready.txt").write_bytes(b"abc\r\nxyz\r\nabc\r\n")
        got = self.runner(Command((str(binary), "-h", "xyz", "ready.txt")), keep_output=True)
        if got.stdout == b"xyz\r\n" and not got.stderr:
            return str(binary)
        self.warn(f"{title} {binary} does not search files (got {got.stdout[:40]!r}, "
                  f"{got.stderr[:80]!r}): left out")
        return None

    def threads_ready(self, mode):
        if not self.sjgrep:
            self.warn(f"no sjgrep: {mode} skipped")
            return False
        got = self.runner(Command((self.sjgrep, "--threads=2", "-h", "xyz", "ready.txt")),
                          keep_output=True)
        if got.stdout == b"xyz\r\n":
            return True
        self.warn(f"sjgrep does not take --threads: {mode} skipped")
        return False

    def revision(self):
        def git(*args):
            done = subprocess.run(["git", "-C", str(REPO), *args], capture_output=True,
                                  text=True)
            return done.stdout.strip() if done.returncode == 0 else ""
        rev = git("rev-parse", "--short", "HEAD") or "unknown"
        if git("status", "--porcelain", "--", "src"):
            rev += "+changes"
        return rev

    def machine(self):
        model = ""
        try:
            for line in open("/proc/cpuinfo"):
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
        except OSError:
            model = platform.processor()
        return {"cores": os.cpu_count(), "cpu": model, "load_at_start": self.load_at_start}

    def programs_line(self):
        given = " (given)" if self.o.sjgrep else ""
        text = f"sjgrep: {self.sjgrep or 'none'}{given}, work tree at commit {self.revision()}."
        if self.baseline:
            text += f" Baseline: {self.baseline}."
        return text

    def machine_line(self):
        m = self.machine()
        return (f"Machine: {m['cores']} cores, {m['cpu']}, load average {m['load_at_start']:.1f}"
                f" at the start. {self.programs_line()}")

    # ------------------------------------------------------------ commands

    def is_sjgrep(self, program):
        return program in ("sjgrep", "baseline") or program.startswith("sjgrep_j")

    def command(self, program, query, target, grep_style=True):
        """The command of a program for a query on a file or tree in the work folder, or None
        when the program is not there or cannot express the query. Program sjgrep_jN is sjgrep
        with --threads=N."""
        tree = (self.work / target).is_dir()
        if program in ("sjgrep", "baseline"):
            binary = self.sjgrep if program == "sjgrep" else self.baseline
            if not binary:
                return None
            return peers.sjgrep_command(binary, query, target, tree, grep_style=grep_style)
        if program.startswith("sjgrep_j"):
            if not self.sjgrep:
                return None
            return peers.sjgrep_command(self.sjgrep, query, target, tree,
                                        threads=int(program[len("sjgrep_j"):]),
                                        grep_style=grep_style)
        if program not in self.have_peers:
            return None
        return peers.peer_command(program, query, target, tree, self.locale_dir)

    def sjgrep_programs(self):
        """sjgrep, and the baseline beside it when one is given."""
        return ["sjgrep"] + (["baseline"] if self.baseline else [])

    # ------------------------------------------------------------ the output check

    def check_queries(self, target, names):
        """Runs sjgrep and the peers that are right on Shift-JIS (GNU grep in the Windows-31J
        locale, ripgrep -E shift_jis, a replacement in Python for -s) on each query and fails
        the run where their outputs differ; the baseline's output must be sjgrep's, byte for
        byte. GNU grep in the C locale is run too, for information only: it matches on trail
        bytes, so its count shows what the Shift-JIS handling changes."""
        tree = (self.work / target).is_dir()
        self.log(f"checking outputs on {target}")
        for name in names:
            query = BY_NAME[name]
            kind = query.check_kind(tree)
            for program in ("sjgrep", "baseline", "grep_cp932", "rg_sjis"):
                self.check_failed.pop((target, name, program), None)
            mine = self.check_run("sjgrep", query, target)
            if mine is None:
                # sjgrep is missing or failed: the hits column shows GNU grep's count.
                grep = self.check_run("grep_cp932", query, target)
                hits = checks.hits(grep.stdout, kind) if grep else ""
                if grep and (target, name, "sjgrep") in self.check_failed:
                    hits = f"{hits} by GNU grep"
                self.hits[(target, name)] = hits
                continue
            self.hits[(target, name)] = checks.hits(mine.stdout, kind)
            self.check_baseline(query, target, mine)
            if kind == "none":
                continue
            if kind == "subst":
                self.check_substitution(query, target, mine.stdout)
                continue
            for peer in ("grep_cp932", "rg_sjis"):
                theirs = self.check_run(peer, query, target)
                if theirs is None:
                    continue
                problem = checks.compare(kind, mine.stdout, peer, theirs.stdout)
                if problem:
                    self.fail(f"{name} on {target}: {problem}")
                else:
                    self.log(f"  {name}: same as {peer} ({kind})")
            raw = self.check_run("grep_c", query, target)
            if raw is not None:
                raw_hits = checks.hits(raw.stdout, kind)
                if raw_hits != self.hits[(target, name)]:
                    self.log(f"  {name}: note: grep in the C locale gives {raw_hits} (it matches"
                             f" on trail bytes), sjgrep {self.hits[(target, name)]}")

    def check_run(self, program, query, target):
        """A program's run of a query for the check; None when it cannot run the query or the
        run failed (the reason is then kept, so that the timing does not repeat it)."""
        command = self.command(program, query, target)
        if command is None:
            return None
        result = self.runner(command, keep_output=True)
        problem = self.runner.judge(result, self.is_sjgrep(program))
        if problem:
            self.check_failed[(target, query.name, program)] = problem
            self.warn(f"{query.name}: {program} failed on {target}: {problem}")
            return None
        return result

    def check_baseline(self, query, target, mine):
        if not self.baseline:
            return
        theirs = self.check_run("baseline", query, target)
        if theirs is None:
            return
        problem = checks.run_difference(mine, theirs)
        if problem:
            self.fail(f"{query.name} on {target}: the baseline differs: {problem}")
        else:
            self.log(f"  {query.name}: same bytes as the baseline")

    def check_substitution(self, query, target, output):
        """The replaced text of a -s query made in Python, which decodes the input as CP932
        and so replaces whole characters only (sed in the Windows-31J locale takes the trail
        byte 0x5C of a replacement such as 表記 for an escape). The pattern must be a plain
        literal."""
        text = (self.work / target).read_bytes()
        oracle = checks.substitution(text, query.patterns[0], query.replacement,
                                     "g" in query.flags)
        if output == oracle:
            self.log(f"  {query.name}: same as a CP932-decoding replacement in Python")
        else:
            self.fail(f"{query.name} on {target}: replaced text differs from the Python "
                      f"replacement ({checks.first_difference(output, oracle)})")

    # ------------------------------------------------------------ timing

    def time_commands(self, target, names, programs, with_cat=True):
        """Times every command of the queries for the programs, interleaved round by round,
        with `cat` of the input in each round beside them. Returns the timings by (name,
        program), ("cat", "cat") for cat."""
        commands = {}
        for name in names:
            for program in programs:
                command = self.command(program, BY_NAME[name], target)
                if command is not None:
                    commands[(name, program)] = command
        if with_cat:
            commands[("cat", "cat")] = peers.cat_command(target, (self.work / target).is_dir())
        known = {(name, program): reason
                 for (where, name, program), reason in self.check_failed.items()
                 if where == target}
        self.log(f"timing {len(commands)} commands on {target}, {self.runs} runs each")
        return measure.time_interleaved(
            commands, self.runs, self.runner, lambda key: self.is_sjgrep(key[1]), known,
            on_failure=lambda key, reason: self.warn(
                f"{key[1]} failed on {key[0]} ({target}), not timed: {reason}"),
            on_round=lambda done: self.log(f"  round {done} of {self.runs} done"))

    def median(self, timings, name, program):
        timing = timings.get((name, program))
        return timing.median_ms(self.clock) if timing else None

    def time_cell(self, timings, name, program):
        """A cell of a timing table: the median, or why the command was not timed, or "-" when
        the program cannot run the query."""
        timing = timings.get((name, program))
        if timing is None:
            return "-"
        if timing.failed:
            return f"failed: {timing.failed}"
        return ms_text(timing.median_ms(self.clock))

    def clock_text(self):
        return ("CPU time (user + system)" if self.clock == "cpu" else "wall-clock time")

    # ------------------------------------------------------------ the table of peers

    def peer_limit(self, query, program, tree):
        """The most time sjgrep may take on a query as a multiple of a program's: the
        baseline's limit; on a tree the tree's limit, on a file the query's own limits when it
        has them, else the common one; None when there is none."""
        if program == "baseline":
            return self.o.baseline_limit
        peer = PEER_BY_NAME[program]
        if tree:
            return peer.tree_limit
        if query.limits:
            return query.limits.get(program)
        return peer.limit

    def targets_text(self, tree):
        parts = [f"{peer.tree_limit if tree else peer.limit}x of {peer.title}"
                 for peer in PEERS if (peer.tree_limit if tree else peer.limit)]
        if self.baseline:
            parts.append(f"{self.o.baseline_limit}x of the baseline")
        return (", ".join(parts) + ", and the listed multiple of sjgrep's own base query (and "
                "of `cat`, where a query names one)")

    def describe_input(self, target, cat_ms):
        runs = f"{self.clock_text()}, medians of {self.runs} runs in ms"
        cat = ms_text(cat_ms) if cat_ms is not None else "-"
        if (self.work / target).is_dir():
            files, binaries, folders, size = self.inputs.tree_facts(target)
            facts = {"files": files, "binary_files": binaries, "folders": folders,
                     "bytes": size}
            text = [f"### sjgrep and its peers: the tree {target} ({size // 1048576} MB), {runs}",
                    "",
                    f"Tree: {size} bytes in {files} files ({binaries} of them with a NUL byte "
                    f"after their first line), {folders} folders. `cat` of every file to "
                    f"/dev/null: {cat} ms (median of the rounds).",
                    "Commands: sjgrep --recursive --grep-style, grep -r -I, rg --no-ignore, "
                    "ugrep -r -I; each with its default threads."]
            return text, facts
        size = (self.work / target).stat().st_size
        lines, ascii_share, longest = self.inputs.facts(target)
        facts = {"bytes": size, "lines": lines, "ascii_line_percent": ascii_share,
                 "longest_line": longest}
        text = [f"### sjgrep and its peers: {target} ({size // 1048576} MB), {runs}", "",
                f"Corpus: {size} bytes, {lines} lines, {ascii_share}% ASCII lines, longest line "
                f"{longest} bytes. `cat` to /dev/null: {cat} ms (median of the rounds)."]
        return text, facts

    def peer_table(self, mode, target, names):
        """The output check of the queries on a file or tree, then the timing table against
        the peers (and the baseline)."""
        tree = (self.work / target).is_dir()
        failures_before = len(self.failures)
        self.check_queries(target, names)
        if mode == "check":
            found = len(self.failures) - failures_before
            self.out(f"\n### Output check on {target}: {len(names)} queries, "
                     + (f"{found} difference(s)" if found else "no difference"))
            self.sections.append({"mode": mode, "input": target, "queries": names,
                                  "differences": self.failures[failures_before:]})
            return
        columns = (["baseline"] if self.baseline else []) + self.timed_peers
        timings = self.time_commands(target, names, ["sjgrep"] + columns)
        cat_ms = self.median(timings, "cat", "cat")
        text, facts = self.describe_input(target, cat_ms)
        rows, entries, own = [], [], {}
        for name in names:
            query = BY_NAME[name]
            sj = self.median(timings, name, "sjgrep")
            misses, ratios = [], {}
            if query.limits and not tree:
                own.setdefault(tuple(sorted(query.limits.items())), []).append(
                    f"`{query.display()}`")
            row = [f"{query.label} `{query.display()}`", self.hits.get((target, name), ""),
                   self.time_cell(timings, name, "sjgrep")]
            for program in columns:
                cell = self.time_cell(timings, name, program)
                theirs = self.median(timings, name, program)
                if sj is not None and theirs is not None:
                    r = ratios[program] = ratio(sj, theirs)
                    cell = f"{ms_text(theirs)} ({r:.2f}x)"
                    limit = self.peer_limit(query, program, tree)
                    if over(r, limit):
                        misses.append(f"{TITLES[program]} (limit {limit}x)")
                row.append(cell)
            cell = "-"
            if sj is not None and cat_ms:
                r = ratios["cat"] = ratio(sj, cat_ms)
                cell = f"{ms_text(cat_ms)} ({r:.2f}x)"
                if over(r, query.cat_limit):
                    misses.append(f"cat (limit {query.cat_limit}x)")
            row.append(cell)
            cell = "-"
            base = self.median(timings, query.base, "sjgrep") if query.base else None
            if sj is not None and base is not None:
                r = ratios["base"] = ratio(sj, base)
                cell = f"{r:.2f}x of {query.base}"
                if over(r, query.base_limit()):
                    misses.append(f"own base (limit {query.base_limit()}x)")
            row.append(cell)
            sj_timing = timings.get((name, "sjgrep"))
            if sj_timing is not None and sj_timing.failed:
                verdict = "missed: sjgrep failed"
            elif sj is None:
                verdict = "-"
            else:
                verdict = "missed: " + ", ".join(misses) if misses else "met"
            row.append(verdict)
            rows.append(row)
            entries.append({
                "name": name, "label": query.label, "args": query.args(),
                "hits": self.hits.get((target, name), ""), "verdict": verdict,
                "ratios": {key: round(value, 4) for key, value in ratios.items()},
                "timings": {program: timings[(name, program)].to_json()
                            for program in ["sjgrep"] + columns if (name, program) in timings}})
        text += [self.machine_line(),
                 "Hits: selected lines (the count for -c, output lines for -m and -s). Cells: "
                 "median ms (sjgrep time / the other's time); `cat` is the input to /dev/null, "
                 "timed in the same rounds.",
                 f"Targets: at most {self.targets_text(tree)}.", ""]
        headers = (["query", "hits", "sjgrep"] + [TITLES[p] for p in columns]
                   + ["cat", "vs own base", "targets"])
        aligns = ["l"] + ["r"] * (len(headers) - 2) + ["l"]
        text.append(markdown(headers, aligns, rows))
        for limits, shown in own.items():
            limit_text = " ".join(f"{value}x of {TITLES[peer]};" for peer, value in limits)
            text += ["", f"Targets of {', '.join(shown)}, in place of the common ones: at most "
                     f"{limit_text} and sjgrep must not fail."]
        self.out("\n" + "\n".join(text))
        self.sections.append({
            "mode": mode, "input": {"name": target, **facts}, "clock": self.clock,
            "runs": self.runs, "cat": timings[("cat", "cat")].to_json(), "queries": entries})

    # ------------------------------------------------------------ the modes

    def run_table(self, mode="table"):
        target = self.inputs.corpus(self.o.size)
        if target is None:
            self.warn("no corpus")
            return
        self.peer_table(mode, target, self.selected)

    def run_check(self):
        self.run_table("check")

    def run_longlines(self):
        names = queries.select(queries.LONGLINE_QUERIES, self.wanted)
        if not names:
            return
        target = self.inputs.long_corpus(self.o.long_size)
        if target is None:
            self.warn("no long-line corpus")
            return
        self.peer_table("longlines", target, names)

    def run_tree(self):
        target = self.inputs.tree(self.o.size)
        if target is None:
            self.warn("no tree")
            return
        # -s is left out: over a tree it writes every file, replaced, one after the other,
        # without names.
        names = [n for n in self.selected if BY_NAME[n].check_kind(True) != "subst"]
        self.peer_table("tree", target, names)

    def run_linearity(self):
        names = [n for n in queries.SCALING_QUERIES if n in self.selected]
        programs = self.sjgrep_programs() if self.sjgrep else ["grep_cp932"]
        sizes = self.o.scale_sizes
        timings = {}
        for mb in sizes:
            target = self.inputs.corpus(mb)
            if target is None:
                self.warn(f"no corpus of {mb} MB")
                return
            timings[mb] = self.time_commands(target, names, programs, with_cat=False)
        rows, entries = [], []
        for name in names:
            query = BY_NAME[name]
            for program in programs:
                row = [f"{query.label} `{query.display()}`", TITLES[program]]
                values = []
                for mb in sizes:
                    ms = self.median(timings[mb], name, program)
                    values.append(ms)
                    if ms is None:
                        row.append(self.time_cell(timings[mb], name, program))
                    else:
                        row.append(f"{ms_text(ms)} ({ms * 100 / mb:.1f})")
                growth = ratio(values[-1], values[0])
                row.append(f"{growth:.2f}x (ideal {sizes[-1] / sizes[0]:.2f})"
                           if growth is not None else "-")
                rows.append(row)
                entries.append({"name": name, "program": program, "args": query.args(),
                                "timings": {str(mb): timings[mb][(name, program)].to_json()
                                            for mb in sizes if (name, program) in timings[mb]}})
        self.out(f"\n### Linearity: {self.clock_text()}, medians of {self.runs} runs in ms "
                 f"(ms per 100 MB)\n\n{self.machine_line()}\n")
        headers = (["query", "program"] + [f"{mb} MB" for mb in sizes]
                   + [f"{sizes[-1]} MB / {sizes[0]} MB"])
        self.out(markdown(headers, ["l", "l"] + ["r"] * (len(sizes) + 1), rows))
        self.sections.append({"mode": "linearity", "sizes_mb": sizes, "clock": self.clock,
                              "runs": self.runs, "queries": entries})

    def peak_rss(self, program, query, target, plain=False):
        """(max RSS in KB, None) of one run, standard output to a pipe; (None, reason) when the
        run failed or cannot be measured; (None, None) when the program cannot run the query.
        plain runs sjgrep with the query's arguments and the file alone (no -h)."""
        if plain:
            binary = self.sjgrep if program == "sjgrep" else self.baseline
            args = [peers.to_sjis(arg) for arg in query.args()]
            command = Command((binary, *args, target)) if binary else None
        else:
            command = self.command(program, query, target)
        if command is None:
            return None, None
        if not self.have_time:
            return None, "no /usr/bin/time"
        report = self.work / "rss.txt"
        result = self.runner(measure.peak_rss_command(command, report))
        problem = self.runner.judge(result, self.is_sjgrep(program))
        kb = measure.read_peak_rss(report)
        if problem or kb is None:
            return None, problem or "no figure from /usr/bin/time"
        return kb, None

    def run_memory(self):
        programs = self.sjgrep_programs() + ["grep_cp932"]
        target = self.inputs.corpus(self.o.memory_size)
        if target is None:
            self.warn("no corpus for the memory mode")
            return
        names = [n for n in queries.SCALING_QUERIES if n in self.selected]
        rows, entries = [], []
        for name in names:
            query = BY_NAME[name]
            row, entry = [f"{query.label} `{query.display()}`"], {"name": name}
            for program in programs:
                kb, problem = self.peak_rss(program, query, target)
                row.append(mb_of_kb(kb) if kb else (f"failed: {problem}" if problem else "-"))
                entry[program] = {"max_rss_kb": kb, "failed": problem}
            rows.append(row)
            entries.append(entry)
        self.out(f"\n### Peak memory on {target} (max RSS, MB)\n")
        self.out(markdown(["query"] + [TITLES[p] for p in programs], ["l"] + ["r"] * len(programs),
                          rows))
        self.out("\nTarget: sjgrep under 16 MB.")
        self.sections.append({"mode": "memory", "input": target, "queries": entries})
        self.run_form_memory()

    def run_form_memory(self):
        """Peak memory of every output form on a file of short CR LF lines, which must be
        searched in under 16 MB whatever the query (the input buffer grows only for a line that
        needs it), and on a file of the same size with one line of 64 MB, whose figure shows
        that the buffer follows the longest line and no more."""
        programs = self.sjgrep_programs() if self.sjgrep else []
        if not programs:
            return
        files = self.inputs.memory_files(self.o.memory_size, LONG_LINE_MB)
        rows, entries = [], []
        for query in queries.MEMORY_FORM_QUERIES:
            row, entry = [f"{query.label} `{query.display()}`"], {"args": query.args()}
            for target in files:
                for program in programs:
                    kb, problem = self.peak_rss(program, query, target, plain=True)
                    row.append(mb_of_kb(kb) if kb else f"failed: {problem}")
                    entry[f"{program} {target}"] = {"max_rss_kb": kb, "failed": problem}
                    if program == "sjgrep" and target == files[0] and (
                            problem or kb > FORM_MEMORY_LIMIT_KB):
                        self.fail(f"memory: `{query.display()}` on {target}: "
                                  f"{problem or mb_of_kb(kb) + ' MB'} (limit "
                                  f"{FORM_MEMORY_LIMIT_KB // 1024} MB)")
            rows.append(row)
            entries.append(entry)
        headers = ["query"] + [f"{TITLES[p]}, {label}" for label in
                               (f"ordinary {self.o.memory_size} MB",
                                f"with one {LONG_LINE_MB} MB line") for p in programs]
        self.out("\n### Peak memory of each output form (max RSS, MB)\n")
        self.out(markdown(headers, ["l"] + ["r"] * (len(headers) - 1), rows))
        self.out(f"\nLimit on the ordinary file: {FORM_MEMORY_LIMIT_KB // 1024} MB.")
        self.sections.append({"mode": "memory-forms", "inputs": files,
                              "limit_kb": FORM_MEMORY_LIMIT_KB, "queries": entries})

    def run_longmemory(self):
        """Peak memory of the gap queries on the long-line corpus and on the memory mode's
        corpus. The limit on each file is four times its longest line plus 8 MB: a line may be
        held with room for its successor, but the matcher's work space must not grow with the
        line beyond that."""
        names = queries.select(queries.LONGLINE_QUERIES, self.wanted)
        if not names:
            return
        files = [f for f in (self.inputs.long_corpus(self.o.long_size),
                             self.inputs.corpus(self.o.memory_size)) if f]
        programs = self.sjgrep_programs() + ["grep_cp932"]
        limit_kb, notes = {}, []
        for target in files:
            longest = self.inputs.facts(target)[2]
            limit_kb[target] = (4 * longest + 1023) // 1024 + 8192
            notes.append(f"- {target}: {(self.work / target).stat().st_size} bytes, longest line "
                         f"{longest} bytes; limit 4 x {longest / 1048576:.2f} + 8 = "
                         f"{mb_of_kb(limit_kb[target])} MB")
        rows, entries = [], []
        for name in names:
            query = BY_NAME[name]
            row, misses, entry = [f"{query.label} `{query.display()}`"], [], {"name": name}
            for target in files:
                for program in programs:
                    kb, problem = self.peak_rss(program, query, target)
                    entry[f"{program} {target}"] = {"max_rss_kb": kb, "failed": problem}
                    if kb:
                        row.append(mb_of_kb(kb))
                        if program == "sjgrep" and kb > limit_kb[target]:
                            misses.append(f"{target} (limit {mb_of_kb(limit_kb[target])} MB)")
                    elif problem:
                        row.append(f"failed: {problem}")
                        if program == "sjgrep":
                            misses.append(f"sjgrep failed on {target}")
                            self.warn(f"{name}: sjgrep failed on {target}: {problem}")
                    else:
                        row.append("-")
                        if program == "sjgrep":
                            misses.append("no sjgrep")
            row.append("missed: " + ", ".join(misses) if misses else "met")
            entry["verdict"] = row[-1]
            rows.append(row)
            entries.append(entry)
        self.out("\n### Peak memory of the gap queries (max RSS in MB)\n")
        self.out("\n".join(notes))
        self.out("\nCells: max RSS of one run, standard output to a pipe. Targets: sjgrep within "
                 f"the limit of each file;\n{TITLES['grep_cp932']} for information.\n")
        headers = ["query"] + [f"{TITLES[p]}, {t}" for t in files for p in programs] + ["targets"]
        self.out(markdown(headers, ["l"] + ["r"] * (len(headers) - 2) + ["l"], rows))
        self.sections.append({"mode": "longmemory", "inputs": files, "limit_kb": limit_kb,
                              "queries": entries})

    def run_pathological(self):
        """Nested stars over one line of "a", for each length of --patho-sizes: a line of "a"
        only, so that no match exists (a prefilter on the required "b" may settle it without
        the matcher), and the same line ending in " b", which reaches the matcher and fails
        from every start before the b. Bounded work shows as a time per MB that does not grow
        with the line."""
        names = queries.select([q.name for q in queries.PATHOLOGICAL_QUERIES], self.wanted)
        if not names:
            return
        programs = self.sjgrep_programs() + [p for p in ("grep_cp932", "rg_raw")
                                             if p in self.timed_peers]
        sizes = []
        for size in self.o.patho_sizes:
            try:
                if size_bytes(size) > 0:
                    sizes.append(size)
                    continue
            except ValueError:
                pass
            self.warn(f"pathological: bad size {size}")
        kinds = {"a": "`a` only, no b", "ab": "`a` then ` b`"}
        timings, hits = {}, {}
        for size in sizes:
            for kind in kinds:
                target = self.inputs.patho_line(size_bytes(size), kind)
                self.check_queries(target, names)
                for name in names:
                    hits[(kind, name)] = self.hits.get((target, name), "")
                timings[(kind, size)] = self.time_commands(target, names, programs,
                                                           with_cat=False)
        rows, entries = [], []
        for name in names:
            query = BY_NAME[name]
            for kind, kind_text in kinds.items():
                for program in programs:
                    row = [f"{query.label} `{query.display()}`", kind_text,
                           hits.get((kind, name), ""), TITLES[program]]
                    values = []
                    for size in sizes:
                        ms = self.median(timings[(kind, size)], name, program)
                        values.append(ms)
                        row.append(f"{ms_text(ms)} ({ms * 1048576 / size_bytes(size):.1f})"
                                   if ms is not None
                                   else self.time_cell(timings[(kind, size)], name, program))
                    growth = "-"
                    if len(sizes) >= 2 and values[-1] is not None and values[-2] is not None:
                        growth = (f"{ratio(values[-1], values[-2]):.2f}x (linear: "
                                  f"{size_bytes(sizes[-1]) / size_bytes(sizes[-2]):.2f}x)")
                    row.append(growth)
                    rows.append(row)
                    entries.append({"name": name, "line": kind, "program": program,
                                    "hits": hits.get((kind, name), ""), "timings": {
                                        size: timings[(kind, size)][(name, program)].to_json()
                                        for size in sizes
                                        if (name, program) in timings[(kind, size)]}})
        self.out(f"\n### Pathological expressions on one line of `a`, {self.clock_text()}, "
                 f"medians of {self.runs} runs in ms (in brackets: ms per MB of line)\n")
        self.out("Hits: the count of the largest line. Growth: the time on the longest line "
                 "divided by the time on the one\nbefore it; linear growth is the ratio of their "
                 f"lengths.\n\n{self.machine_line()}\n")
        headers = ["query", "line", "hits", "program"] + [size_text(s) for s in sizes] + ["growth"]
        self.out(markdown(headers, ["l", "l", "r", "l"] + ["r"] * len(sizes) + ["l"], rows))
        self.sections.append({"mode": "pathological", "sizes": sizes, "clock": self.clock,
                              "runs": self.runs, "queries": entries})

    def run_treecheck(self):
        """Every query on the tree (-s too) with each of --thread-counts, in sjgrep's own
        output forms and in grep's, against one thread: standard output, standard error and
        exit status byte for byte. A difference fails the run."""
        target = self.inputs.tree(self.o.size)
        if target is None:
            self.warn("no tree")
            return
        if not self.threads_ready("treecheck"):
            return
        self.log(f"checking each thread count against one thread on {target}")
        forms = {"own": "own forms", "grep": "--grep-style"}
        rows, entries = [], []
        for name in self.selected:
            query = BY_NAME[name]
            row, entry = [f"{query.label} `{query.display()}`"], {"name": name}
            for form, title in forms.items():
                def run_with(threads):
                    return self.runner(self.command(f"sjgrep_j{threads}", query, target,
                                                    grep_style=form == "grep"),
                                       keep_output=True)
                one = run_with(1)
                cell = f"{len(one.stdout)} bytes, exit {one.status}: same"
                differences = {}
                for threads in self.o.thread_counts:
                    if threads == 1:
                        continue
                    problem = checks.run_difference(one, run_with(threads))
                    if problem:
                        cell = "DIFFERS"
                        differences[threads] = problem
                        self.fail(f"{name} ({title}): --threads={threads} differs from one "
                                  f"thread: {problem}")
                row.append(cell)
                entry[form] = {"bytes": len(one.stdout), "status": one.status,
                               "differences": differences}
            rows.append(row)
            entries.append(entry)
        counts = " ".join(map(str, self.o.thread_counts))
        self.out(f"\n### The same bytes from every thread count: the tree {target}\n")
        self.out("Cells: the output of one thread in bytes and its exit status, and whether "
                 f"sjgrep with --threads set to each of {counts} gives the same\nstandard output,"
                 " standard error and exit status.\n")
        self.out(markdown(["query", forms["own"], forms["grep"]], ["l", "l", "l"], rows))
        self.sections.append({"mode": "treecheck", "input": target,
                              "thread_counts": self.o.thread_counts, "queries": entries})

    def run_scaling(self, after_treecheck=False):
        """sjgrep on the tree with each of --thread-counts and with its default, on the queries
        of the linearity mode: wall-clock medians with the speed-up over the first thread
        count, CPU time, and the max RSS of one more run."""
        target = self.inputs.tree(self.o.size)
        if target is None:
            self.warn("no tree")
            return
        if not self.threads_ready("scaling"):
            return
        if not after_treecheck:
            self.run_treecheck()
        names = [n for n in queries.SCALING_QUERIES if n in self.selected]
        programs = [f"sjgrep_j{n}" for n in self.o.thread_counts] + ["sjgrep"]
        timings = self.time_commands(target, names, programs, with_cat=False)
        rows, entries, rss = [], [], {}
        for name in names:
            query = BY_NAME[name]
            row = [f"{query.label} `{query.display()}`"]
            first = timings[(name, programs[0])].median_ms("wall")
            for program in programs:
                timing = timings[(name, program)]
                if timing.failed:
                    row.append(f"failed: {timing.failed}")
                    continue
                wall, cpu = timing.median_ms("wall"), timing.median_ms("cpu")
                speed_up = f" ({first / wall:.2f}x)" if first and wall else ""
                kb, _ = self.peak_rss(program, query, target)
                rss[(name, program)] = kb
                row.append(f"{ms_text(wall)}{speed_up}, {ms_text(cpu)} CPU"
                           + (f", {mb_of_kb(kb)} MB" if kb else ""))
            rows.append(row)
            entries.append({"name": name, "args": query.args(), "timings": {
                program: dict(timings[(name, program)].to_json(),
                              max_rss_kb=rss.get((name, program))) for program in programs}})
        self.out(f"\n### Threads: sjgrep --recursive --grep-style on the tree {target}, medians "
                 f"of {self.runs} runs in ms\n")
        self.out(f"Cells: wall-clock median (speed-up over --threads={self.o.thread_counts[0]}), "
                 "CPU time median (user + system) and the max RSS of one run in MB; the\nlast "
                 f"column is the default thread count ({os.cpu_count()} cores).\n\n"
                 f"{self.machine_line()}\n")
        headers = ["query"] + [f"--threads={n}" for n in self.o.thread_counts] + ["default"]
        self.out(markdown(headers, ["l"] + ["r"] * len(programs), rows))
        self.sections.append({"mode": "scaling", "input": target, "runs": self.runs,
                              "thread_counts": self.o.thread_counts, "queries": entries})

    def side_by_side(self, mode, commands, title, headers_note, limit, json_extra):
        """Times a few whole commands (key to Command) interleaved and prints one row: each
        median, sjgrep's ratio to each of the others, and whether it meets the limit against
        the last (the peer)."""
        timings = measure.time_interleaved(
            commands, self.runs, self.runner, self.is_sjgrep,
            on_failure=lambda key, reason: self.warn(f"{mode}: {key} failed: {reason}"))
        sj = timings["sjgrep"].median_ms(self.clock)
        peer = list(commands)[-1]
        cells = []
        for key, timing in timings.items():
            ms = timing.median_ms(self.clock)
            cell = ms_text(ms) if ms is not None else f"failed: {timing.failed}"
            if key != "sjgrep" and ms is not None and sj is not None:
                cell += f" ({ratio(sj, ms):.2f}x)"
            cells.append(cell)
        r = ratio(sj, timings[peer].median_ms(self.clock))
        target = "-" if r is None else (f"missed ({limit}x)" if over(r, limit) else "met")
        self.out(f"\n### {title} ({self.clock_text()}, medians of {self.runs} runs, ms)\n")
        self.out(f"{headers_note}\n\n{self.machine_line()}\n")
        headers = [TITLES.get(key, key) for key in commands] + ["target"]
        self.out(markdown(headers, ["r"] * len(commands) + ["l"], [cells + [target]]))
        self.sections.append({"mode": mode, "clock": self.clock, "runs": self.runs,
                              "target": target, **json_extra,
                              "timings": {k: t.to_json() for k, t in timings.items()}})

    def run_files(self):
        """Many small files: the corpus's first lines cut into 5,000 files of 1 to 5 KB, named
        in one order for every command; `-c 表示` over them, sjgrep on one thread against GNU
        grep in the CP932 locale. The counts must agree."""
        names = self.inputs.small_files(FILES_COUNT)
        if names is None:
            self.warn("no small files")
            return
        if not self.sjgrep or "grep_cp932" not in self.have_peers:
            self.warn("files: needs sjgrep and GNU grep in the CP932 locale")
            return
        pattern = peers.to_sjis(FILES_WORD)
        commands = {program: Command((binary, "--grep-style", "-j", "1", "-c", pattern, *names))
                    for program, binary in (("sjgrep", self.sjgrep), ("baseline", self.baseline))
                    if binary}
        commands["grep_cp932"] = Command(("grep", "-c", pattern, *names),
                                         (("LOCPATH", str(self.locale_dir)),
                                          ("LC_ALL", peers.CP932_LOCALE)))
        outputs = {key: self.runner(command, keep_output=True).stdout
                   for key, command in commands.items()}
        for key in commands:
            if key != "sjgrep" and outputs[key] != outputs["sjgrep"]:
                self.fail(f"files: the counts of sjgrep and {TITLES[key]} differ")
        self.side_by_side(
            "files", commands,
            f"{FILES_COUNT} files of 1-5 KB, `-c {FILES_WORD}`, one thread",
            "Commands: sjgrep --grep-style -j 1 -c and grep -c with every file named. Cells: "
            "median ms (sjgrep time / the other's).", FILES_LIMIT, {"files": FILES_COUNT})

    def run_encodings(self):
        """Inputs in other encodings. The labelled set classified by sjgrep's rules
        (--debug-encoding) and by libuchardet, per kind of file; `-r -c 表示` on the Shift-JIS
        tree under --encoding=auto against the default; and on the tree with a third of its
        files in UTF-8 and a third in EUC-JP under auto against rg -E shift_jis, which reads
        every file as Shift-JIS, with the counts of both against the truth."""
        tree = self.inputs.tree(self.o.size)
        if tree is None or not self.sjgrep:
            self.warn("encodings: needs sjgrep and the tree")
            return
        source = str(self.inputs.path(tree))
        self.classification(source)
        pattern = peers.to_sjis(ENCODINGS_WORD)
        walk = (self.sjgrep, "--grep-style", "-r", "-c")
        self.side_by_side(
            "encodings-sjis",
            {"sjgrep": Command((*walk, "--encoding=auto", pattern, tree)),
             "default": Command((*walk, pattern, tree))},
            f"The Shift-JIS tree of {self.o.size} MB, `-r -c {ENCODINGS_WORD}`, --encoding=auto",
            "Commands: sjgrep --grep-style -r -c with --encoding=auto, and without (default). "
            "Cells: median ms (auto time / the other's).", ENCODINGS_AUTO_LIMIT, {})
        mixed = f"{tree}-mixed"
        self.log(f"making the tree of mixed encodings {mixed}")
        labels = encoding_inputs.mixed_tree(source, str(self.inputs.path(mixed)))
        commands = {"sjgrep": Command((*walk, "--encoding=auto", pattern, mixed))}
        if "rg_sjis" in self.have_peers:
            commands["rg_sjis"] = Command(("rg", "--no-config", "--no-ignore", "--color=never",
                                           "-E", "shift_jis", "-c", ENCODINGS_WORD, mixed))
        truth = encoding_inputs.true_count(str(self.inputs.path(mixed)), labels, ENCODINGS_WORD)
        counts = {key: encoding_inputs.summed_counts(self.runner(command, keep_output=True).stdout)
                  for key, command in commands.items()}
        if counts["sjgrep"] != truth:
            self.fail(f"encodings: sjgrep selects {counts['sjgrep']} lines, the truth is {truth}")
        self.out(f"\n### Selected lines of `{ENCODINGS_WORD}` in the tree of mixed encodings\n")
        self.out(markdown(["truth"] + [TITLES[key] for key in counts], ["r"] * (1 + len(counts)),
                          [[truth] + list(counts.values())]))
        if len(commands) > 1:
            self.side_by_side(
                "encodings-mixed", commands,
                f"The tree of {self.o.size} MB in mixed encodings, `-r -c {ENCODINGS_WORD}`",
                "Commands: sjgrep --grep-style --encoding=auto -r -c and rg -E shift_jis -c. "
                "Cells: median ms (sjgrep time / rg's).", ENCODINGS_RG_LIMIT,
                {"truth": truth, "counts": counts})

    def classification(self, tree):
        """The share of the labelled set that each method classifies right, per kind."""
        folder = self.work / "labelled"
        made = encoding_inputs.labelled_set(tree, str(folder))
        names = [name for name, _, _ in made]
        ours = {}
        for first in range(0, len(names), 500):
            argv = (self.sjgrep, "--encoding=auto", "--debug-encoding", "-c", "^",
                    *(str(folder / name) for name in names[first:first + 500]))
            ours.update(encoding_inputs.sjgrep_answers(self.runner(Command(argv)).stderr))
        methods = {"sjgrep": encoding_inputs.accuracy(made, ours)}
        detect = encoding_inputs.uchardet()
        if detect is None:
            self.missing.append("libuchardet (Debian package libuchardet0): left out")
        else:
            answers = {name: detect((folder / name).read_bytes()) for name in names}
            methods["libuchardet"] = encoding_inputs.accuracy(made, answers)
        kinds = list(methods["sjgrep"])
        rows = []
        for kind in kinds + ["all"]:
            row = [kind]
            for by_kind in methods.values():
                right = sum(r for k, (r, _) in by_kind.items() if kind in ("all", k))
                total = sum(t for k, (_, t) in by_kind.items() if kind in ("all", k))
                row.append(f"{100.0 * right / total:.1f}% of {total}")
            rows.append(row)
        self.out("\n### Classification of the labelled set (right answers)\n")
        self.out(markdown(["files"] + list(methods), ["l"] + ["r"] * len(methods), rows))
        self.sections.append({"mode": "encodings-classification", "methods": methods})
    def walk_table(self, mode, title, note, rows, limit_column=None, memory=None):
        """Times the commands of each row (a label and a dict of column to Command, sjgrep's
        first) interleaved round by round, and shows wall-clock and CPU medians, each with
        sjgrep's time divided by the column's; limit_column names the column that sjgrep
        must be within WALK_LIMIT of (wall-clock). memory: a dict of column to the max RSS in
        KB of one run, shown in a row of its own."""
        commands = {(label, column): command
                    for label, columns in rows for column, command in columns.items()}
        self.log(f"timing {len(commands)} commands of {mode}, {self.runs} runs each")
        timings = measure.time_interleaved(
            commands, self.runs, self.runner, lambda key: key[1].startswith("sjgrep"),
            on_failure=lambda key, reason: self.warn(f"{key} failed in {mode}: {reason}"),
            on_round=lambda done: self.log(f"  round {done} of {self.runs} done"))
        columns = list(rows[0][1])
        table, entries = [], []
        for label, row in rows:
            first = timings[(label, columns[0])]
            cells, verdict = [label], "-"
            for column in columns:
                timing = timings.get((label, column))
                if timing is None:
                    cells.append("-")
                    continue
                if timing.failed:
                    cells.append(f"failed: {timing.failed}")
                    continue
                wall, cpu = timing.median_ms("wall"), timing.median_ms("cpu")
                cell = f"{ms_text(wall)}, cpu {ms_text(cpu)}"
                if column != columns[0] and not first.failed:
                    r = ratio(first.median_ms("wall"), wall)
                    cell = (f"{ms_text(wall)} ({r:.2f}x), cpu {ms_text(cpu)} "
                            f"({ratio(first.median_ms('cpu'), cpu):.2f}x)")
                    if column == limit_column:
                        verdict = f"missed ({WALK_LIMIT}x)" if over(r, WALK_LIMIT) else "met"
                cells.append(cell)
            table.append(cells + ([verdict] if limit_column else []))
            entries.append({"row": label, "verdict": verdict,
                            "timings": {column: timings[(label, column)].to_json()
                                        for column in row}})
        if memory:
            table.append(["max RSS, MB"] + [mb_of_kb(memory[c]) if memory.get(c) else "-"
                                            for c in columns] + ([""] if limit_column else []))
        self.out(f"\n### {title} (medians of {self.runs} runs, ms)\n")
        self.out(f"{note}\n\n{self.machine_line()}\n")
        headers = ["query"] + columns + (["target"] if limit_column else [])
        self.out(markdown(headers, ["l"] + ["r"] * len(columns) + ["l"] * bool(limit_column),
                          table))
        self.sections.append({"mode": mode, "runs": self.runs, "rows": entries,
                              "memory_kb": memory or {}})

    def walk_queries(self):
        return [n for n in WALK_QUERIES if not self.wanted or n in self.wanted]

    def run_smallfiles(self):
        """A tree of 200,000 files of about 1 KB: the output check of the tree's queries
        against the peers, their timing, and the peak memory of one query."""
        target = self.inputs.small_file_tree(SMALL_FILES_COUNT)
        if target is None or not self.sjgrep:
            self.warn("smallfiles: no tree or no sjgrep")
            return
        names = self.walk_queries()
        self.check_queries(target, names)
        programs = ["sjgrep"] + [p for p in ("rg_raw", "grep_cp932") if p in self.have_peers]
        rows = [(f"{BY_NAME[n].label} `{BY_NAME[n].display()}`",
                 {TITLES[p]: self.command(p, BY_NAME[n], target) for p in programs})
                for n in names]
        files, binaries, folders, size = self.inputs.tree_facts(target)
        memory = {TITLES[p]: self.peak_rss(p, BY_NAME[names[0]], target)[0] for p in programs}
        self.walk_table(
            "smallfiles", f"{files} files of about 1 KB in {folders} folders",
            f"Tree {target}: {size} bytes, {binaries} files with a NUL byte. Cells: wall-clock "
            f"median (sjgrep / the other), CPU median (sjgrep / the other). Max RSS: one run of "
            f"`{BY_NAME[names[0]].display()}`, standard output to a pipe.",
            rows, limit_column=TITLES["rg_raw"], memory=memory)

    def run_gitignore(self):
        """--gitignore (with --no-hidden, which rg's default walk implies) on a git repository
        of 20,000 files with ignore rules of every kind, against rg's default walk, which
        honours them too; the lists of files with a match must be the same (against rg's
        Shift-JIS search, which walks as its raw-byte search does)."""
        target = self.inputs.git_repository(REPOSITORY_FILES)
        if target is None or not self.sjgrep or "rg_raw" not in self.have_peers:
            self.warn("gitignore: needs git, sjgrep and rg")
            return

        def ignoring(command, is_sjgrep):
            argv = list(command.argv)
            if is_sjgrep:
                at = argv.index("--recursive") + 1
                argv[at:at] = ["--gitignore", "--no-hidden"]
            else:
                argv.remove("--no-ignore")
            return Command(tuple(argv), command.env)

        listing = dataclasses.replace(BY_NAME["common_ascii"], flags="l")
        mine = self.runner(ignoring(peers.sjgrep_command(self.sjgrep, listing, target, True),
                                    True), keep_output=True)
        # rg on raw bytes finds "the" after a trail byte 0x74 (フhe): the list comes from its
        # Shift-JIS search, which walks the same way.
        theirs = self.runner(Command(("rg", "--no-config", "-E", "shift_jis", "-l", "the",
                                      target)), keep_output=True)
        sj_files = sorted(mine.stdout.splitlines())
        rg_files = sorted(theirs.stdout.splitlines())
        if sj_files != rg_files:
            self.fail(f"gitignore: sjgrep and rg search different files "
                      f"({len(sj_files)} against {len(rg_files)})")
        else:
            self.log(f"  gitignore: the same {len(sj_files)} files as rg")
        rows = [(f"{BY_NAME[n].label} `{BY_NAME[n].display()}`",
                 {"sjgrep --gitignore --no-hidden":
                  ignoring(self.command("sjgrep", BY_NAME[n], target), True),
                  "rg, raw bytes, default walk":
                  ignoring(self.command("rg_raw", BY_NAME[n], target), False)})
                for n in self.walk_queries()]
        files, _, folders, size = self.inputs.tree_facts(f"{target}-tree")
        self.walk_table(
            "gitignore", f"A git repository of {files} files and their ignore rules",
            f"Repository {target}: {files} files ({size} bytes) in {folders} folders, and in "
            "each first-level folder files that *.log, build/, d0*/d1*/cache-* and **/tmp/ "
            "ignore and one that !keep.log brings back. Cells: wall-clock median (sjgrep / "
            "rg), CPU median (sjgrep / rg).", rows, limit_column="rg, raw bytes, default walk")

    def run_bigfiles(self):
        """Ten files of 100 MB: the folder walked and the files named, sjgrep (which cuts a
        large file into parts when half its threads are idle) and rg."""
        target = self.inputs.big_files(BIG_FILES, BIG_FILE_MB)
        if target is None or not self.sjgrep:
            self.warn("bigfiles: no files or no sjgrep")
            return
        names = [f"{target}/{entry}" for entry in sorted(os.listdir(self.work / target))]

        def named(command):
            argv = [a for a in command.argv[:-1] if a != "--recursive"]
            return Command((*argv, *names), command.env)

        rows = []
        for n in self.walk_queries():
            query = BY_NAME[n]
            walked = self.command("sjgrep", query, target)
            row = {"sjgrep, folder walked": walked, "sjgrep, files named": named(walked)}
            if "rg_raw" in self.have_peers:
                rg = self.command("rg_raw", query, target)
                row.update({"rg, raw bytes, folder": rg, "rg, raw bytes, named": named(rg)})
            rows.append((f"{query.label} `{query.display()}`", row))
        self.walk_table(
            "bigfiles", f"{BIG_FILES} files of {BIG_FILE_MB} MB, walked and named",
            f"Folder {target}. Cells: wall-clock median (the walk's time / the column's), CPU "
            "median (likewise).", rows)

    def run_startup(self):
        """Start-up: `x` searched in /dev/null, 50 times in a row for each timed run, sjgrep
        against GNU grep."""
        if not self.sjgrep:
            self.warn("startup: no sjgrep")
            return
        commands = {program: Command((binary, "x", "/dev/null"), repeat=STARTUP_RUNS)
                    for program, binary in (("sjgrep", self.sjgrep), ("baseline", self.baseline))
                    if binary}
        commands["grep"] = Command(("grep", "x", "/dev/null"), repeat=STARTUP_RUNS)
        self.side_by_side(
            "startup", commands, f"Start-up: `x` in /dev/null, {STARTUP_RUNS} runs in a row",
            "Cells: median ms of the runs in a row (sjgrep time / the other's).",
            STARTUP_LIMIT, {"runs_in_a_row": STARTUP_RUNS})

    def run_dask(self):
        """sjgrep-dask on local clusters of DASK_WORKERS worker processes, each search timed
        through a connected client and as the whole command, against sjgrep -j N on one
        machine (wall-clock medians; the output checked against sjgrep's)."""
        if not self.sjgrep:
            self.warn("dask: no sjgrep")
            return
        probe = subprocess.run([DASK_PYTHON, "-c", "import dask, distributed"],
                               capture_output=True)
        if probe.returncode != 0:
            self.missing.append(f"{DASK_PYTHON} with python3-dask and python3-distributed "
                                "(Debian packages): the dask mode left out")
            self.warn("dask: Dask is not installed for Debian's python3")
            return
        name = self.inputs.corpus(self.o.size)
        if name is None:
            self.warn("dask: no corpus")
            return
        corpus = self.inputs.path(name)
        settings = {"sjgrep": str(self.sjgrep), "corpus": str(corpus), "workers": DASK_WORKERS,
                    "runs": self.runs, "blocksize": DASK_BLOCKSIZE,
                    "queries": {query: [word.encode("cp932").decode("latin-1") for word in words]
                                for query, words in queries.DASK_QUERIES.items()}}
        settings_path = self.work / "dask-settings.json"
        settings_path.write_text(json.dumps(settings))
        done = subprocess.run([DASK_PYTHON, str(BENCH / "dask_timing.py"), str(settings_path)],
                              stdout=subprocess.PIPE)
        if done.returncode != 0:
            self.fail("dask: the timing run failed")
            return
        figures = json.loads(done.stdout)
        megabytes = figures["corpus_bytes"] / 1e6
        rows = []
        for entry in figures["results"]:
            if not entry["same"]:
                self.fail(f"dask: {entry['query']} on {entry['workers']} workers differs from "
                          "sjgrep's output")
            times = entry["dask_s"] / entry["sjgrep_s"]
            entry["ratio"] = times
            rows.append([entry["workers"], entry["query"],
                         ms_text(entry["sjgrep_s"] * 1000), ms_text(entry["dask_s"] * 1000),
                         f"{times:.1f}" + (" (over)" if entry["workers"] == 4 and
                                           over(times, DASK_LIMIT) else ""),
                         f"{megabytes / entry['dask_s']:.0f}",
                         ms_text(entry["command_s"] * 1000),
                         "yes" if entry["same"] else "NO"])
        self.out(f"\n### sjgrep-dask on {name}, blocks of {DASK_BLOCKSIZE}\n")
        self.out(f"Cells: wall-clock medians of {self.runs} runs. `sjgrep -j N`: one machine, "
                 "N threads. `dask`: the search through a client connected to a local cluster "
                 "of N worker processes (scheduling, the workers' reads and sjgrep runs, the "
                 "transfer of the results); `command`: `scale/sjgrep-dask --scheduler` as a "
                 f"user runs it (its interpreter's start and connection too). Limit with 4 "
                 f"workers: {DASK_LIMIT}x of sjgrep -j 4.\n")
        self.out(markdown(["workers", "query", "sjgrep -j N ms", "dask ms", "dask / sjgrep",
                           "dask MB/s", "command ms", "same output"],
                          ["r", "l", "r", "r", "r", "r", "r", "l"], rows))
        self.sections.append({"mode": "dask", "input": name, "limit": DASK_LIMIT, **figures})

    def run_latency(self):
        """A line written to the search's standard input, and the time until it comes out of
        its standard output, for LATENCY_LINES lines written one at a time (each waits for the
        one before it to arrive); then the CPU time of searching the corpus through a pipe."""
        if not self.sjgrep:
            self.warn("latency: no sjgrep")
            return
        programs = {"sjgrep": [self.sjgrep, "ERROR"]}
        if self.baseline:
            programs["baseline"] = [self.baseline, "ERROR"]
        env = dict(os.environ)
        if "grep_cp932" in self.have_peers:
            programs["grep_cp932"] = ["grep", "--line-buffered", "ERROR"]
        if "rg_raw" in self.have_peers:
            programs["rg_raw"] = ["rg", "--no-config", "--line-buffered", "ERROR"]
        rows = []
        figures = {}
        for name, argv in programs.items():
            median_us = latency_of(argv, env)
            figures[name] = median_us
            rows.append([TITLES[name], "-" if median_us is None else f"{median_us:.0f}"])
        self.out(f"\n### Latency through a pipe: `ERROR`, {LATENCY_LINES} lines one at a time\n")
        self.out("Cells: the median microseconds from a line's write to its arrival at the reader "
                 "(- where the line never arrived before the next was written).\n")
        self.out(markdown(["program", "median µs"], ["l", "r"], rows))
        self.sections.append({"mode": "latency", "median_us": figures})
        name = self.inputs.corpus(self.o.size)
        if name is None:
            self.warn("latency: no corpus")
            return
        corpus = self.inputs.path(name)
        commands = {"sjgrep": Command((self.sjgrep, "-h", "-c", "ERROR"))}
        if self.baseline:
            commands["baseline"] = Command((self.baseline, "-h", "-c", "ERROR"))
        if "rg_raw" in self.have_peers:
            commands["rg_raw"] = Command(("rg", "--no-config", "-a", "-c", "ERROR"))
        rows = []
        for name, command in commands.items():
            times = [pipe_cpu(command.argv, corpus) for _ in range(self.runs)]
            rows.append([TITLES[name], f"{statistics.median(times) * 1000:.1f}"])
        self.out("\n### A pipe searched: `cat corpus | ... -c ERROR`\n")
        self.out("Cells: the median CPU ms of the search (user + system), cat not counted.\n")
        self.out(markdown(["program", "CPU ms"], ["l", "r"], rows))

    # ------------------------------------------------------------ the end

    def write_json(self, path, mode):
        document = {
            "mode": mode, "machine": self.machine(), "load_at_end": os.getloadavg()[0],
            "sjgrep": self.sjgrep, "baseline": self.baseline, "revision": self.revision(),
            "clock": self.clock, "runs": self.runs, "missing": self.missing,
            "warnings": self.warnings, "failures": self.failures, "sections": self.sections,
            "finished": time.strftime("%Y-%m-%dT%H:%M:%S%z"),
        }
        Path(path).write_text(json.dumps(document, indent=1, ensure_ascii=False) + "\n")
        self.log(f"figures written to {path}")

    def finish(self):
        if self.missing:
            self.out("\nMissing here (left out): " + "; ".join(self.missing) + ".")
        if self.warnings:
            self.out(f"\n{len(self.warnings)} warning(s):")
            self.out("\n".join(f"- {w}" for w in self.warnings))
        if self.failures:
            self.out(f"\nFAILED: {len(self.failures)} check(s):")
            self.out("\n".join(f"- {f}" for f in self.failures))
        return 1 if self.failures else 0


LATENCY_LINES = 1000


def latency_of(argv, env):
    """The median microseconds from the write of a matching line to the program's stdin to its
    arrival on the program's stdout, each line written once the one before has arrived; None
    when a line does not arrive within a second."""
    process = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env,
                               bufsize=0)
    delays = []
    try:
        for i in range(LATENCY_LINES):
            line = f"ERROR {i}\n".encode()
            start = time.perf_counter()
            process.stdin.write(line)
            got = b""
            while not got.endswith(b"\n"):
                ready, _, _ = select.select([process.stdout], [], [], 1.0)
                if not ready:
                    return None
                got += os.read(process.stdout.fileno(), 4096)
            delays.append((time.perf_counter() - start) * 1e6)
    finally:
        process.stdin.close()
        process.wait()
    return statistics.median(delays)


def pipe_cpu(argv, corpus):
    """The CPU seconds of a search that reads `corpus` through a pipe from cat."""
    cat = subprocess.Popen(["cat", str(corpus)], stdout=subprocess.PIPE)
    with open(os.devnull, "wb") as null:
        search = subprocess.Popen(argv, stdin=cat.stdout, stdout=null)
        cat.stdout.close()
        _, _, usage = os.wait4(search.pid, 0)
        search.returncode = 0
    cat.wait()
    return usage.ru_utime + usage.ru_stime


def parse_args(argv):
    parser = argparse.ArgumentParser(
        prog="python3 bench/bench.py", formatter_class=argparse.RawDescriptionHelpFormatter,
        description=__doc__.split("\n\n", 1)[0],
        epilog="modes:\n" + "\n".join(f"  {name:13} {text}" for name, text in MODES.items())
        + "\n\nEnvironment: SJGREP (binary), SJGREP_BENCH_WORK (work folder).")
    parser.add_argument("mode", nargs="?", default="table", choices=MODES, metavar="MODE",
                        help="what to run (default table; listed below)")
    parser.add_argument("--sjgrep", default=os.environ.get("SJGREP"), metavar="PATH",
                        help="the sjgrep binary under test (default: build one in the work folder)")
    parser.add_argument("--baseline", metavar="PATH", help="another sjgrep binary, run and timed side by side")
    parser.add_argument("--baseline-limit", type=float, default=1.03, metavar="X",
                        help="the most sjgrep may take as a multiple of the baseline (1.03)")
    parser.add_argument("--quick", action="store_true",
                        help="100 MB corpus and tree, 50 MB of long lines, 5 runs")
    parser.add_argument("--size", type=int, metavar="MB", help="corpus size in MB of the table and tree (200)")
    parser.add_argument("--runs", type=int, metavar="N", help="timed runs per command (7); the median is shown")
    parser.add_argument("--clock", choices=("cpu", "wall"), default="cpu",
                        help="the time the tables show and judge (cpu); JSON holds both")
    parser.add_argument("--queries", metavar="A,B", help="run only these queries (names in queries.py), A,B")
    parser.add_argument("--peers", metavar="A,B", help="time only these peers ("
                        + " ".join(p.name for p in PEERS) + "), or none")
    parser.add_argument("--scale-sizes", type=lambda s: [int(x) for x in s.split()],
                        default=[100, 200, 400], metavar='"A B C"', help='linearity mode sizes in MB ("100 200 400")')
    parser.add_argument("--memory-size", type=int, default=1024, metavar="MB",
                        help="corpus size in MB of the memory modes (1024)")
    parser.add_argument("--long-size", type=int, metavar="MB", help="size in MB of the long-line corpus (100)")
    parser.add_argument("--line-kb", default="50:500", metavar="MIN:MAX",
                        help="line lengths of the long-line corpus in KB, MIN:MAX (50:500)")
    parser.add_argument("--patho-sizes", type=str.split, default=["100K", "1M", "10M"],
                        metavar='"A B"',
                        help='line lengths of the pathological mode, K or M suffix ("100K 1M 10M")')
    parser.add_argument("--thread-counts", type=lambda s: [int(x) for x in s.split()],
                        default=[1, 2, 4, 8], metavar='"A B"',
                        help='thread counts of scaling and treecheck ("1 2 4 8")')
    parser.add_argument("--timeout", type=float, default=60, metavar="SECONDS",
                        help="seconds after which a command counts as failed (60)")
    parser.add_argument("--work", metavar="DIR", default=os.environ.get("SJGREP_BENCH_WORK", str(BENCH / "work")),
                        help="work folder (bench/work)")
    parser.add_argument("--json", metavar="PATH", help="where the figures go (WORK/results-MODE.json)")
    options = parser.parse_args(argv)
    options.size = options.size or (100 if options.quick else 200)
    options.runs = options.runs or (5 if options.quick else 7)
    options.long_size = options.long_size or (50 if options.quick else 100)
    if options.runs < 1:
        parser.error("--runs must be at least 1")
    for given, known, what in ((options.queries, BY_NAME, "--queries"),
                               (options.peers, {**PEER_BY_NAME, "none": None}, "--peers")):
        unknown = [name for name in (given or "").split(",") if name and name not in known]
        if unknown:
            parser.error(f"{what}: unknown {', '.join(unknown)}")
    return options


def main(argv):
    options = parse_args(argv)
    bench = Bench(options)
    bench.find_tools()
    modes = ALL_MODES if options.mode == "all" else [options.mode]
    for mode in modes:
        if mode == "scaling":
            bench.run_scaling(after_treecheck="treecheck" in modes)
        else:
            getattr(bench, f"run_{mode}")()
    status = bench.finish()
    bench.write_json(options.json or bench.work / f"results-{options.mode}.json", options.mode)
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
