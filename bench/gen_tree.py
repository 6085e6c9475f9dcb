#!/usr/bin/env python3
"""Splits a benchmark corpus into a tree of files, for the searches of whole directories.

The corpus is cut at line ends into files of seeded random sizes (a few hundred bytes to about
60 KB, about --file-kb on average), laid out in nested folders: a top folder with --fan-out
subfolders, each with as many again, --depth levels down. The files are shared out evenly over
the folders, the top one included, in their sorted order; their count comes out near the corpus
size divided by the average file size. Names are zero-padded (d000/d103/f0012.txt), so that
they sort the same way in every order a program may use. Every --binary-every-th file has a NUL
byte put after its first line, so that a search of the tree passes it over (or says it matches
binary text). The same corpus and settings give the same tree, byte for byte; the folder is
emptied first. Prints the number of files, of binary files and of folders, and the bytes of all
files.
"""

import argparse
import os
import random
import shutil


def folders(depth, fan_out):
    """The folders of the tree as relative paths, the top one ("") first, in sorted order."""
    paths = [""]
    level = [""]
    for d in range(depth):
        level = [os.path.join(parent, f"d{d}{i:02d}") for parent in level for i in range(fan_out)]
        paths.extend(level)
    return sorted(paths)


def file_sizes(rng, total, mean):
    """Target sizes of the files, summing to at least total: mostly small, a few large."""
    sizes = []
    while total > 0:
        size = int(min(rng.expovariate(1.0 / mean), 6 * mean)) + 256
        sizes.append(size)
        total -= size
    return sizes


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("corpus")
    parser.add_argument("tree")
    parser.add_argument("--file-kb", type=float, default=10.0)
    parser.add_argument("--depth", type=int, default=3)
    parser.add_argument("--fan-out", type=int, default=8)
    parser.add_argument("--binary-every", type=int, default=1000)
    parser.add_argument("--seed", type=int, default=20240611)
    args = parser.parse_args()

    with open(args.corpus, "rb") as handle:
        data = handle.read()
    rng = random.Random(args.seed)
    sizes = file_sizes(rng, len(data), args.file_kb * 1024)
    paths = folders(args.depth, args.fan_out)
    chunks = []
    start = 0
    for size in sizes:
        if start >= len(data):
            break
        end = data.find(b"\n", start + size - 1)
        end = len(data) if end < 0 else end + 1
        chunks.append(data[start:end])
        start = end

    if os.path.exists(args.tree):
        shutil.rmtree(args.tree)
    binaries = 0
    for index, folder in enumerate(paths):
        os.makedirs(os.path.join(args.tree, folder), exist_ok=True)
        first = index * len(chunks) // len(paths)
        last = (index + 1) * len(chunks) // len(paths)
        for number, chunk in enumerate(chunks[first:last]):
            if (first + number + 1) % args.binary_every == 0:
                line_end = chunk.find(b"\n") + 1
                chunk = chunk[:line_end] + b"\0" + chunk[line_end:]
                binaries += 1
            with open(os.path.join(args.tree, folder, f"f{number:04d}.txt"), "wb") as handle:
                handle.write(chunk)
    print(len(chunks), binaries, len(paths), len(data) + binaries)


if __name__ == "__main__":
    main()
