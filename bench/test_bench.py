"""Tests of the bench driver's own parts: the argument lists of each program, the interleaving
and medians of the timing, the judging of runs and the output checks. Run from the repository:

    python3 -m unittest discover -s bench
"""

import sys
import tempfile
import time
import unittest
from pathlib import Path

import bench
import checks
import encoding_inputs
import inputs
import measure
import peers
import queries
from peers import Command
from queries import BY_NAME


class QueryArguments(unittest.TestCase):
    def test_each_option_letter_is_an_option_of_its_own(self):
        cases = {
            "invert_count": ["-v", "-c", "the"],
            "area_global": ["-m", "-g", "the"],
            "terms3": ["-e", "エラー", "-e", "警告", "-e", "失敗"],
            "subst": ["-s", "表示", "表記"],
            "alt3": ["エラー|警告|失敗"],
        }
        for name, args in cases.items():
            with self.subTest(name):
                self.assertEqual(BY_NAME[name].args(), args)
        self.assertEqual(BY_NAME["alt3"].display(), "エラー\\|警告\\|失敗")

    def test_check_kind_follows_the_options_and_the_walk(self):
        cases = [("common_ascii", False, "lines"), ("count", False, "count"),
                 ("count", True, "treecount"), ("tag_t", False, "tagcount"),
                 ("tag_t", True, "treelines"), ("tag_n", False, "tags"),
                 ("area_global", False, "area"), ("subst", True, "subst"),
                 ("fuzzy_hira", True, "none"), ("word_w", False, "none")]
        for name, tree, kind in cases:
            with self.subTest(name=name, tree=tree):
                self.assertEqual(BY_NAME[name].check_kind(tree), kind)

    def test_bases_are_added_once(self):
        self.assertEqual(queries.with_bases(["icase", "word_error", "subst"]),
                         ["icase", "word_error", "subst", "common_kanji"])
        self.assertEqual(queries.select(["a", "b"], {"b"}), ["b"])
        self.assertEqual(queries.select(["a", "b"], set()), ["a", "b"])


class PeerArguments(unittest.TestCase):
    LOCALE = Path("work/locale")

    def argv(self, peer, name, tree=False, target="corpus.txt"):
        command = peers.peer_command(peer, BY_NAME[name], target, tree, self.LOCALE)
        return None if command is None else list(command.argv)

    def test_sjgrep_on_a_file_a_tree_and_threads(self):
        query = BY_NAME["count"]
        self.assertEqual(peers.sjgrep_command("sj", query, "f.txt", False).argv,
                         ("sj", "-h", b"-c", b"the", "f.txt"))
        self.assertEqual(peers.sjgrep_command("sj", query, "t", True, threads=4).argv,
                         ("sj", "--recursive", "--grep-style", "--threads=4", b"-c", b"the", "t"))
        self.assertEqual(peers.sjgrep_command("sj", query, "t", True, grep_style=False).argv,
                         ("sj", "--recursive", b"-c", b"the", "t"))
        self.assertEqual(peers.sjgrep_command("sj", BY_NAME["common_kanji"], "f", False).argv[2],
                         "表示".encode("cp932"))

    def test_grep_in_the_cp932_locale(self):
        command = peers.peer_command("grep_cp932", BY_NAME["tag_t"], "t", True, self.LOCALE)
        self.assertEqual(command.argv, ("grep", "-r", "-I", "-E", "-H", "-n", "-e", b"the", "t"))
        self.assertEqual(dict(command.env), {"LOCPATH": "work/locale",
                                             "LC_ALL": peers.CP932_LOCALE})
        self.assertEqual(self.argv("grep_cp932", "terms3"),
                         ["grep", "-E", "-e", "エラー".encode("cp932"), "-e",
                          "警告".encode("cp932"), "-e", "失敗".encode("cp932"), "corpus.txt"])

    def test_ripgrep_walks_and_files(self):
        self.assertEqual(self.argv("rg_sjis", "area_global"),
                         ["rg", "--no-config", "--no-filename", "-N", "--color=never", "-o",
                          "-E", "shift_jis", "-e", "the", "corpus.txt"])
        self.assertEqual(self.argv("rg_raw", "common_kanji", tree=True, target="t"),
                         ["rg", "--no-config", "--no-ignore", "-N", "--color=never",
                          "-e", r"(?-u:\x95\x5c\x8e\xa6)", "t"])
        self.assertEqual(self.argv("rg_raw", "class_only")[-2], r"(?-u:(\x83[\x40-\x96])+)")
        self.assertEqual(self.argv("ugrep_raw", "invert_count"),
                         ["ugrep", "--no-filename", "-a", "--color=never", "-U", "-E", "-v",
                          "-c", "-e", "the", "corpus.txt"])

    def test_queries_without_an_equivalent_have_no_peer_command(self):
        for name in ("subst", "fuzzy_hira"):
            for peer in peers.PEER_BY_NAME:
                with self.subTest(name=name, peer=peer):
                    self.assertIsNone(self.argv(peer, name))
        self.assertIsNone(peers.peer_flags("g"))
        self.assertEqual(peers.peer_flags("mg"), ["-o"])

    def test_byte_patterns(self):
        table = "表示".encode("cp932")  # 95 5C 8E A6: the trail byte 5C is a backslash
        self.assertEqual(peers.byte_pattern(table, "esc"), r"\x95\x5c\x8e\xa6")
        self.assertEqual(peers.byte_pattern(table, "cmeta"), b"\x95\\\x5c\x8e\xa6")
        # A half-width katakana is one byte; ASCII stays the pattern's syntax.
        self.assertEqual(peers.byte_pattern("ｱ+a".encode("cp932"), "esc"), r"\xb1+a")
        self.assertEqual(peers.byte_pattern("ｱ+a".encode("cp932"), "cmeta"), b"\xb1+a")
        self.assertEqual(peers.escapes_to_ere(r"(\x83[\x40-\x96])+\x81\x5b"),
                         b"(\x83[@-\x96])+\x81\\[")
        self.assertEqual(self.argv("grep_c", "class_cho")[-2], b"(\x83[@-\x96])+\x81\\[")


