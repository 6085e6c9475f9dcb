"""sjgrep-dask against sjgrep --grep-style on one machine: the same standard output, standard
error and exit status, byte for byte, with the inputs cut into blocks of many sizes (down to a
byte, so that a block ends at a CR, inside a double-byte character, in a line longer than itself
and at a last line without LF) and searched on a local cluster of worker processes.

    SJGREP=build/sjgrep /usr/bin/python3 -m unittest discover -s scale

The cluster is started once for the class. Without python3-distributed the tests are skipped
with the reason.
"""

import io
import logging
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
REPO = HERE.parent
sys.path.insert(0, str(HERE))

import sjgrep_dask  # noqa: E402

SJGREP = os.path.abspath(os.environ.get("SJGREP", REPO / "build" / "sjgrep"))


def sj(text):
    """A Shift-JIS argument, as the bytes sjgrep gets."""
    return os.fsdecode(text.encode("cp932"))


# Lines at every kind of block edge: CR LF and LF ends, double-byte text (表 and ソ have the
# trail byte 0x5C), half-width katakana, a line longer than the small blocks, an empty line, a
# last line without LF after a CR LF line.
EDGES = b"".join(line.encode("cp932") for line in [
    "ERROR 失敗 one\r\n",
    "表示する ソフト\r\n",
    "x" * 40 + " ERROR line longer than a block\r\n",
    "\r\n",
    "lf only ERROR\n",
    "ソフト error 失敗\n",
    "ｶﾀｶﾅ ERROR warn\r\n",
    "mid word_x\r\n",
    "plain\r\n",
    "last line without LF ERROR",
])
# LF lines, with matches at the start and the end, and a Ctrl-Z as its last byte.
LF_LINES = "".join(f"line {n} {'ERROR 失敗' if n % 4 == 0 else 'ok'}\n" for n in range(30))
LF_LINES = LF_LINES.encode("cp932") + b"tail ERROR\x1a"

FORMS = [
    ["ERROR"],
    ["-n", "ERROR"],
    ["-c", "ERROR"],
    ["-l", "ERROR"],
    ["-L", "ERROR"],
    ["-L", "nowhere"],
    ["-v", "-n", "ERROR"],
    ["-o", "-n", "E[A-Z]+"],
    ["-i", "-n", "error"],
    ["--fuzzy", "-n", sj("ｿﾌﾄ")],
    ["-w", "-n", "ok"],
    ["-F", "-n", "E.R"],
    ["-x", "plain"],
    ["-h", "-n", "ERROR"],
    ["-n", "ERROR", "-&", sj("失敗")],
    ["-n", "-e", "warn", "-e", sj("表示")],
    ["-n", "-f", "patterns.txt"],
    ["-n", "-C", "1", "ERROR"],
    ["-A", "2", "-n", "ERROR"],
    ["-B2", "ERROR"],
    ["-C", "0", "-v", "ERROR"],
    ["-o", "-C", "1", "-n", "ERROR"],
    ["-m", "2", "-n", "ERROR"],
    ["-m", "1", "-A", "3", "-n", "ERROR"],
    ["-m3", "-B", "1", "-v", "ERROR"],
    ["-c", "-m", "2", "ERROR"],
    ["-o", "-m", "3", "-n", "E[A-Z]+"],
    ["-m", "0", "-n", "ERROR"],
    ["-q", "ERROR"],
    ["-q", "nowhere"],
    ["-Z", "-l", "ERROR"],
    ["-c", "nowhere"],
    ["--color=always", "-n", "-C1", "ERROR"],
    ["--color=always", "-c", "ERROR"],
    ["-u", "-n", "-B1", "失敗"],
    ["-H", "-l", "--null", "ERROR"],
    ["-", "-n", "--", "-x"],
    ["-f", "empty.txt", "ERROR"],
    # UTF-8 typed where Shift-JIS is read: the hint once, at the end, if nothing matched.
    ["存在しない"],
    ["café"],
    ["-v", "-c", "café"],
]


