#!/usr/bin/env python3
"""End to end: zqvc against the loopback test server on a generated tree,
each figure beside a reference run in the same round, printed as a ratio
(the median of the rounds), with the shipped defaults (NFSTIMEOUT left
out: status calls through the installed stat helper) and with NFSTIMEOUT 0.

  zqvc first incremental        against  tar -b256 -cf - DIR | socat -b131072 to a
                                         loopback sink (goal: rate >= 1.0)
  zqvc unchanged incremental    against  a bare lstat walk (find -printf %s)
                                         (goal: time <= 1.5 with the defaults)
  zqvc restore (no-query road,  against  tar xf of a tar of the same tree
  and the classic road)                  (goal: rate >= 1.0)
  zqvc with 1 % changed         against  the bare lstat walk, once, for information
                                         (not with --bigfile)

Each pair runs back to back, the reference first in odd rounds and second in
even ones. Every zqvc run is a process started fresh under /usr/bin/time:
its peak resident size is its own, printed beside its processor time per
file and the server session's (the classic restore's bytes per file, goal at
most 100 at 1,000,000 files, are its peak over the number of files).

    bench/e2e_bench.py [--files N] [--bytes B] [--rounds R] [--build DIR]
                       [--restore-only R [--restore-window KB]] [--first-rounds R]
                       [--bigfile GB]

--files N sets the tree's size (default 20,000). It runs at 1,000,000 files
and more too, where the us/file columns are compared with a smaller run's:
1,000,000 files of 5,000 bytes need about 30 GB of disk (the tree, its tar,
the server's copy and one restored tree at a time), and each round prints
its time. Removing the restored trees is a large part of it where the file
system discards the blocks of every file removed (mounted with discard):
it is done on 32 threads, untimed.
--restore-only R skips the backup figures: one backup, then R rounds of
tar x, the no-query restore and the classic restore. --restore-window KB
runs those restores with TCPWINDOWSIZE KB.
--first-rounds R measures only the first incremental, R rounds, each into a
freshly started, empty server.
--bigfile GB makes the tree one file of GB of incompressible data: the rates
are printed in GB/s beside the reference's too (goals: backup at least
2 GB/s, restore at least 1 GB/s), each restored file compared with cmp; the
second configuration is then LARGECOMMBUFFERS YES in place of NFSTIMEOUT 0.

Builds a Release tree in build-release/ unless --build names one. socat and
time are installed with apt-get when missing."""
import argparse
import os
import random
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
from concurrent.futures import FIRST_COMPLETED, ThreadPoolExecutor, wait

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def have(prog):
    return shutil.which(prog) is not None


def install(pkgs):
    missing = [p for p in pkgs if not have(p)]
    if not missing:
        return
    sudo = [] if os.geteuid() == 0 else ["sudo"]
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    subprocess.call(sudo + ["apt-get", "install", "-y", "-q", "--no-install-recommends"] + missing, env=env,
                    stdout=subprocess.DEVNULL)


def build(dirname):
    subprocess.check_call(["cmake", "-S", TOP, "-B", dirname, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release"],
                          stdout=subprocess.DEVNULL)
    subprocess.check_call(["cmake", "--build", dirname, "-j", str(os.cpu_count() or 4), "--target", "zqvc",
                           "zqtestserver", "zqvstat"], stdout=subprocess.DEVNULL)


class Usage:
    """What /usr/bin/time says of one fresh child: peak resident KB and
    processor seconds."""

    def __init__(self, maxrss_kb=0, cpu=0.0):
        self.maxrss_kb = maxrss_kb
        self.cpu = cpu


def run_checked(cmd, env=None, shell=False):
    """Runs cmd to its end; returns (seconds, its output). Ends the benchmark when it fails."""
    t0 = time.monotonic()
    # A pipeline fails when any of its commands does.
    run = ["bash", "-o", "pipefail", "-c", cmd] if shell else cmd
    p = subprocess.run(run, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    t = time.monotonic() - t0
    if p.returncode != 0:
        shown = cmd if isinstance(cmd, str) else " ".join(c for c in cmd if not c.startswith("-password="))
        sys.exit("e2e_bench: %s failed with %d\n%s" % (shown, p.returncode, p.stdout.decode(errors="replace")[-2000:]))
    return t, p.stdout


def timed(cmd, env=None, shell=False):
    """Runs cmd; returns its seconds."""
    return run_checked(cmd, env, shell)[0]


def timed_usage(cmd, env=None):
    """Runs cmd as a fresh child of /usr/bin/time; returns (seconds, Usage,
    its output). The peak is the child's own: a child forked from this
    process would carry this process's high-water mark."""
    fd, report = tempfile.mkstemp(prefix="zqe2e.time.")
    os.close(fd)
    try:
        t, out = run_checked(["/usr/bin/time", "-o", report, "-f", "%M %U %S"] + cmd, env)
        with open(report) as f:
            fields = f.read().split()
        return t, Usage(int(fields[-3]), float(fields[-2]) + float(fields[-1])), out
    finally:
        os.unlink(report)


def server_children(pid):
    """The server's child processes now: its sessions, the one forked ahead
    for the next connection, and the one that holds its catalogue open for
    its life."""
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            return set(f.read().split())
    except OSError:
        return None


IDLE_CHILDREN = {}   # server pid: the children it has with no session running


def sessions_cpu(pid):
    """Processor seconds of the server's ended sessions (its reaped children,
    which it reaps within 200 ms of their end)."""
    for _ in range(40):
        now = server_children(pid)
        # A session's process is forked ahead of its connection: the count tells.
        if now is None or len(now) <= len(IDLE_CHILDREN.get(pid, set())):
            break
        time.sleep(0.05)
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[13]) + int(fields[14])) / float(os.sysconf("SC_CLK_TCK"))