class FakeRunner:
    """Runs nothing: each command's argv[0] names a list of results to hand out in turn."""

    def __init__(self, results):
        self.results = {key: list(value) for key, value in results.items()}
        self.calls = []

    def __call__(self, command):
        self.calls.append(command.argv[0])
        return self.results[command.argv[0]].pop(0)

    def judge(self, result, program_is_sjgrep):
        return measure.failure(result, program_is_sjgrep, 60)


def result(cpu=0.1, status=0, stderr=b"", timed_out=False):
    return measure.Run(status, timed_out, cpu, cpu * 2, b"", stderr)


class Timing(unittest.TestCase):
    def test_rounds_alternate_their_order(self):
        self.assertEqual(measure.round_order(["a", "b", "c"], 0), ["a", "b", "c"])
        self.assertEqual(measure.round_order(["a", "b", "c"], 1), ["c", "b", "a"])
        self.assertEqual(measure.round_order(["a", "b", "c"], 2), ["a", "b", "c"])

    def test_interleaved_runs_and_their_medians(self):
        runner = FakeRunner({"sj": [result(9)] + [result(t) for t in (0.3, 0.1, 0.2, 0.4)],
                             "peer": [result(9)] + [result(t) for t in (1.0, 3.0, 2.0, 4.0)]})
        commands = {"sj": Command(("sj",)), "peer": Command(("peer",))}
        timings = measure.time_interleaved(commands, 4, runner, lambda key: key == "sj")
        # One untimed run each, then the rounds, each round the other way round.
        self.assertEqual(runner.calls, ["sj", "peer", "sj", "peer", "peer", "sj", "sj", "peer",
                                        "peer", "sj"])
        self.assertAlmostEqual(timings["sj"].median_ms("cpu"), 250)
        self.assertAlmostEqual(timings["sj"].median_ms("wall"), 500)
        self.assertAlmostEqual(timings["peer"].median_ms("cpu"), 2500)

    def test_failed_commands_are_not_timed(self):
        runner = FakeRunner({
            "warm": [result(stderr=b"Re error\n", status=2)],
            "later": [result(), result(), result(timed_out=True)],
            "fine": [result(), result(), result()],
        })
        commands = {key: Command((key,)) for key in ("warm", "later", "fine", "known")}
        failures = []
        timings = measure.time_interleaved(
            commands, 2, runner, lambda key: True, {"known": "exit 3"},
            on_failure=lambda key, reason: failures.append((key, reason)))
        self.assertEqual(timings["warm"].failed, "Re error, exit 2")
        self.assertEqual(timings["later"].failed, "timed out after 60s")
        self.assertEqual(timings["known"].failed, "exit 3")
        self.assertIsNone(timings["later"].median_ms("cpu"))
        self.assertEqual(len(timings["fine"].cpu), 2)
        self.assertEqual([key for key, _ in failures], ["warm", "later"])
        self.assertNotIn("known", runner.calls)

    def test_how_runs_are_judged(self):
        self.assertIsNone(measure.failure(result(status=1), True, 60))
        self.assertEqual(measure.failure(result(status=1, stderr=b"sjgrep: x\n"), True, 60),
                         "sjgrep: x, exit 1")
        self.assertIsNone(measure.failure(result(status=125), True, 60))
        self.assertEqual(measure.failure(result(status=137), True, 60), "exit 137")
        self.assertEqual(measure.failure(result(status=2), False, 60), "exit 2")
        # A peer's warning on standard error does not fail it.
        self.assertIsNone(measure.failure(result(status=0, stderr=b"note\n"), False, 60))

    def test_a_limit_is_judged_as_the_table_shows_the_ratio(self):
        self.assertFalse(bench.over(0.2049, 0.2))
        self.assertTrue(bench.over(0.2051, 0.2))
        self.assertFalse(bench.over(None, 0.2))


