"""The files that the benchmark searches, made in its work folder when missing or stale: the
corpus (gen_corpus.py), the corpus of long lines, the tree of files (gen_tree.py), the small
files, the lines of the pathological mode, the files of the memory mode, and the Windows-31J
locale for GNU grep. Each made file has a stamp beside it that names what it was made from, so
that it is made again only when that changes."""

import os
import random
import shutil
import subprocess
import sys
import zlib
from pathlib import Path

from peers import CP932_LOCALE

BENCH = Path(__file__).resolve().parent
JA_MAN_DIR = Path("/usr/share/man/ja")
SKK_DICT = Path("/usr/share/skk/SKK-JISYO.L")
CHARMAP = Path("/usr/share/i18n/charmaps/WINDOWS-31J.gz")
JA_LOCALE_SOURCE = Path("/usr/share/i18n/locales/ja_JP")


def file_crc(path):
    return zlib.crc32(Path(path).read_bytes())


def corpus_sources():
    """What the corpus generator finds installed, for the stamp and for the report."""
    ja_pages = len(list(JA_MAN_DIR.iterdir())) if JA_MAN_DIR.is_dir() else 0
    return {"ja_man_sections": ja_pages, "skk_dict": SKK_DICT.exists()}


def missing_sources():
    """The Debian packages whose text the corpus would hold but that are not installed."""
    missing = []
    if not (JA_MAN_DIR / "man1").is_dir():
        missing.append("manpages-ja manpages-ja-dev (Japanese manual pages)")
    if not SKK_DICT.exists():
        missing.append("skkdic (the SKK word list)")
    return missing


def read_stamp(path):
    try:
        return Path(path).read_text()
    except OSError:
        return None


