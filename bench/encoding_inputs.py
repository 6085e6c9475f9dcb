"""The inputs of the encodings mode: the benchmark tree with its files in mixed encodings, the
true counts of a word in it, and a labelled set of files for the measure of classification.

The mixed tree is a copy of the Shift-JIS tree whose text files, in sorted order, stay Shift-JIS
(the first of every three), become UTF-8 (the second) or EUC-JP (the third; a character that
EUC-JP lacks becomes '?'); binary files are copied as they are. The truth is counted on each
file's text in its own encoding, by Python's codecs, not by any program timed.
"""

import ctypes
import ctypes.util
import os
import random
import shutil

CODECS = {"sjis": "cp932", "utf8": "utf-8", "eucjp": "euc_jp"}
ROTATION = ("sjis", "utf8", "eucjp")


def text_files(tree):
    """The relative paths of the tree's files, sorted, and which of them hold a NUL byte."""
    paths = []
    for folder, dirs, files in os.walk(tree):
        dirs.sort()
        for name in sorted(files):
            paths.append(os.path.relpath(os.path.join(folder, name), tree))
    return sorted(paths)


def is_binary(data):
    return b"\0" in data


def mixed_tree(source, target):
    """Writes the mixed tree of the tree at source; returns {relative path: encoding or
    'binary'}."""
    if os.path.exists(target):
        shutil.rmtree(target)
    labels = {}
    for index, path in enumerate(text_files(source)):
        with open(os.path.join(source, path), "rb") as handle:
            data = handle.read()
        os.makedirs(os.path.dirname(os.path.join(target, path)), exist_ok=True)
        if is_binary(data):
            labels[path] = "binary"
        else:
            encoding = ROTATION[index % 3]
            labels[path] = encoding
            if encoding != "sjis":
                text = data.decode("cp932", "replace")
                data = text.encode(CODECS[encoding], "replace")
        with open(os.path.join(target, path), "wb") as handle:
            handle.write(data)
    return labels


def true_count(tree, labels, word):
    """The lines of the tree's text files that hold word, each file read in its encoding."""
    count = 0
    for path, encoding in labels.items():
        if encoding == "binary":
            continue
        with open(os.path.join(tree, path), "rb") as handle:
            text = handle.read().decode(CODECS[encoding], "replace")
        count += sum(word in line for line in text.split("\n"))
    return count


def summed_counts(output):
    """The sum of the counts of `name:N` lines (grep's -c over a tree)."""
    total = 0
    for line in output.splitlines():
        _, _, count = line.rpartition(b":")
        total += int(count)
    return total


# ------------------------------------------------------------ the labelled set

# The answers counted right for each label: text of ASCII alone reads the same in every
# encoding the program knows; a binary file is right when it is not converted.
RIGHT = {
    "sjis": {"sjis"},
    "utf8": {"utf8"},
    "eucjp": {"eucjp"},
    "utf8-bom": {"utf8"},
    "utf16le-bom": {"utf16le"},
    "ascii": {"sjis", "ascii"},
    "binary": {"sjis", "ascii", "unknown"},
}

ENGLISH = ("The build finished without errors and the report was written to the log file. "
           "Every test passed on the second run. ")