class Running(unittest.TestCase):
    def setUp(self):
        self.runner = measure.Runner(tempfile.gettempdir(), {"PATH": "/usr/bin:/bin"}, 2)

    def test_output_status_and_cpu_time_of_the_child(self):
        spin = "import time\nend = time.process_time() + 0.2\nwhile time.process_time() < end: pass"
        script = f"import sys\n{spin}\nsys.stdout.write('x' * 3000000)\nsys.stderr.write('e')\n"
        got = self.runner(Command((sys.executable, "-c", script + "sys.exit(3)")),
                          keep_output=True)
        self.assertEqual((got.status, len(got.stdout), got.stderr), (3, 3000000, b"e"))
        self.assertGreaterEqual(got.cpu, 0.2)
        self.assertGreaterEqual(got.wall, 0.2)

    def test_a_timeout_ends_the_whole_process_group(self):
        # The grandchild holds standard output open: only killing the group ends the read.
        runner = measure.Runner(tempfile.gettempdir(), {"PATH": "/usr/bin:/bin"}, 0.5)
        started = time.monotonic()
        got = runner(Command(("sh", "-c", "sleep 30 & sleep 30")))
        self.assertTrue(got.timed_out)
        self.assertLess(time.monotonic() - started, 10)
        self.assertEqual(measure.failure_reason(got, 0.5), "timed out after 0.5s")

    def test_repeats_add_up(self):
        got = self.runner(Command(("true",), repeat=3))
        self.assertEqual(got.status, 0)
        nothing = self.runner(Command(("sh", "-c", "exit 2"), repeat=3))
        self.assertEqual(nothing.status, 2)


class OutputChecks(unittest.TestCase):
    def test_counts_tags_and_areas(self):
        self.assertIsNone(checks.compare("count", b"12\r\n", "grep_cp932", b"12\n"))
        self.assertEqual(checks.compare("count", b"12\r\n", "grep_cp932", b"13\n"),
                         "count 12, grep_cp932 says 13")
        self.assertIsNone(checks.compare("tagcount", b"f:1:a\r\nf:2:b\r\n", "rg_sjis",
                                         b"f:1:a\nf:9:b\n"))
        self.assertIsNone(checks.compare("area", b"the\r\nthe\r\n", "grep_cp932", b"the\nthe\n"))
        self.assertIsNotNone(checks.compare("lines", b"a\r\n", "grep_cp932", b"a\n"))

    def test_shift_jis_output_against_ripgreps_utf8(self):
        mine = "表示する\r\n".encode("cp932")
        self.assertIsNone(checks.compare("lines", mine, "rg_sjis", "表示する\r\n".encode()))
        self.assertIn("byte 1, line 1",
                      checks.compare("lines", mine, "grep_cp932", "表示する\r\n".encode()))

    def test_walks_compare_sorted_and_without_counts_of_zero(self):
        mine = b"b.txt:2\na.txt:0\nc.txt:1\n"
        self.assertIsNone(checks.compare("treecount", mine, "rg_sjis", b"c.txt:1\nb.txt:2\n"))
        self.assertIsNotNone(checks.compare("treecount", mine, "rg_sjis", b"b.txt:2\n"))
        self.assertIsNone(checks.compare("treelines", b"b:x\na:y\n", "grep_cp932", b"a:y\nb:x\n"))
        self.assertEqual(checks.hits(mine, "treecount"), 3)
        self.assertEqual(checks.hits(b"42\r\n", "count"), 42)
        self.assertEqual(checks.hits(b"a\nb\n", "lines"), 2)

    def test_substitution_replaces_whole_characters_only(self):
        # ヵ is 83 95 and a backslash follows: the bytes 95 5C are those of 表, but no 表 is
        # there.
        text = "ヵ\\ 表示\n表表\n".encode("cp932")
        self.assertEqual(checks.substitution(text, "表", "X", every=False),
                         "ヵ\\ X示\nX表\n".encode("cp932"))
        self.assertEqual(checks.substitution(text, "表", "X", every=True),
                         "ヵ\\ X示\nXX\n".encode("cp932"))

    def test_differences_between_runs(self):
        one = measure.Run(0, False, 0, 0, b"abc\nabd\n", b"")
        self.assertIsNone(checks.run_difference(one, one))
        other = measure.Run(1, False, 0, 0, b"abc\nabx\n", b"")
        self.assertEqual(checks.run_difference(one, other),
                         "exit status 1, not 0; standard output: 8 bytes, not 8; byte 7, line 2")
        shorter = measure.Run(0, False, 0, 0, b"abc\n", b"")
        self.assertIn("one is the start of the other", checks.run_difference(one, shorter))


