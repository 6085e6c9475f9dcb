"""Times sjgrep-dask on local clusters against sjgrep on one machine; run by bench.py's dask mode
under the Python that has Debian's python3-distributed.

    /usr/bin/python3 bench/dask_timing.py SETTINGS.json

SETTINGS holds sjgrep (the binary), corpus, workers (the cluster sizes), queries (name: the
arguments, Shift-JIS text as latin-1 strings), runs, blocksize. For each cluster size the
cluster is started once and warmed by an untimed run of each query; then each query is run
`runs` times through the connected client (the search itself: the engine's scheduling, the
workers' reads and sjgrep runs, the transfer of the results), `sjgrep -j N` as many times, and
the program itself (`scale/sjgrep-dask --scheduler`, with its interpreter's start and the
connection) three times. The output of each is checked against sjgrep's. Prints one JSON
object on standard output.
"""

import hashlib
import json
import logging
import os
import statistics
import subprocess
import sys
import time
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(REPO / "scale"))

import sjgrep_dask  # noqa: E402


class Digest:
    """A standard output that keeps only the digest and the size of what it is given."""

    def __init__(self):
        self.hash = hashlib.sha256()
        self.size = 0

    def write(self, data):
        self.hash.update(data)
        self.size += len(data)

    def flush(self):
        pass


def wall(run, times):
    spent = []
    for _ in range(times):
        start = time.perf_counter()
        run()
        spent.append(time.perf_counter() - start)
    return statistics.median(spent)


def main(settings_path):
    from distributed import Client, LocalCluster
    settings = json.loads(Path(settings_path).read_text())
    sjgrep, corpus = settings["sjgrep"], settings["corpus"]
    runs, blocksize = settings["runs"], settings["blocksize"]
    queries = {name: [os.fsdecode(word.encode("latin-1")) for word in words]
               for name, words in settings["queries"].items()}
    results = []
    for workers in settings["workers"]:
        cluster = LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                               dashboard_address=None, silence_logs=logging.ERROR)
        client = Client(cluster)
        for name, words in queries.items():
            one_machine = [sjgrep, "--no-config", "--grep-style", "-j", str(workers), *words,
                           corpus]
            expected = subprocess.run(one_machine, capture_output=True).stdout
            front_argv = ["--sjgrep", sjgrep, "--blocksize", blocksize, "--", "--no-config",
                          *words, corpus]

            def on_cluster():
                sink = Digest()
                sjgrep_dask.main(front_argv, client=client, out=sink, err=sys.stderr.buffer)
                return sink

            got = on_cluster()  # warms the workers and the page cache
            same = (got.hash.hexdigest() == hashlib.sha256(expected).hexdigest())
            dask_s = wall(on_cluster, runs)
            sjgrep_s = wall(lambda: subprocess.run(one_machine, stdout=subprocess.DEVNULL),
                            runs)
            program = [str(REPO / "scale" / "sjgrep-dask"), "--scheduler",
                       cluster.scheduler_address, *front_argv]
            command_s = wall(lambda: subprocess.run(program, stdout=subprocess.DEVNULL), 3)
            results.append({"workers": workers, "query": name, "dask_s": dask_s,
                            "sjgrep_s": sjgrep_s, "command_s": command_s, "same": same,
                            "output_bytes": got.size})
            print(f"{workers} workers, {name}: dask {dask_s * 1000:.0f} ms, sjgrep -j "
                  f"{workers} {sjgrep_s * 1000:.0f} ms", file=sys.stderr, flush=True)
        client.close()
        cluster.close()
    json.dump({"corpus_bytes": os.path.getsize(corpus), "blocksize": blocksize,
               "results": results}, sys.stdout)


if __name__ == "__main__":
    main(sys.argv[1])