def labelled_set(tree, folder, files=300, seed=7):
    """Writes the labelled files into folder; returns [(name, label, kind)]. From a seeded sample
    of the tree's text files: the whole file and its first 40 bytes' worth of characters in
    Shift-JIS, UTF-8 and EUC-JP, with marks in UTF-8 and UTF-16LE; English text with a few
    Japanese words of the file in each; the ASCII lines alone; and the tree's binary files."""
    if os.path.exists(folder):
        shutil.rmtree(folder)
    os.makedirs(folder)
    rng = random.Random(seed)
    paths = text_files(tree)
    sample = rng.sample(paths, min(files, len(paths)))
    made = []

    def write(name, data, label, kind):
        with open(os.path.join(folder, name), "wb") as handle:
            handle.write(data)
        made.append((name, label, kind))

    for number, path in enumerate(sample):
        with open(os.path.join(tree, path), "rb") as handle:
            data = handle.read()
        if is_binary(data):
            write(f"{number:04d}-binary", data, "binary", "binary")
            continue
        text = data.decode("cp932", "replace")
        short = text[:20]
        words = [w for w in text.split() if not w.isascii()][:3]
        few = ENGLISH + " ".join(words) + "\n" + ENGLISH + "\n"
        ascii_lines = "".join(line + "\n" for line in text.split("\n") if line.isascii())
        for label, codec in CODECS.items():
            write(f"{number:04d}-whole-{label}", text.encode(codec, "replace"),
                  label if not text.isascii() else "ascii", "whole")
            write(f"{number:04d}-short-{label}", short.encode(codec, "replace"),
                  label if not short.isascii() else "ascii", "short")
            if words:
                write(f"{number:04d}-few-{label}", few.encode(codec, "replace"), label,
                      "a few Japanese words")
        write(f"{number:04d}-bom-utf8", b"\xEF\xBB\xBF" + text.encode("utf-8"), "utf8-bom",
              "with a mark")
        write(f"{number:04d}-bom-utf16le", b"\xFF\xFE" + text.encode("utf-16-le"),
              "utf16le-bom", "with a mark")
        if ascii_lines.strip():
            write(f"{number:04d}-ascii", ascii_lines.encode("ascii"), "ascii", "ASCII only")
    return made


SJGREP_NAMES = {"Shift-JIS": "sjis", "UTF-8": "utf8", "EUC-JP": "eucjp", "UTF-16LE": "utf16le",
                "UTF-16BE": "utf16be"}


def sjgrep_answers(stderr):
    """{file name: answer} from the lines of --debug-encoding."""
    answers = {}
    for line in stderr.decode("utf-8", "replace").splitlines():
        if ": read as " not in line:
            continue
        name, _, rest = line.removeprefix("sjgrep: ").partition(": read as ")
        answers[os.path.basename(name)] = SJGREP_NAMES.get(rest.split(" with ")[0], "other")
    return answers


UCHARDET_NAMES = {"SHIFT_JIS": "sjis", "UTF-8": "utf8", "EUC-JP": "eucjp", "ASCII": "ascii",
                  "UTF-16LE": "utf16le", "UTF-16": "utf16le", "": "unknown"}


def uchardet():
    """A function of bytes to the answer of the system's libuchardet, or None without it."""
    name = ctypes.util.find_library("uchardet") or "libuchardet.so.0"
    try:
        lib = ctypes.CDLL(name)
    except OSError:
        return None
    lib.uchardet_new.restype = ctypes.c_void_p
    lib.uchardet_handle_data.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t]
    lib.uchardet_data_end.argtypes = [ctypes.c_void_p]
    lib.uchardet_get_charset.argtypes = [ctypes.c_void_p]
    lib.uchardet_get_charset.restype = ctypes.c_char_p
    lib.uchardet_delete.argtypes = [ctypes.c_void_p]

    def detect(data):
        handle = lib.uchardet_new()
        lib.uchardet_handle_data(handle, data[:64 * 1024], min(len(data), 64 * 1024))
        lib.uchardet_data_end(handle)
        charset = lib.uchardet_get_charset(handle).decode("ascii", "replace").upper()
        lib.uchardet_delete(handle)
        return UCHARDET_NAMES.get(charset, "other")

    return detect


def accuracy(made, answers):
    """{kind: (right, all)} and the total, of answers {name: answer} on the labelled set."""
    by_kind = {}
    for name, label, kind in made:
        right, total = by_kind.get(kind, (0, 0))
        by_kind[kind] = (right + (answers.get(name) in RIGHT[label]), total + 1)
    return by_kind