class EncodingInputs(unittest.TestCase):
    def test_the_mixed_tree_and_its_truth(self):
        with tempfile.TemporaryDirectory() as folder:
            source, mixed = Path(folder) / "t", Path(folder) / "m"
            (source / "d").mkdir(parents=True)
            line = "表示 ①\r\n".encode("cp932")
            for name in ("a.txt", "b.txt", "d/c.txt"):
                (source / name).write_bytes(line * 2)
            (source / "d/e.txt").write_bytes(b"\0" + line)
            labels = encoding_inputs.mixed_tree(str(source), str(mixed))
            self.assertEqual(labels, {"a.txt": "sjis", "b.txt": "utf8", "d/c.txt": "eucjp",
                                      "d/e.txt": "binary"})
            self.assertEqual((mixed / "b.txt").read_bytes(), "表示 ①\r\n".encode() * 2)
            # EUC-JP lacks ①.
            self.assertEqual((mixed / "d/c.txt").read_bytes(), "表示 ?\r\n".encode("euc_jp") * 2)
            self.assertEqual(encoding_inputs.true_count(str(mixed), labels, "表示"), 6)
        self.assertEqual(encoding_inputs.summed_counts(b"a:2\nd/b:0\nc:3:4\n"), 6)

    def test_answers_of_debug_encoding_and_their_accuracy(self):
        answers = encoding_inputs.sjgrep_answers(
            b"sjgrep: /w/0001-whole-utf8: read as UTF-8\n"
            b"sjgrep: /w/0001-bom-utf16le: read as UTF-16LE with a byte-order mark\n"
            b"sjgrep: /w/0001-ascii: read as Shift-JIS\n")
        self.assertEqual(answers, {"0001-whole-utf8": "utf8", "0001-bom-utf16le": "utf16le",
                                   "0001-ascii": "sjis"})
        made = [("0001-whole-utf8", "utf8", "whole"), ("0001-bom-utf16le", "utf16le-bom", "mark"),
                ("0001-ascii", "ascii", "ascii"), ("0002-whole-utf8", "utf8", "whole")]
        self.assertEqual(encoding_inputs.accuracy(made, answers),
                         {"whole": (1, 2), "mark": (1, 1), "ascii": (1, 1)})


class Facts(unittest.TestCase):
    def test_lines_ascii_share_and_longest_line(self):
        with tempfile.TemporaryDirectory() as folder:
            made = inputs.Inputs(folder, lambda text: None, "50:500")
            Path(folder, "f.txt").write_bytes("ab\r\n表示です\r\nxyz\r\n".encode("cp932"))
            self.assertEqual(made.facts("f.txt"), (3, 66.7, 8))
            # Kept beside the file, and read back the same.
            self.assertEqual(made.facts("f.txt"), (3, 66.7, 8))
            Path(folder, "g.txt").write_bytes(b"a\nlast")
            self.assertEqual(made.facts("g.txt"), (2, 100.0, 4))


if __name__ == "__main__":
    unittest.main()