class Inputs:
    def __init__(self, work, log, line_kb):
        self.work = Path(work)
        self.log = log
        self.line_kb = line_kb

    def path(self, name):
        return self.work / name

    # ------------------------------------------------------------ the corpora

    def corpus(self, mb):
        """The corpus of mb MB, made when missing or stale; its name in the work folder, or
        None when it could not be made."""
        return self._make_corpus(f"corpus-{mb}mb.txt", mb, [])

    def long_corpus(self, mb):
        return self._make_corpus(f"corpus-long-{mb}mb.txt", mb,
                                 ["--long-lines", "--line-kb", self.line_kb])

    def _make_corpus(self, name, mb, extra):
        path = self.path(name)
        stamp = f"{file_crc(BENCH / 'gen_corpus.py')} {mb} {corpus_sources()} {extra}\n"
        if path.exists() and path.stat().st_size and read_stamp(f"{path}.stamp") == stamp:
            return name
        self.log(f"generating {path}")
        argv = [sys.executable, str(BENCH / "gen_corpus.py"), "--size-mb", str(mb), *extra,
                str(path)]
        if subprocess.run(argv).returncode != 0:
            return None
        Path(f"{path}.stamp").write_text(stamp)
        return name

    def facts(self, name):
        """(lines, percent of ASCII lines, longest line in bytes without its CR LF) of a file,
        kept beside it until it changes."""
        path = self.path(name)
        info = path.stat()
        key = f"{info.st_size} {info.st_mtime_ns}"
        kept = read_stamp(f"{path}.facts")
        if kept and kept.split("\n")[0] == key:
            lines, ascii_share, longest = kept.split("\n")[1].split()
            return int(lines), float(ascii_share), int(longest)
        lines = ascii_lines = longest = 0
        rest = b""
        with open(path, "rb") as handle:
            while True:
                block = handle.read(1 << 24)
                parts = (rest + block).split(b"\n")
                # The text after the last LF: the start of a line that the next block goes on
                # with, or at the end a last line without its LF (counted when not empty).
                rest = parts.pop()
                if not block and rest:
                    parts.append(rest)
                for line in parts:
                    lines += 1
                    ascii_lines += line.isascii()
                    longest = max(longest, len(line) - line.endswith(b"\r"))
                if not block:
                    break
        share = 100.0 * ascii_lines / lines if lines else 0.0
        Path(f"{path}.facts").write_text(f"{key}\n{lines} {share:.1f} {longest}\n")
        return lines, round(share, 1), longest

    # ------------------------------------------------------------ the tree

    def tree(self, mb, file_kb=None, name=None):
        """The corpus of mb MB split into a tree of files by gen_tree.py (files of about file_kb
        KB on average, else the generator's default); its name, or None."""
        corpus = self.corpus(mb)
        if corpus is None:
            return None
        name = name or f"tree-{mb}mb"
        path = self.path(name)
        size_args = ["--file-kb", str(file_kb)] if file_kb else []
        stamp = (f"{file_crc(BENCH / 'gen_tree.py')} {' '.join(size_args)} "
                 f"{read_stamp(self.path(corpus + '.stamp'))}")
        if (path.is_dir() and Path(f"{path}.facts").exists()
                and read_stamp(f"{path}.stamp") == stamp):
            return name
        self.log(f"making the tree {path}")
        Path(f"{path}.stamp").unlink(missing_ok=True)
        with open(f"{path}.facts", "w") as facts:
            done = subprocess.run([sys.executable, str(BENCH / "gen_tree.py"),
                                   str(self.path(corpus)), str(path), *size_args], stdout=facts)
        if done.returncode != 0:
            return None
        Path(f"{path}.stamp").write_text(stamp)
        return name

    def _is_fresh(self, name, stamp, what):
        """Whether the folder `name` was made from what `stamp` names; else it is removed with
        its stamp, to be made again."""
        path = self.path(name)
        if path.is_dir() and read_stamp(f"{path}.stamp") == stamp:
            return True
        self.log(f"making {what} in {path}")
        Path(f"{path}.stamp").unlink(missing_ok=True)
        shutil.rmtree(path, ignore_errors=True)
        return False

    def small_file_tree(self, count, mb=200):
        """The corpus of mb MB cut into a tree of about count files (1 KB on average for the
        defaults), laid out as the tree is; its name, or None."""
        file_kb = max(mb * 1048576 / count - 256, 64) / 1024
        return self.tree(mb, file_kb=round(file_kb, 3), name=f"tree-{count // 1000}k-files")

    def git_repository(self, count, mb=100):
        """A git repository of about count files cut from the corpus of mb MB, with ignore rules
        of every kind and files that they ignore: *.log and build/ at the top, a negation
        (!keep.log) in each first-level folder, a pattern through two levels (d0*/d1*/cache-*),
        a directory-only **/tmp/. The ignored files hold the same text as those searched, so a
        walk that honours the rules finds less. Its name, or None (no git)."""
        if not shutil.which("git"):
            return None
        file_kb = max(mb * 1048576 / count - 256, 64) / 1024
        tree = self.tree(mb, file_kb=round(file_kb, 3), name=f"repo-{count // 1000}k-tree")
        if tree is None:
            return None
        name = f"repo-{count // 1000}k"
        path = self.path(name)
        stamp = f"repository 1 {read_stamp(self.path(tree + '.stamp'))}"
        if self._is_fresh(name, stamp, "the git repository"):
            return name
        shutil.copytree(self.path(tree), path)
        (path / ".gitignore").write_bytes(b"*.log\nbuild/\nd0*/d1*/cache-*\n**/tmp/\n")
        for top in sorted(p for p in path.iterdir() if p.is_dir()):
            text = (top / "f0000.txt").read_bytes()
            (top / ".gitignore").write_bytes(b"!keep.log\n")
            for ignored in ("notes.log", "keep.log", "build/out.txt", "tmp/x.txt"):
                (top / ignored).parent.mkdir(exist_ok=True)
                (top / ignored).write_bytes(text)
            for below in sorted(p for p in top.iterdir() if p.is_dir() and p.name[:2] == "d1"):
                (below / "cache-1.txt").write_bytes(text)
        done = subprocess.run(["git", "init", "-q", str(path)], capture_output=True)
        if done.returncode != 0:
            return None
        Path(f"{path}.stamp").write_text(stamp)
        return name

    def big_files(self, count, mb_each, corpus_mb=200):
        """count files of mb_each MB (10^6 bytes), slices of the corpus at line ends that start
        at different places, in one folder; its name, or None."""
        corpus = self.corpus(corpus_mb)
        if corpus is None:
            return None
        name = f"big-{count}x{mb_each}mb"
        path = self.path(name)
        stamp = f"big files 1 {read_stamp(self.path(corpus + '.stamp'))}"
        if self._is_fresh(name, stamp, f"{count} files of {mb_each} MB"):
            return name
        path.mkdir(parents=True)
        data = self.path(corpus).read_bytes()
        size = mb_each * 1000000
        if size >= len(data):
            return None
        for index in range(count):
            start = data.index(b"\n", index * 10000000 % (len(data) - size)) + 1
            end = data.find(b"\n", start + size)
            (path / f"f{index:02d}.txt").write_bytes(data[start:end + 1 if end >= 0 else None])
        Path(f"{path}.stamp").write_text(stamp)
        return name

    def tree_facts(self, name):
        """(files, binary files, folders, bytes) of a tree."""
        files, binaries, folders, size = Path(f"{self.path(name)}.facts").read_text().split()
        return int(files), int(binaries), int(folders), int(size)

    # ------------------------------------------------------------ many small files

    def small_files(self, count, corpus_mb=100):
        """The corpus's first lines cut into count files of 1 to 5 KB (whole lines, a seeded
        choice of sizes) in files/; their names in the work folder, in sorted order."""
        corpus = self.corpus(corpus_mb)
        if corpus is None:
            return None
        folder = self.path("files")
        listing = self.path("files.list")
        stamp = f"{count} {read_stamp(self.path(corpus + '.stamp'))}"
        if read_stamp(f"{listing}.stamp") != stamp or not listing.exists():
            self.log(f"cutting {count} small files into {folder}")
            shutil.rmtree(folder, ignore_errors=True)
            folder.mkdir(parents=True)
            rng = random.Random(18)
            with open(self.path(corpus), "rb") as handle:
                lines = handle.read(count * 5200).split(b"\n")[:-1]
            at = 0
            for index in range(count):
                want, chunk, size = rng.randint(1024, 5120), [], 0
                while size < want and at < len(lines):
                    chunk.append(lines[at] + b"\n")
                    size += len(chunk[-1])
                    at += 1
                (folder / f"f{index:04d}.txt").write_bytes(b"".join(chunk))
            names = sorted(f"files/{entry}" for entry in os.listdir(folder))
            listing.write_text("".join(f"{name}\n" for name in names))
            Path(f"{listing}.stamp").write_text(stamp)
        return listing.read_text().split()

    # ------------------------------------------------------------ one long line of "a"

    def patho_line(self, size_bytes, kind):
        """One line of size_bytes bytes "a" and CR LF; kind "ab" puts " b" before the CR LF."""
        name = f"patho-{kind}-{size_bytes}.txt"
        data = b"a" * size_bytes + (b" b" if kind == "ab" else b"") + b"\r\n"
        path = self.path(name)
        if not path.exists() or path.stat().st_size != len(data):
            path.write_bytes(data)
        return name

    # ------------------------------------------------------------ the memory mode's files

    def memory_files(self, size_mb, long_line_mb):
        """Two files of size_mb MB of a block of mixed Japanese and ASCII lines repeated; the
        second has one line of long_line_mb MB (no LF inside) in its middle. Their names."""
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
        self.path("memory").mkdir(exist_ok=True)
        names = []
        for name, middle in (("ordinary", b""),
                             ("long-line", b"x" * (long_line_mb * 1024 * 1024 - 2) + b"\r\n")):
            name = f"memory/{name}-{size_mb}mb.txt"
            names.append(name)
            path = self.path(name)
            stamp = f"{size} {len(middle)} {zlib.crc32(block)}"
            if path.exists() and read_stamp(f"{path}.stamp") == stamp:
                continue
            self.log(f"writing {path}")
            with open(path, "wb") as out:
                written, half = 0, (size - len(middle)) // 2
                while written + len(block) <= half:
                    out.write(block)
                    written += len(block)
                out.write(middle)
                written += len(middle)
                while written + len(block) <= size:
                    out.write(block)
                    written += len(block)
            Path(f"{path}.stamp").write_text(stamp)
        return names

    # ------------------------------------------------------------ the locale

    def cp932_locale(self):
        """The folder of the private Windows-31J locale (for LOCPATH), built with localedef when
        missing; None, with the reason, when it cannot be had."""
        folder = self.path("locale")
        target = folder / CP932_LOCALE
        if not (target / "LC_CTYPE").exists():
            if not shutil.which("localedef"):
                return None, "no localedef (Debian package libc-bin)"
            if not CHARMAP.exists() or not JA_LOCALE_SOURCE.exists():
                return None, ("no WINDOWS-31J charmap or ja_JP locale source"
                              " (Debian package locales)")
            folder.mkdir(parents=True, exist_ok=True)
            with open(self.path("localedef.log"), "wb") as log:
                subprocess.run(["localedef", "-c", "-f", "WINDOWS-31J", "-i", "ja_JP",
                                str(target)], stdout=log, stderr=log)
        env = dict(os.environ, LOCPATH=str(folder), LC_ALL=CP932_LOCALE)
        done = subprocess.run(["locale", "charmap"], env=env, capture_output=True, text=True)
        if done.stdout.strip() != "WINDOWS-31J":
            return None, ("localedef did not make the Windows-31J locale"
                          f" (see {folder.parent}/localedef.log)")
        return folder, None
