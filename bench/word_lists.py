#!/usr/bin/env python3
"""Word lists for the pattern-list queries (-f), drawn from a code page 932 corpus.

A word is a run of 2 to 12 characters of one script (ASCII letters, digits and _, kanji,
katakana or hiragana) as the corpus's first 30 MB hold it; the distinct words are shuffled with
a fixed seed, and each list takes the first N of them, so a longer list holds every shorter one.

    python3 bench/word_lists.py CORPUS PREFIX [N ...]      (N: 100 1000 10000 by default)

writes PREFIX<N>.txt (one word a line, CP932), PREFIX<N>.rg.txt (each word as the raw-bytes
pattern (?-u:\\xHH...) that ripgrep needs for bytes that are no UTF-8) and PREFIX<N>.rx.txt (each
word followed by [0-9]*: the same list as regular expressions that are no plain strings).
"""
import random
import sys

SAMPLE_BYTES = 30 * 1024 * 1024
SEED = 26


def script(ch):
    code = ord(ch)
    if ch.isascii():
        return 'ascii' if ch.isalnum() or ch == '_' else None
    if 0x30A0 <= code <= 0x30FF:
        return 'katakana'
    if 0x3040 <= code <= 0x309F:
        return 'hiragana'
    if 0x4E00 <= code <= 0x9FFF:
        return 'kanji'
    return None


def words(text):
    run, kind = [], None
    for ch in text + '\n':
        k = script(ch)
        if k != kind:
            if kind and 2 <= len(run) <= 12:
                yield ''.join(run)
            run, kind = [], k
        if k:
            run.append(ch)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    corpus, prefix = sys.argv[1], sys.argv[2]
    sizes = [int(n) for n in sys.argv[3:]] or [100, 1000, 10000]
    with open(corpus, 'rb') as f:
        text = f.read(SAMPLE_BYTES).decode('cp932', errors='ignore')
    pool = list(dict.fromkeys(words(text)))
    random.Random(SEED).shuffle(pool)
    for n in sizes:
        chosen = [w.encode('cp932') for w in pool[:n]]
        if len(chosen) < n:
            print(f'only {len(chosen)} distinct words for a list of {n}', file=sys.stderr)
        with open(f'{prefix}{n}.txt', 'wb') as f:
            f.writelines(w + b'\n' for w in chosen)
        with open(f'{prefix}{n}.rg.txt', 'w') as f:
            f.writelines('(?-u:' + ''.join(f'\\x{b:02X}' for b in w) + ')\n' for w in chosen)
        with open(f'{prefix}{n}.rx.txt', 'wb') as f:
            f.writelines(w + b'[0-9]*\n' for w in chosen)


if __name__ == '__main__':
    main()