class DistributedSearch(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        try:
            from distributed import Client, LocalCluster
        except ImportError:
            reason = "python3-distributed is not installed (apt-get install python3-distributed)"
            print(f"skipped: {reason}", file=sys.stderr)
            raise unittest.SkipTest(reason)
        if not os.access(SJGREP, os.X_OK):
            raise unittest.SkipTest(f"no sjgrep binary at {SJGREP} (set SJGREP)")
        cls.cluster = LocalCluster(n_workers=3, threads_per_worker=1, processes=True,
                                   dashboard_address=None, silence_logs=logging.CRITICAL)
        cls.client = Client(cls.cluster)
        cls.folder = tempfile.mkdtemp(prefix="sjgrep-dask-test-")
        cls.saved_cwd = os.getcwd()
        os.chdir(cls.folder)
        Path("edges.txt").write_bytes(EDGES)
        Path("lf.txt").write_bytes(LF_LINES)
        Path("empty.txt").write_bytes(b"")
        Path("utf8.txt").write_bytes(b"\xef\xbb\xbf" + EDGES.decode("cp932").encode("utf-8"))
        Path("patterns.txt").write_bytes("warn\r\n失敗\n".encode("cp932"))
        subprocess.run([sys.executable, str(REPO / "bench" / "gen_corpus.py"), "--synthetic-only",
                        "--size-mb", "0.3", "corpus.txt"], check=True, stdout=subprocess.DEVNULL)
        for sample in (REPO / "samples").glob("*.txt"):
            shutil.copy(sample, sample.name)

    @classmethod
    def tearDownClass(cls):
        os.chdir(cls.saved_cwd)
        shutil.rmtree(cls.folder)
        cls.client.close()
        cls.cluster.close()

    def one_machine(self, args, files):
        done = subprocess.run([SJGREP, "--no-config", "--grep-style", *args, *files],
                              capture_output=True)
        return done.returncode, done.stdout, done.stderr

    def on_cluster(self, args, files, blocksize):
        out, err = io.BytesIO(), io.BytesIO()
        status = sjgrep_dask.main(["--sjgrep", SJGREP, "--blocksize", str(blocksize), "--",
                                   "--no-config", *args, *files],
                                  client=self.client, out=out, err=err)
        return status, out.getvalue(), err.getvalue()

    def check(self, args, files, blocksize):
        with self.subTest(args=args, files=files, blocksize=blocksize):
            self.assertEqual(self.on_cluster(args, files, blocksize),
                             self.one_machine(args, files))

    def test_every_form_on_tiny_blocks(self):
        # Each form with another block size of 2 to 7 bytes, so that between them every size
        # cuts every kind of line; those that carry state across blocks also over two files.
        for number, args in enumerate(FORMS):
            self.check(args, ["edges.txt"], 2 + number % 6)
            if {"-C", "-A", "-B2", "-m", "-m3", "-c", "-L", "-l", "-q"} & set(args):
                self.check(args, ["lf.txt", "edges.txt"], 5)

    def test_every_form_on_the_corpus(self):
        corpus_forms = [[word if word != "ERROR" else sj("失敗") for word in args]
                        for args in FORMS]
        for args in corpus_forms:
            self.check(args, ["corpus.txt"], 8192)
        for args in (["-n", sj("晴れ")], ["-c", "-z", sj("こーひー")], ["-l", "-i", "mozart"],
                     ["-C", "1", "-n", sj("円")]):
            args = ["--fuzzy" if word == "-z" else word for word in args]
            self.check(args, ["menu.txt", "notes.txt", "weather.txt"], 40)

    def test_files_that_cannot_be_read_and_empty_ones(self):
        for args in (["-n", "ERROR"], ["-c", "ERROR"], ["-L", "ERROR"], ["-s", "ERROR"]):
            self.check(args, ["edges.txt", "missing.txt", "empty.txt", "lf.txt"], 16)
        self.check(["-c", "x"], ["empty.txt"], 16)

    def test_a_file_in_utf8_with_its_encoding_given(self):
        # Blocks cut at line feeds read alone as UTF-8; only the first holds the byte-order mark.
        for args in (["--encoding=utf8", "-n", "-C", "1", sj("失敗")],
                     ["--encoding=utf8", "-u", "-o", "-n", "表示"],
                     ["--encoding=utf8", "-c", "^ERROR"]):
            self.check(args, ["utf8.txt", "edges.txt"], 5)

    def test_errors_of_the_arguments_are_sjgrep_s(self):
        for args in (["-n", "(unclosed"], ["--bogus", "x"], ["-f", "missing-patterns.txt"],
                     ["-A", "x", "ERROR"]):
            self.check(args, ["edges.txt"], 16)

    def test_what_cannot_be_exact_is_refused(self):
        for args, files, said in ((["--replace=x", "ERROR"], ["edges.txt"], b"--replace"),
                                  (["-r", "ERROR"], ["."], b"-r walks directories"),
                                  (["--echo", "ERROR"], ["edges.txt"], b"--echo"),
                                  (["--encoding=auto", "x"], ["edges.txt"], b"--encoding=auto"),
                                  (["--encoding=utf16", "x"], ["edges.txt"], b"--encoding=utf16"),
                                  (["--encoding=utf8", "--debug-encoding", "x"], ["edges.txt"],
                                   b"--debug-encoding"),
                                  (["-n", "ERROR"], [], b"no FILE_OR_URL")):
            status, out, err = self.on_cluster(args, files, 16)
            self.assertEqual((status, out), (2, b""))
            self.assertIn(said, err)
            self.assertTrue(err.startswith(b"sjgrep-dask: "))

    def test_a_worker_that_fails_fails_the_run(self):
        out, err = io.BytesIO(), io.BytesIO()
        status = sjgrep_dask.main(["--sjgrep", os.path.join(self.folder, "no-such-sjgrep"),
                                   "--", "ERROR", "edges.txt"],
                                  client=self.client, out=out, err=err)
        self.assertEqual((status, out.getvalue()), (2, b""))
        self.assertIn(b"no-such-sjgrep", err.getvalue())

    def test_the_program_end_to_end(self):
        # The executable itself, joining the class's cluster or starting its own: its bytes
        # and status.
        joining = ["--scheduler", self.cluster.scheduler_address]
        for cluster, args, files in (
                (joining, ["-n", "-C", "1", "ERROR"], ["edges.txt", "lf.txt"]),
                (joining, ["-c", "ERROR"], ["edges.txt", "missing.txt"]),
                (["--local", "2"], ["-n", "ERROR"], ["edges.txt"])):
            done = subprocess.run([str(HERE / "sjgrep-dask"), *cluster, "--sjgrep", SJGREP,
                                   "--blocksize", "4", "--", "--no-config", *args, *files],
                                  capture_output=True)
            self.assertEqual((done.returncode, done.stdout, done.stderr),
                             self.one_machine(args, files))


if __name__ == "__main__":
    unittest.main()