def make_tree(top, files, avg):
    """Directories of 1000 files; sizes spread around avg, a few large files
    and a symbolic link in each directory."""
    rnd = random.Random(7)
    total = 0
    per_dir = 1000
    block = os.urandom(1 << 20)
    for d in range((files + per_dir - 1) // per_dir):
        dpath = os.path.join(top, "d%03d" % d, "sub")
        os.makedirs(dpath)
        for i in range(min(per_dir, files - d * per_dir)):
            size = rnd.randint(avg // 4, avg * 7 // 4) if i % 500 else avg * 200
            off = rnd.randrange(0, len(block) - min(size, len(block)))
            with open(os.path.join(dpath, "f%04d.dat" % i), "wb") as f:
                left = size
                while left > 0:
                    n = min(left, len(block) - off)
                    f.write(block[off:off + n])
                    left -= n
                    off = 0
            total += size
        os.symlink("f0000.dat", os.path.join(dpath, "link"))
    return total


def make_big(top, gb):
    """One file of gb GB of incompressible data; its size."""
    block = os.urandom(1 << 24)
    left = int(gb * (1 << 30))
    with open(os.path.join(top, "big.dat"), "wb") as f:
        while left > 0:
            n = min(left, len(block))
            f.write(block[:n])
            left -= n
    return int(gb * (1 << 30))


def free_port():
    for _ in range(200):
        port = random.randint(20000, 32000)
        s = socket.socket()
        try:
            s.bind(("127.0.0.1", port))
            return port
        except OSError:
            continue
        finally:
            s.close()
    sys.exit("e2e_bench: no free port")


def start_server(server, conf, data, port, srvout):
    """The loopback server on the port, its data in data; its process."""
    # The server's output goes to a file: a pipe nobody reads would stop it.
    with open(srvout, "wb") as out:
        srv = subprocess.Popen([server, "--config", conf, "--data", data, "--port", str(port)], stdout=out,
                               stderr=subprocess.STDOUT)
    for _ in range(200):
        with open(srvout, "rb") as f:
            if f.read().startswith(b"PORT") or srv.poll() is not None:
                break
        time.sleep(0.05)
    with open(srvout, "rb") as f:
        line = f.read().decode(errors="replace")
    if not line.startswith("PORT"):
        stop_server(srv)
        sys.exit("e2e_bench: the loopback server did not start: " + line)
    IDLE_CHILDREN[srv.pid] = server_children(srv.pid) or set()
    return srv


def stop_server(srv):
    if srv.poll() is None:
        srv.send_signal(signal.SIGTERM)
    srv.wait(timeout=30)


def tar_socat_time(tree):
    sink_port = free_port()
    sink = subprocess.Popen(["socat", "-b131072", "-u", "TCP-LISTEN:%d,reuseaddr,bind=127.0.0.1" % sink_port,
                             "OPEN:/dev/null"])
    time.sleep(0.3)
    t = timed("tar -b256 -cf - -C '%s' . | socat -b131072 -u - TCP:127.0.0.1:%d" % (tree, sink_port), shell=True)
    sink.wait(timeout=60)
    return t


def clear_folder(path):
    """Unlinks what path holds but its folders; returns those folders."""
    folders = []
    with os.scandir(path) as entries:
        for e in entries:
            if e.is_dir(follow_symlinks=False):
                folders.append(e.path)
            else:
                os.unlink(e.path)
    return folders


def remove_tree(top):
    """Removes top and everything below it, a folder's files at a time on
    each of 32 threads: where the file system discards the blocks of each
    file removed (mounted with discard), every unlink of a file already
    written out waits for its disk, and a tree of 1,000,000 files removed
    one file after the other takes a quarter of an hour."""
    if not os.path.lexists(top):
        return
    if not os.path.isdir(top) or os.path.islink(top):
        os.unlink(top)
        return
    order = [top]
    with ThreadPoolExecutor(32) as pool:
        pending = {pool.submit(clear_folder, top)}
        while pending:
            done, pending = wait(pending, return_when=FIRST_COMPLETED)
            for job in done:
                folders = job.result()
                order += folders
                pending |= {pool.submit(clear_folder, f) for f in folders}
    # Each folder is listed after the folder holding it.
    for folder in reversed(order):
        os.rmdir(folder)


def settle():
    """Writes out what earlier runs left dirty, so that a timed write of a
    whole tree pays for no other run's write-back."""
    os.sync()


def tar_x_time(tree, work):
    tarfile = os.path.join(work, "tree.tar")
    if not os.path.exists(tarfile):
        subprocess.check_call(["tar", "-b256", "-cf", tarfile, "-C", tree, "."])
    tx = os.path.join(work, "tarx")
    os.makedirs(tx)
    settle()
    t = timed(["tar", "-b256", "-xf", tarfile, "-C", tx])
    remove_tree(tx)
    return t


def walk_time(tree):
    return timed("find '%s' -printf '%%s\\n' > /dev/null" % tree, shell=True)


def pair(n, reference, zqvc):
    """One round of a figure: the reference and zqvc back to back, the
    reference first in odd rounds. (reference seconds, zqvc's result)."""
    if n % 2:
        z = zqvc()
        return reference(), z
    r = reference()
    return r, zqvc()


def scale_note(files):
    """What a run of a large tree says beside the tree's size."""
    if files < 1000000:
        return ""
    return "   (1,000,000 files or more: compare the us/file columns with a smaller run; each round prints its time)"


def minutes(seconds):
    return "%d min %02d s" % (seconds // 60, seconds % 60)


def say(text):
    print(text, end="", flush=True)


def median(v):
    v = sorted(v)
    return v[len(v) // 2] if v else 0.0


class Figure:
    """The rounds of one row: zqvc's seconds, the reference's, zqvc's Usage
    and the server session's processor seconds."""

    def __init__(self, what, refwhat, goal, rate):
        self.what, self.refwhat, self.goal, self.rate = what, refwhat, goal, rate
        self.t, self.ref, self.usage, self.server = [], [], [], []

    def add(self, ref, t, usage, server_cpu):
        self.ref.append(ref)
        self.t.append(t)
        self.usage.append(usage)
        self.server.append(server_cpu)
        return self.ratio_of(len(self.t) - 1)

    def ratio_of(self, i):
        if self.rate:
            return self.ref[i] / self.t[i] if self.t[i] > 0 else 0.0
        return self.t[i] / self.ref[i] if self.ref[i] > 0 else 0.0

    def rates(self, total):
        """The medians as GB/s: zqvc's beside the reference's."""
        return "    %.2f GB/s beside %s's %.2f GB/s" % (total / median(self.t) / 1e9, self.refwhat,
                                                     total / median(self.ref) / 1e9)

    def line(self, files):
        ratios = [self.ratio_of(i) for i in range(len(self.t))]
        peak = median([u.maxrss_kb for u in self.usage])
        return ("%-40s %8.2f s  %-12s %8.2f s  ratio %5.2f (%s)  %6.1f us/file  peak %6.1f MB = %5.0f B/file"
                "  cpu/file: zqvc %5.1f us, server %5.1f us"
                % (self.what, median(self.t), self.refwhat, median(self.ref), median(ratios), self.goal,
                   1e6 * median(self.t) / files, peak / 1024.0, peak * 1024.0 / files,
                   1e6 * median([u.cpu for u in self.usage]) / files, 1e6 * median(self.server) / files))


CONFIGS = (("defaults", None), ("NFSTIMEOUT 0", 0))
# One large file: its status calls do not count; the verb sizes do.
BIG_CONFIGS = (("defaults", None), ("LARGECOMMBUFFERS yes", "large"))
# A restore writes data received as it is, unseen, only where no sparse file is made.
BIG_RESTORE_CONFIGS = BIG_CONFIGS + (("MAKESPARSEFILE no", "nosparse"),
                                     ("LARGECOMMBUFFERS yes, MAKESPARSEFILE no", "large nosparse"))


def sys_options(path, port, config, window=0):
    """The system options file for a configuration of CONFIGS, BIG_CONFIGS or BIG_RESTORE_CONFIGS."""
    words = config.split() if isinstance(config, str) else []
    with open(path, "w") as f:
        f.write("SERVERNAME loopback\n COMMMETHOD TCPIP\n TCPSERVERADDRESS 127.0.0.1\n TCPPORT %d\n"
                " NODENAME BENCH\n PASSWORDACCESS prompt\n TXNBYTELIMIT 25600\n" % port
                + (" LARGECOMMBUFFERS YES\n" if "large" in words else "")
                + (" MAKESPARSEFILE NO\n" if "nosparse" in words else "")
                + (" NFSTIMEOUT %d\n" % config if isinstance(config, int) else "")
                + (" TCPWINDOWSIZE %d\n" % window if window else ""))


def server_conf(work, password):
    """The loopback server's configuration of node BENCH: one class with a
    backup and an archive copy group. Its path."""
    conf = os.path.join(work, "server.conf")
    with open(conf, "w") as f:
        f.write("[server]\nname = LOOPBACK\nmaxtxnobjects = 256\n[node BENCH]\npassword = %s\npolicy = P\n"
                "[policy P]\ndomain = D\nset = ACTIVE\ndefault = C\ndefaultnumber = 1\n"
                "[class P C]\nnumber = 1\n[backup P C]\nname = S\nnumber = 11\ndestination = POOL\n"
                "[archive P C]\nname = S\nnumber = 12\ndestination = POOL\n" % password)
    return conf


def installation(work, bdir):
    """The client's installation folder as the client expects it (the helper
    a regular file of its own), with user options QUIET: (folder, environment)."""
    oryx = os.path.join(work, "oryx")
    os.makedirs(oryx)
    os.symlink(os.path.join(bdir, "zqcameng.txt"), os.path.join(oryx, "zqcameng.txt"))
    shutil.copy(os.path.join(bdir, "helpers", "zqvstat"), os.path.join(oryx, "zqvstat"))
    os.chmod(os.path.join(oryx, "zqvstat"), 0o755)
    with open(os.path.join(oryx, "zqv.opt"), "w") as f:
        f.write("* user options\nQUIET\n")
    return oryx, dict(os.environ, ZQV_DIR=oryx, ZQV_CONFIG=os.path.join(oryx, "zqv.opt"), ZQV_LOG=work)


def make_source(tree, a):
    """The tree the arguments ask for: (bytes, files)."""
    os.makedirs(tree)
    if a.bigfile:
        return make_big(tree, a.bigfile), 1
    return make_tree(tree, a.files, a.bytes), a.files


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--files", type=int, default=int(os.environ.get("ZQ_E2E_FILES", 20000)))
    ap.add_argument("--bytes", type=int, default=int(os.environ.get("ZQ_E2E_BYTES", 5000)))
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--build", default=None)
    ap.add_argument("--restore-only", type=int, default=0, metavar="ROUNDS")
    ap.add_argument("--first-rounds", type=int, default=0, metavar="ROUNDS")
    ap.add_argument("--restore-window", type=int, default=0, metavar="KB",
                    help="with --restore-only: TCPWINDOWSIZE for the restores (default: the option's default)")
    ap.add_argument("--bigfile", type=float, default=0, metavar="GB",
                    help="the tree is one file of GB: the rates in GB/s too, the restore checked with cmp")
    a = ap.parse_args()

    install(["socat"] + ([] if os.path.exists("/usr/bin/time") else ["time"]))
    if not have("socat") or not os.path.exists("/usr/bin/time"):
        sys.exit("e2e_bench: socat and /usr/bin/time are needed")
    bdir = os.path.abspath(a.build or os.path.join(TOP, "build-release"))
    if not a.build:
        build(bdir)
    zqvc = os.path.join(bdir, "cli", "zqvc")
    server = os.path.join(bdir, "tests", "server", "zqtestserver")

    work = tempfile.mkdtemp(prefix="zqe2e.")
    srv = None
    try:
        tree = os.path.join(work, "tree")
        total, files = make_source(tree, a)
        print("tree: %d files, %.0f MB, in %s%s" % (files, total / 1048576.0, tree, scale_note(files)))

        password = os.urandom(8).hex()
        conf = server_conf(work, password)
        port = free_port()
        srvout = os.path.join(work, "server.out")
        servers = [0]

        def restart():
            """A fresh, empty server."""
            nonlocal srv
            if srv:
                stop_server(srv)
            servers[0] += 1
            srv = start_server(server, conf, os.path.join(work, "data%d" % servers[0]), port, srvout)
            remove_tree(os.path.join(work, "data%d" % (servers[0] - 1)))

        oryx, env = installation(work, bdir)

        def options(config, window=0):
            sys_options(os.path.join(oryx, "zqv.sys"), port, config, window)

        def zq(*args):
            """zqvc with args: (seconds, Usage, the server session's processor seconds)."""
            server_before = sessions_cpu(srv.pid)
            t, usage, out = timed_usage([zqvc] + list(args) + ["-password=" + password], env)
            if b"stat helper" in out:
                sys.exit("e2e_bench: the stat helper was not used:\n" + out.decode(errors="replace")[-2000:])
            return t, usage, sessions_cpu(srv.pid) - server_before

        incremental = ("incremental", tree + "/", "-subdir=yes")

        def first_backup():
            """The first incremental, with nothing left dirty by earlier runs."""
            settle()
            return zq(*incremental)

        def restore(road):
            dest = os.path.join(work, "restored-" + road)
            os.makedirs(dest)
            settle()
            r = zq("restore", tree + "/*", dest + "/", "-subdir=yes", *(["-latest"] if road == "classic" else []))
            if a.bigfile:
                got = [os.path.join(r, "big.dat") for r, _d, names in os.walk(dest) if "big.dat" in names]
                if len(got) != 1:
                    sys.exit("e2e_bench: the large file was not restored")
                run_checked(["cmp", os.path.join(tree, "big.dat"), got[0]])
            remove_tree(dest)
            return r

        rows = []
        for cname, nfstimeout in (BIG_CONFIGS if a.bigfile else CONFIGS):
            first = Figure("first incremental, " + cname, "tar | socat", "rate, goal >= 1.0", True)
            same = Figure("unchanged incremental, " + cname, "lstat walk", "time, goal <= 1.5", False)
            roads = {road: Figure("restore %s, %s" % (road, cname), "tar x", "rate, goal >= 1.0", True)
                     for road in ("no-query", "classic")}
            options(nfstimeout, a.restore_window if a.restore_only else 0)
            rounds = a.restore_only or a.first_rounds or a.rounds
            for n in range(rounds):
                if not a.restore_only or n == 0:
                    restart()
                if a.restore_only and n == 0:
                    zq(*incremental)
                # Each figure is printed when it is measured: at 1,000,000 files a round takes long.
                started = time.monotonic()
                say("%s, round %d:" % (cname, n + 1))
                if not a.restore_only:
                    if n and a.first_rounds:
                        restart()
                    ref, (t, usage, scpu) = pair(n, lambda: tar_socat_time(tree), first_backup)
                    say("  first %.2f" % first.add(ref, t, usage, scpu))
                    if not a.first_rounds:
                        ref, (t, usage, scpu) = pair(n, lambda: walk_time(tree), lambda: zq(*incremental))
                        say("  unchanged %.2f" % same.add(ref, t, usage, scpu))
                if not a.first_rounds:
                    for road, fig in roads.items():
                        ref, (t, usage, scpu) = pair(n, lambda: tar_x_time(tree, work), lambda: restore(road))
                        say("  %s %.2f" % (road, fig.add(ref, t, usage, scpu)))
                print("  (round %s)" % minutes(time.monotonic() - started), flush=True)
            for fig in [first, same] + list(roads.values()):
                if fig.t:
                    rows.append(fig.line(files))
                    if a.bigfile and fig.rate:
                        rows.append(fig.rates(total))

        if not a.restore_only and not a.first_rounds and not a.bigfile:
            options(None)
            rnd = random.Random(11)
            names = []
            for root, _dirs, fnames in os.walk(tree):
                names += [os.path.join(root, n) for n in fnames if n.endswith(".dat")]
            for p in rnd.sample(names, max(1, len(names) // 100)):
                with open(p, "ab") as f:
                    f.write(b"changed\n")
            changed = Figure("1 % changed, defaults", "lstat walk", "time, for information", False)
            ref, (t, usage, scpu) = pair(0, lambda: walk_time(tree), lambda: zq(*incremental))
            changed.add(ref, t, usage, scpu)
            rows.append(changed.line(files))
        print("medians of %d rounds:" % (a.restore_only or a.first_rounds or a.rounds))
        print("\n".join(rows))
    finally:
        if srv:
            stop_server(srv)
        remove_tree(work)


if __name__ == "__main__":
    main()
