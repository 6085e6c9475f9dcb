"""The output checks: how sjgrep's output of a query compares with a peer's, with a replacement
made in Python, with another run of sjgrep (other thread counts, the baseline binary)."""

NL = b"\n"


def lines_of(data):
    """The lines of an output, each without its LF (a last line without one counts too)."""
    lines = data.split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    return lines


def hits(output, kind):
    """What the table's hits column shows for an output: the count of -c, the sum of the
    counts of a walk's -c, else the number of output lines."""
    if kind == "count":
        first = lines_of(output)[:1]
        digits = bytes(c for c in first[0] if 0x30 <= c <= 0x39) if first else b""
        return int(digits or b"0")
    if kind == "treecount":
        total = 0
        for line in lines_of(output):
            field = line.rsplit(b":", 1)[-1].strip()
            total += int(field) if field.isdigit() else 0
        return total
    return output.count(NL)


def sorted_output(output, kind):
    """A walk's output as sorted lines, without the counts of 0 for treecount."""
    lines = lines_of(output)
    if kind == "treecount":
        lines = [line for line in lines if not line.endswith(b":0")]
    return sorted(lines)


def first_difference(mine, theirs):
    """Where two byte strings first differ, as "byte N, line M" of the first (both from 1), or
    that one begins the other."""
    size = min(len(mine), len(theirs))
    step = 1 << 16
    start = 0
    while start < size and mine[start:start + step] == theirs[start:start + step]:
        start += step
    for index in range(start, min(start + step, size)):
        if mine[index] != theirs[index]:
            return f"byte {index + 1}, line {mine.count(NL, 0, index) + 1}"
    return f"one is the start of the other ({len(mine)} and {len(theirs)} bytes)"


def as_peer_sees(output, peer):
    """sjgrep's output in the encoding a peer writes: ripgrep -E shift_jis writes UTF-8, with
    U+FFFD for what does not decode."""
    if peer == "rg_sjis":
        return output.decode("cp932", "replace").encode("utf-8")
    return output


def compare(kind, mine, peer, theirs):
    """Compares sjgrep's output of a query with a peer's; a few words on the difference, or
    None when they agree."""
    mine = as_peer_sees(mine, peer)
    if kind == "count":
        a = hits(mine, "count")
        first = lines_of(theirs)[:1]
        b = first[0].decode("ascii", "replace") if first else "0"
        return None if str(a) == b else f"count {a}, {peer} says {b}"
    if kind == "tagcount":
        a, b = mine.count(NL), theirs.count(NL)
        return None if a == b else f"{a} tagged lines, {peer} gives {b}"
    if kind == "area":
        mine = mine.replace(b"\r", b"")
        if mine == theirs:
            return None
        return f"areas differ from {peer}'s -o ({mine.count(NL)} vs {theirs.count(NL)} lines)"
    if kind in ("treelines", "treecount"):
        a, b = sorted_output(mine, kind), sorted_output(theirs, kind)
        if a == b:
            return None
        joined_a, joined_b = b"\n".join(a), b"\n".join(b)
        return (f"sorted output differs from {peer}'s ({len(a)} vs {len(b)} lines;"
                f" {first_difference(joined_a, joined_b)})")
    if mine == theirs:
        return None
    return (f"output differs from {peer}'s ({mine.count(NL)} vs {theirs.count(NL)} lines;"
            f" {first_difference(mine, theirs)})")


def substitution(text, old, new, every):
    """The output of `-s old new` (with -g when every) over CP932 text, made by decoding it, so
    that only whole characters are replaced: every line, the first occurrence (or all) of old
    replaced."""
    count = -1 if every else 1
    lines = text.decode("cp932").split("\n")
    return "\n".join(line.replace(old, new, count) for line in lines).encode("cp932")


def run_difference(one, other):
    """Where two runs of the same search differ (exit status, standard output, standard
    error), in a few words; None when they are the same bytes."""
    found = []
    if one.status != other.status:
        found.append(f"exit status {other.status}, not {one.status}")
    for title, a, b in (("output", one.stdout, other.stdout),
                        ("error", one.stderr, other.stderr)):
        if a != b:
            found.append(f"standard {title}: {len(b)} bytes, not {len(a)};"
                         f" {first_difference(a, b)}")
    return "; ".join(found) or None
