#!/usr/bin/env python3
"""The restore's costs: zqvc restoring a generated tree from the loopback
test server, each figure beside tar x of the same tree in the same round,
printed as a ratio (the median of the rounds), with the shipped defaults
(NFSTIMEOUT left out) and with NFSTIMEOUT 0.

  zqvc restore, no-query road     against  tar -xf (goal: rate >= 1.0)
  zqvc restore -latest, classic   against  tar -xf (goal: rate >= 1.0)
  the classic restore's peak      bytes per file, zqvc's own peak over the
                                  number of files, and its list's cost: the
                                  peak beyond the no-query road's, per file
                                  (goal: at most 100)
  --bigfile GB: one file of GB    restore rate in GB/s beside tar -xf
                                  (goal: at least 1 GB/s), with the defaults
                                  and with LARGECOMMBUFFERS YES, each also
                                  with MAKESPARSEFILE NO (the data then goes
                                  from the socket into the file unseen)
  --strace: system calls per restored file (strace -c -f), zqvc's beside
            tar's, once per road

    bench/restore_bench.py [--files N] [--bytes B] [--rounds R] [--build DIR]
                           [--bigfile GB] [--strace]

It runs at 1,000,000 files too (about 22 GB of disk: the tar, the server's
copy and one restored tree; the source tree is removed once both hold it),
each round printing its time; see e2e_bench.py's --files.

Builds a Release tree in build-release/ unless --build names one."""
import argparse
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_bench as e2e  # noqa: E402  the tree, the server and the timed runs


def syscalls(cmd, env):
    """The system calls cmd and its children make (strace -c -f's total);
    prints the ten most frequent per file."""
    fd, report = tempfile.mkstemp(prefix="zqrb.strace.")
    os.close(fd)
    try:
        e2e.run_checked(["strace", "-c", "-f", "-o", report] + cmd, env)
        with open(report) as f:
            text = f.read()
    finally:
        os.unlink(report)
    lines = text.splitlines()
    for line in reversed(lines):
        f = line.split()
        if f and f[-1] == "total":
            total = int(f[3])
            rows = [r.split() for r in lines if r.split() and r.split()[0][0].isdigit() and r.split()[-1] != "total"]
            rows.sort(key=lambda r: -int(r[3]))
            print("   " + ", ".join("%s %d" % (r[-1], int(r[3])) for r in rows[:10]))
            return total
    sys.exit("restore_bench: no total in strace's summary")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--files", type=int, default=20000)
    ap.add_argument("--bytes", type=int, default=5000)
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--build", default=None)
    ap.add_argument("--bigfile", type=float, default=0, metavar="GB")
    ap.add_argument("--strace", action="store_true")
    a = ap.parse_args()

    e2e.install(([] if os.path.exists("/usr/bin/time") else ["time"]) + (["strace"] if a.strace else []))
    bdir = os.path.abspath(a.build or os.path.join(e2e.TOP, "build-release"))
    if not a.build:
        e2e.build(bdir)
    zqvc = os.path.join(bdir, "cli", "zqvc")
    server = os.path.join(bdir, "tests", "server", "zqtestserver")

    work = tempfile.mkdtemp(prefix="zqrb.")
    srv = None
    try:
        tree = os.path.join(work, "tree")
        total, files = e2e.make_source(tree, a)
        print("tree: %d files, %.0f MB%s" % (files, total / 1048576.0, e2e.scale_note(files)), flush=True)

        password = os.urandom(8).hex()
        conf = e2e.server_conf(work, password)
        port = e2e.free_port()
        srv = e2e.start_server(server, conf, os.path.join(work, "data"), port, os.path.join(work, "server.out"))

        oryx, env = e2e.installation(work, bdir)

        def options(config):
            e2e.sys_options(os.path.join(oryx, "zqv.sys"), port, config)

        def restore_cmd(road, dest):
            return [zqvc, "restore", tree + "/*", dest + "/", "-subdir=yes", "-password=" + password] + \
                (["-latest"] if road == "classic" else [])

        def restore(road):
            dest = os.path.join(work, "restored")
            os.makedirs(dest)
            e2e.settle()
            server_before = e2e.sessions_cpu(srv.pid)
            t, usage, _ = e2e.timed_usage(restore_cmd(road, dest), env)
            if a.bigfile:
                got = [os.path.join(r, "big.dat") for r, _d, names in os.walk(dest) if "big.dat" in names]
                if len(got) != 1:
                    sys.exit("restore_bench: the large file was not restored")
                e2e.run_checked(["cmp", os.path.join(tree, "big.dat"), got[0]])
            e2e.remove_tree(dest)
            return t, usage, e2e.sessions_cpu(srv.pid) - server_before

        options(0)
        e2e.run_checked([zqvc, "incremental", tree + "/", "-subdir=yes", "-password=" + password], env)
        tarfile = os.path.join(work, "tree.tar")
        subprocess.check_call(["tar", "-b256", "-cf", tarfile, "-C", tree, "."])
        if not a.bigfile:
            # The server and the tar hold the tree now: its disk is left for the restores.
            e2e.remove_tree(tree)
        if a.strace:
            tx = os.path.join(work, "tarx")
            os.makedirs(tx)
            tar_calls = syscalls(["tar", "-b256", "-xf", tarfile, "-C", tx], env)
            e2e.remove_tree(tx)
            print("system calls per file: tar x %.2f" % (tar_calls / files))
            for road in ("no-query", "classic"):
                dest = os.path.join(work, "restored")
                os.makedirs(dest)
                n = syscalls(restore_cmd(road, dest), env)
                e2e.remove_tree(dest)
                print("system calls per file: restore %s %.2f  (ratio to tar x %.2f)"
                      % (road, n / files, n / max(tar_calls, 1)), flush=True)
            return

        rows = []
        for cname, nfstimeout in (e2e.BIG_RESTORE_CONFIGS if a.bigfile else e2e.CONFIGS):
            options(nfstimeout)
            figs = {road: e2e.Figure("restore %s, %s" % (road, cname), "tar x", "rate, goal >= 1.0", True)
                    for road in ("no-query", "classic")}
            for n in range(a.rounds):
                started = time.monotonic()
                line = "%s, round %d:" % (cname, n + 1)
                for road, fig in figs.items():
                    ref, (t, usage, scpu) = e2e.pair(n, lambda: e2e.tar_x_time(tree, work), lambda: restore(road))
                    line += "  %s %.2f" % (road, fig.add(ref, t, usage, scpu))
                    if a.bigfile:
                        line += " (%.2f GB/s, tar x %.2f GB/s)" % (total / t / 1e9, total / ref / 1e9)
                print(line + "  (round %s)" % e2e.minutes(time.monotonic() - started), flush=True)
            for fig in figs.values():
                rows.append(fig.line(files))
                if a.bigfile:
                    rows.append("    %.2f GB/s beside tar x's %.2f GB/s (goal >= 1 GB/s)"
                                % (total / e2e.median(fig.t) / 1e9, total / e2e.median(fig.ref) / 1e9))
            # The no-query road keeps no list: the difference is what the
            # classic road's list costs per file.
            peaks = {road: e2e.median([u.maxrss_kb for u in fig.usage]) for road, fig in figs.items()}
            rows.append("    classic restore list, %s: %.0f B/file beyond the no-query road's peak (goal <= 100)"
                        % (cname, (peaks["classic"] - peaks["no-query"]) * 1024.0 / files))
        print("medians of %d rounds:" % a.rounds)
        print("\n".join(rows))
    finally:
        if srv:
            e2e.stop_server(srv)
        e2e.remove_tree(work)


if __name__ == "__main__":
    main()
