#!/usr/bin/env python3
"""libApiZQ against zqvc: 10,000 files of 5 KB and one large file stored
into the loopback test server through the library (bench/api_store.c, one
backup object per file) and by `zqvc selective` of the same tree, in the
same round, each into a fresh server; then got back into files through
the library and by `zqvc restore` of what each stored. Prints the rates
(MB/s) and their ratios, library over client, the median of the rounds
(goal: >= 0.9 for both).

    bench/api_bench.py [--files N] [--bytes B] [--large MB | --full] [--rounds R] [--build DIR]

The large file is 256 MB unless --large says otherwise; --full makes it
1 GB. Builds a Release tree in build-release/ unless --build names one."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_bench import (TOP, free_port, installation, median, server_conf, start_server, stop_server,  # noqa: E402
                       timed)


def build(dirname):
    subprocess.check_call(["cmake", "-S", TOP, "-B", dirname, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release"],
                          stdout=subprocess.DEVNULL)
    subprocess.check_call(["cmake", "--build", dirname, "-j", "4", "--target", "zqvc", "zqtestserver", "zqvstat",
                           "ApiZQ", "zqrepository"], stdout=subprocess.DEVNULL)


def make_tree(top, files, size, large):
    """Directories of 1000 files of size bytes, and one file of large bytes."""
    block = os.urandom(1 << 20)
    names = []
    for i in range(files):
        d = os.path.join(top, "d%03d" % (i // 1000))
        os.makedirs(d, exist_ok=True)
        off = (i * 4099) % (len(block) - size)
        with open(os.path.join(d, "f%04d.dat" % (i % 1000)), "wb") as f:
            f.write(block[off:off + size])
        names.append("d%03d/f%04d.dat" % (i // 1000, i % 1000))
    with open(os.path.join(top, "large.dat"), "wb") as f:
        left = large
        while left > 0:
            n = min(left, len(block))
            f.write(block[:n])
            left -= n
    names.append("large.dat")
    return names, files * size + large


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--files", type=int, default=10000)
    ap.add_argument("--bytes", type=int, default=5000)
    ap.add_argument("--large", type=int, default=256, metavar="MB")
    ap.add_argument("--full", action="store_true", help="a large file of 1 GB")
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--build", default=None)
    a = ap.parse_args()
    large = (1024 if a.full else a.large) << 20

    bdir = os.path.abspath(a.build or os.path.join(TOP, "build-release"))
    if not a.build:
        build(bdir)
    zqvc = os.path.join(bdir, "cli", "zqvc")
    server = os.path.join(bdir, "tests", "server", "zqtestserver")
    work = tempfile.mkdtemp(prefix="zqapibench.")
    srv = None
    try:
        store = os.path.join(work, "api_store")
        subprocess.check_call(["gcc", "-O2", "-std=c99", "-o", store, os.path.join(TOP, "bench", "api_store.c"),
                               "-I" + os.path.join(TOP, "api", "include"), "-L" + os.path.join(bdir, "api"),
                               "-lApiZQ", "-Wl,-rpath," + os.path.join(bdir, "api")])
        tree = os.path.join(work, "tree")
        os.makedirs(tree)
        names, total = make_tree(tree, a.files, a.bytes, large)
        listing = os.path.join(work, "list")
        with open(listing, "w") as f:
            f.write("\n".join(names) + "\n")
        print("tree: %d files of %d bytes and one of %d MB, %.0f MB in all" %
              (a.files, a.bytes, large >> 20, total / 1048576.0), flush=True)

        password = os.urandom(8).hex()
        conf = server_conf(work, password)
        port = free_port()
        oryx, env = installation(work, bdir)
        env.update(ZQVI_DIR=oryx, ZQVI_LOG=work)
        with open(os.path.join(oryx, "zqv.sys"), "w") as f:
            f.write("SERVERNAME loopback\n COMMMETHOD TCPIP\n TCPSERVERADDRESS 127.0.0.1\n TCPPORT %d\n"
                    " NODENAME BENCH\n PASSWORDACCESS prompt\n" % port)
        env.pop("ZQVI_CONFIG", None)
        rounds = [0]

        def fresh():
            nonlocal srv
            if srv:
                stop_server(srv)
            rounds[0] += 1
            shutil.rmtree(os.path.join(work, "data%d" % (rounds[0] - 1)), ignore_errors=True)
            srv = start_server(server, conf, os.path.join(work, "data%d" % rounds[0]), port,
                               os.path.join(work, "server.out"))

        def into(name):
            dest = os.path.join(work, name)
            shutil.rmtree(dest, ignore_errors=True)
            os.makedirs(dest)
            return dest

        def library():
            fresh()
            stored = timed("'%s' BENCH %s '%s' < '%s'" % (store, password, tree, listing), env, shell=True)
            got = timed([store, "BENCH", password, "-get", into("got")], env)
            return stored, got

        def client():
            fresh()
            stored = timed([zqvc, "selective", tree + "/", "-subdir=yes", "-password=" + password], env)
            restored = timed([zqvc, "restore", tree + "/*", into("restored") + "/", "-subdir=yes",
                              "-password=" + password], env)
            return stored, restored

        rates = {"store": ([], []), "get": ([], [])}
        for n in range(a.rounds):
            first, second = (library, client) if n % 2 == 0 else (client, library)
            t1, t2 = first(), second()
            tl, tc = (t1, t2) if first is library else (t2, t1)
            line = "round %d:" % (n + 1)
            for i, (what, ref) in enumerate((("store", "zqvc selective"), ("get", "zqvc restore"))):
                lib, cli = rates[what]
                lib.append(total / tl[i] / 1e6)
                cli.append(total / tc[i] / 1e6)
                line += "  %s: library %.1f MB/s, %s %.1f MB/s, ratio %.2f" % (what, lib[-1], ref, cli[-1],
                                                                               lib[-1] / cli[-1])
            print(line, flush=True)
        for what, ref in (("store", "zqvc selective"), ("get", "zqvc restore")):
            lr, cr = median(rates[what][0]), median(rates[what][1])
            print("median of %d rounds, %s: library %.1f MB/s, %s %.1f MB/s, ratio %.2f (goal >= 0.9)" %
                  (a.rounds, what, lr, ref, cr, lr / cr))
    finally:
        if srv:
            stop_server(srv)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
