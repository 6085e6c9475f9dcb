"""Running a command, judging its run, and timing commands side by side.

Each run's CPU time is the user and system time of the child and of every process it waited
for, as wait4 reports them; its wall time is from the start to the reaping of the child.
Standard output goes to a pipe that the driver drains (GNU grep stops at the first match when it
writes to /dev/null), standard error to a file.

Peak memory is not taken from wait4 here: a child's maximum resident set size counts the memory
of the process it was forked from, which is this driver's. /usr/bin/time, small itself, measures
it instead (see peak_rss_command).
"""

import os
import select
import signal
import statistics
import subprocess
import tempfile
import time
from dataclasses import dataclass, field, replace

READ_SIZE = 1 << 20


@dataclass
class Run:
    status: int          # the exit status, or 128 + the signal that ended it
    timed_out: bool
    cpu: float           # seconds
    wall: float          # seconds
    stdout: bytes        # kept only when asked for
    stderr: bytes


def run(command, cwd, base_env, timeout, keep_output=False):
    """Runs a command to its end or to the timeout (the whole process group is then killed)."""
    env = dict(base_env)
    env.update(command.env)
    with tempfile.TemporaryFile() as errors:
        start = time.perf_counter()
        process = subprocess.Popen(
            list(command.argv), cwd=cwd, env=env, stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL if command.to_null else subprocess.PIPE, stderr=errors,
            start_new_session=True)
        chunks, timed_out = drain(process, start + timeout, keep_output)
        _, wait_status, usage = os.wait4(process.pid, 0)
        wall = time.perf_counter() - start
        # The child is reaped here, not by Popen.
        process.returncode = os.waitstatus_to_exitcode(wait_status)
        errors.seek(0)
        stderr = errors.read()
    status = process.returncode if process.returncode >= 0 else 128 - process.returncode
    return Run(status, timed_out, usage.ru_utime + usage.ru_stime, wall, b"".join(chunks),
               stderr)


def drain(process, deadline, keep_output):
    """Reads the child's standard output until it ends and the child has exited, or until the
    deadline; returns what was read (when kept) and whether the deadline passed."""
    chunks = []
    pidfd = os.pidfd_open(process.pid)
    out = process.stdout.fileno() if process.stdout else None
    waiting = [pidfd] + ([out] if out is not None else [])
    try:
        while waiting:
            left = deadline - time.perf_counter()
            if left <= 0:
                os.killpg(process.pid, signal.SIGKILL)
                return chunks, True
            ready, _, _ = select.select(waiting, [], [], left)
            if pidfd in ready:
                waiting.remove(pidfd)
            if out in ready:
                data = os.read(out, READ_SIZE)
                if not data:
                    waiting.remove(out)
                elif keep_output:
                    chunks.append(data)
        return chunks, False
    finally:
        os.close(pidfd)
        if process.stdout:
            process.stdout.close()


def failure(result, program_is_sjgrep, timeout):
    """Why a run counts as failed, in a few words for a table cell, or None when it did not.
    Any program fails when it runs out of time; sjgrep when it writes to standard error or is
    killed (status 126 and above; 1 only says that nothing was selected); a peer when it ends
    with status 2 or above."""
    limit = 126 if program_is_sjgrep else 2
    if not (result.timed_out or result.status >= limit or (program_is_sjgrep and result.stderr)):
        return None
    return failure_reason(result, timeout)


def failure_reason(result, timeout):
    """Timed out, the first line of the error output (such as "Re error"), or the exit status."""
    if result.timed_out:
        return f"timed out after {timeout:g}s"
    first = result.stderr.split(b"\n", 1)[0][:300].decode("utf-8", "replace")
    first = first.replace("\r", "").replace("|", "/")[:60]
    if first:
        return first if result.status == 0 else f"{first}, exit {result.status}"
    return f"exit {result.status}"


def round_order(names, round_index):
    """The order of the commands in one round: as given in the even rounds, reversed in the odd
    ones. Commands given side by side (sjgrep and the baseline of one query) run next to each
    other in every round, so under the same load, and each runs first as often as the other
    (once more in an odd number of rounds)."""
    return list(names) if round_index % 2 == 0 else list(reversed(names))


def peak_rss_command(command, report):
    """The command run under /usr/bin/time, which writes the child's maximum resident set size
    in KB as the last line of the file report."""
    return replace(command, argv=("/usr/bin/time", "-f", "%M", "-o", str(report), *command.argv))


def read_peak_rss(report):
    try:
        return int(open(report).read().split()[-1])
    except (OSError, ValueError, IndexError):
        return None


@dataclass
class Timing:
    """The timed runs of one command."""
    command: object
    cpu: list = field(default_factory=list)
    wall: list = field(default_factory=list)
    failed: str = None

    def median_ms(self, clock):
        values = self.cpu if clock == "cpu" else self.wall
        return 1000 * statistics.median(values) if values and not self.failed else None

    def add(self, result):
        self.cpu.append(result.cpu)
        self.wall.append(result.wall)

    def to_json(self):
        out = {"command": self.command.display()}
        if self.failed:
            out["failed"] = self.failed
            return out
        out.update({
            "cpu_ms": round(self.median_ms("cpu"), 2) if self.cpu else None,
            "wall_ms": round(self.median_ms("wall"), 2) if self.wall else None,
            "cpu_runs_ms": [round(1000 * t, 2) for t in self.cpu],
            "wall_runs_ms": [round(1000 * t, 2) for t in self.wall],
        })
        return out


def time_interleaved(commands, runs, runner, is_sjgrep, known_failures=None, on_failure=None,
                     on_round=None):
    """Times commands (a dict of key to Command) round by round after one untimed run of each
    (which fills the cache and must not fail), every command once a round in the order of
    round_order. runner(command) runs one and runner.judge(run, is_sjgrep(key)) says whether it
    failed; a key in known_failures is not run at all (it failed in the output check). A command
    that fails is timed no further: on_failure(key, reason) is told. Returns a dict of key to
    Timing."""
    timings = {key: Timing(command) for key, command in commands.items()}
    known_failures = known_failures or {}
    live = []
    for key, command in commands.items():
        if key in known_failures:
            timings[key].failed = known_failures[key]
            continue
        problem = runner.judge(runner(command), is_sjgrep(key))
        if problem:
            timings[key].failed = problem
            if on_failure:
                on_failure(key, problem)
            continue
        live.append(key)
    for round_index in range(runs):
        for key in round_order(live, round_index):
            if timings[key].failed:
                continue
            result = runner(commands[key])
            problem = runner.judge(result, is_sjgrep(key))
            if problem:
                timings[key].failed = problem
                if on_failure:
                    on_failure(key, problem)
            else:
                timings[key].add(result)
        if on_round:
            on_round(round_index + 1)
    return timings


class Runner:
    """Runs commands in the work folder with the driver's environment and timeout."""

    def __init__(self, cwd, env, timeout):
        self.cwd, self.env, self.timeout = cwd, env, timeout

    def __call__(self, command, keep_output=False):
        """One run of the command, or its repeats in a row as one run: their times summed up,
        a run that ends with status 2 or above or runs out of time ending them."""
        total = run(command, self.cwd, self.env, self.timeout, keep_output)
        for _ in range(command.repeat - 1):
            if self.judge(total, False):
                break
            result = run(command, self.cwd, self.env, self.timeout, keep_output)
            result.cpu += total.cpu
            result.wall += total.wall
            total = result
        return total

    def judge(self, result, program_is_sjgrep):
        return failure(result, program_is_sjgrep, self.timeout)
