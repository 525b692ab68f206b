#!/usr/bin/env python3
"""End to end: zqvc against the loopback test server on a generated tree,
each figure beside a reference run in the same run, printed as a ratio.

  zqvc first incremental        against  tar cf - | socat to a loopback sink
  zqvc unchanged incremental    against  a bare lstat walk (find -printf %s),
                                         stat helper off and on; and restic's
                                         unchanged re-run (helper on)
  zqvc with 1 % changed         against  the bare lstat walk
  zqvc restore (no-query road,  against  tar xf of a tar of the same tree
  and the classic road)
  restic first backup, restore  for information

Prints the peak resident size of zqvc for each run. Goals: unchanged within
3x of the walk (helper off) and at most 0.3x restic's unchanged re-run; the
first backup at least 0.7x the tar | socat rate; the restore at least 0.7x
tar x.

    bench/e2e_bench.py [--files N] [--bytes B] [--build DIR] [--restore-only R [--restore-window KB]]
                       [--first-rounds R]

--restore-only R skips the backup figures: one backup, then R rounds of
tar x, the no-query restore and the classic restore interleaved, each
ratio printed per round and as the median, beside zqvc's and the server
session's processor time. --restore-window KB runs those restores with
TCPWINDOWSIZE KB (the client's socket buffers; the default 32 KB keeps
the kernel from sizing them itself).

--first-rounds R measures only the first incremental: R rounds of tar |
socat and a first incremental into a freshly started, empty server,
interleaved, each ratio printed per round and as the median.

Builds a Release tree in build-release/ unless --build names one. restic
and socat are installed with apt-get when missing (restic's figures are
left out when it cannot be had)."""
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


def timed(cmd, env=None, shell=False):
    """Runs cmd; returns (seconds, peak resident KB of that child)."""
    t, usage = timed_usage(cmd, env, shell)
    return t, usage.ru_maxrss


def timed_usage(cmd, env=None, shell=False):
    """Runs cmd; returns (seconds, the child's resource usage)."""
    t0 = time.monotonic()
    p = subprocess.Popen(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, shell=shell)
    out = p.stdout.read()
    _, status, usage = os.wait4(p.pid, 0)
    t = time.monotonic() - t0
    p.returncode = os.waitstatus_to_exitcode(status)
    if p.returncode != 0:
        sys.exit("e2e_bench: %s failed with %d\n%s" % (cmd if isinstance(cmd, str) else " ".join(cmd),
                                                        p.returncode, out.decode(errors="replace")[-2000:]))
    return t, usage


def sessions_cpu(pid):
    """Processor seconds of the server's ended sessions (its reaped children,
    which it reaps within 200 ms of their end)."""
    for _ in range(40):
        try:
            with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
                if not f.read().split():
                    break
        except OSError:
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
    return srv


def stop_server(srv):
    if srv.poll() is None:
        srv.send_signal(signal.SIGTERM)
    srv.wait(timeout=30)


def tar_socat_time(tree):
    sink_port = free_port()
    sink = subprocess.Popen(["socat", "-u", "TCP-LISTEN:%d,reuseaddr,bind=127.0.0.1" % sink_port, "OPEN:/dev/null"])
    time.sleep(0.3)
    t, _ = timed("tar cf - -C '%s' . | socat -u - TCP:127.0.0.1:%d" % (tree, sink_port), shell=True)
    sink.wait(timeout=60)
    return t


def first_rounds(tree, rounds, restart, incremental):
    """The first incremental alone: tar | socat and a first incremental into
    an empty server in turns, so that the machine's load bears on both
    alike. restart() gives a fresh server; incremental() runs zqvc and
    returns (seconds, its processor seconds, the server session's)."""
    ratios = []
    for n in range(rounds):
        tarsocat = tar_socat_time(tree)
        restart()
        t, cpu, server_cpu = incremental()
        ratios.append(tarsocat / t if t > 0 else 0.0)
        print("round %d: tar | socat %6.2f s   zqvc first incremental %6.2f s ratio %5.2f   cpu: zqvc %.2f s, "
              "server %.2f s" % (n + 1, tarsocat, t, ratios[-1], cpu, server_cpu), flush=True)
    ratios.sort()
    print("zqvc first incremental, median ratio to tar | socat %5.2f (rate, goal >= 0.7)" % ratios[len(ratios) // 2])


def settle():
    """Writes out what earlier runs left dirty, so that a timed write of a
    whole tree pays for no other run's write-back."""
    os.sync()


def tar_x_time(tree, work):
    tarfile = os.path.join(work, "tree.tar")
    if not os.path.exists(tarfile):
        subprocess.check_call(["tar", "cf", tarfile, "-C", tree, "."])
    tx = os.path.join(work, "tarx")
    os.makedirs(tx)
    settle()
    t, _ = timed(["tar", "xf", tarfile, "-C", tx])
    shutil.rmtree(tx)
    return t


def restore_rounds(restore, tree, work, rounds):
    """The restore alone: tar x and both restore roads interleaved, so that
    the machine's load bears on all three alike. restore(dest, extra) runs
    zqvc and returns (seconds, its processor seconds, the server session's):
    a run much longer than zqvc's processor time waited on the server."""
    ratios = {"no-query": [], "classic": []}
    for n in range(rounds):
        tarx = tar_x_time(tree, work)
        line = "round %d: tar x %6.2f s" % (n + 1, tarx)
        for road, extra in (("no-query", []), ("classic", ["-latest"])):
            dest = os.path.join(work, "restored-" + road)
            os.makedirs(dest)
            settle()
            t, cpu, server_cpu = restore(dest, extra)
            shutil.rmtree(dest)
            ratios[road].append(tarx / t if t > 0 else 0.0)
            line += "   %s %6.2f s ratio %5.2f (cpu: zqvc %.2f s, server %.2f s)" % (road, t, ratios[road][-1], cpu,
                                                                                     server_cpu)
        print(line, flush=True)
    for road, r in ratios.items():
        r.sort()
        print("zqvc restore, %-10s median ratio to tar x %5.2f (rate, goal >= 0.7)" % (road, r[len(r) // 2]))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--files", type=int, default=int(os.environ.get("ZQ_E2E_FILES", 100000)))
    ap.add_argument("--bytes", type=int, default=int(os.environ.get("ZQ_E2E_BYTES", 5000)))
    ap.add_argument("--build", default=None)
    ap.add_argument("--restore-only", type=int, default=0, metavar="ROUNDS")
    ap.add_argument("--first-rounds", type=int, default=0, metavar="ROUNDS")
    ap.add_argument("--restore-window", type=int, default=0, metavar="KB",
                    help="with --restore-only: TCPWINDOWSIZE for the restores (default: the option's default)")
    a = ap.parse_args()

    if not a.restore_only:
        install(["socat", "restic"])
    bdir = a.build or os.path.join(TOP, "build-release")
    if not a.build:
        build(bdir)
    zqvc = os.path.join(bdir, "cli", "zqvc")
    server = os.path.join(bdir, "tests", "server", "zqtestserver")
    zqvstat = os.path.join(bdir, "helpers", "zqvstat")

    work = tempfile.mkdtemp(prefix="zqe2e.")
    srv = None
    try:
        tree = os.path.join(work, "tree")
        os.makedirs(tree)
        total = make_tree(tree, a.files, a.bytes)
        mb = total / 1048576.0
        print("tree: %d files, %.0f MB, in %s" % (a.files, mb, tree))

        password = os.urandom(8).hex()
        conf = os.path.join(work, "server.conf")
        with open(conf, "w") as f:
            f.write("[server]\nname = LOOPBACK\nmaxtxnobjects = 256\n[node BENCH]\npassword = %s\npolicy = P\n"
                    "[policy P]\ndomain = D\nset = ACTIVE\ndefault = C\ndefaultnumber = 1\n"
                    "[class P C]\nnumber = 1\n[backup P C]\nname = S\nnumber = 11\ndestination = POOL\n"
                    "[archive P C]\nname = S\nnumber = 12\ndestination = POOL\n" % password)
        port = free_port()
        srvout = os.path.join(work, "server.out")
        srv = start_server(server, conf, os.path.join(work, "data"), port, srvout)

        oryx = os.path.join(work, "oryx")
        os.makedirs(oryx)
        os.symlink(os.path.join(bdir, "zqcameng.txt"), os.path.join(oryx, "zqcameng.txt"))
        os.symlink(zqvstat, os.path.join(oryx, "zqvstat"))

        def options(nfstimeout, window=0):
            with open(os.path.join(oryx, "zqv.sys"), "w") as f:
                f.write("SERVERNAME loopback\n COMMMETHOD TCPIP\n TCPSERVERADDRESS 127.0.0.1\n TCPPORT %d\n"
                        " NODENAME BENCH\n PASSWORDACCESS prompt\n TXNBYTELIMIT 25600\n NFSTIMEOUT %d\n"
                        % (port, nfstimeout) + (" TCPWINDOWSIZE %d\n" % window if window else ""))
        options(0)
        with open(os.path.join(oryx, "zqv.opt"), "w") as f:
            f.write("* user options\nQUIET\n")
        env = dict(os.environ, ZQV_DIR=oryx, ZQV_CONFIG=os.path.join(oryx, "zqv.opt"), ZQV_LOG=work)

        def zq(*args):
            return timed([zqvc] + list(args) + ["-password=" + password], env=env)

        rows = []

        def row(what, t, ref, refwhat, goal, rss=None, note=""):
            ratio = ref / t if t > 0 else 0.0
            extra = ("   zqvc peak %6.0f MB" % (rss / 1024.0) if rss else "") + note
            rows.append("%-34s %8.2f s   %-22s %8.2f s   ratio %5.2f (%s)%s" % (what, t, refwhat, ref, ratio, goal,
                                                                                 extra))

        def first_incremental():
            # Where the time goes: zqvc's own processor time beside the
            # server session's; a run far longer than both waits on the other.
            server_before = sessions_cpu(srv.pid)
            t, usage = timed_usage([zqvc, "incremental", tree + "/", "-subdir=yes", "-password=" + password], env=env)
            return t, usage, sessions_cpu(srv.pid) - server_before

        if a.restore_only:
            zq("incremental", tree + "/", "-subdir=yes")

            def restore(dest, extra):
                server_before = sessions_cpu(srv.pid)
                t, usage = timed_usage([zqvc, "restore", tree + "/*", dest + "/", "-subdir=yes", "-password=" + password]
                                       + extra, env=env)
                return t, usage.ru_utime + usage.ru_stime, sessions_cpu(srv.pid) - server_before

            if a.restore_window:
                options(0, a.restore_window)
                print("restores with TCPWINDOWSIZE %d" % a.restore_window)
            restore_rounds(restore, tree, work, a.restore_only)
            return
        if a.first_rounds:
            rounds = [0]

            def restart():
                nonlocal srv
                stop_server(srv)
                rounds[0] += 1
                srv = start_server(server, conf, os.path.join(work, "data%d" % rounds[0]), port, srvout)

            def incremental():
                t, usage, server_cpu = first_incremental()
                return t, usage.ru_utime + usage.ru_stime, server_cpu

            first_rounds(tree, a.first_rounds, restart, incremental)
            return

        walk, _ = timed("find '%s' -printf '%%s\\n' > /dev/null" % tree, shell=True)
        tarsocat = tar_socat_time(tree)

        first, usage, server_cpu = first_incremental()
        row("zqvc first incremental", first, tarsocat, "tar | socat", "rate, goal >= 0.7", usage.ru_maxrss,
            "   cpu: zqvc %.2f s, server %.2f s" % (usage.ru_utime + usage.ru_stime, server_cpu))
        unchanged, rss2 = zq("incremental", tree + "/", "-subdir=yes")
        rows.append("%-34s %8.2f s   %-22s %8.2f s   ratio %5.2f (time, goal <= 3)   zqvc peak %6.0f MB"
                    % ("zqvc unchanged, helper off", unchanged, "lstat walk", walk, unchanged / walk, rss2 / 1024.0))
        options(60)
        helper_on, rss3 = zq("incremental", tree + "/", "-subdir=yes")
        rows.append("%-34s %8.2f s   %-22s %8.2f s   ratio %5.2f (time)   zqvc peak %6.0f MB"
                    % ("zqvc unchanged, helper on", helper_on, "lstat walk", walk, helper_on / walk, rss3 / 1024.0))
        options(0)
        rnd = random.Random(11)
        names = []
        for root, _dirs, files in os.walk(tree):
            names += [os.path.join(root, n) for n in files if n.endswith(".dat")]
        for p in rnd.sample(names, max(1, len(names) // 100)):
            with open(p, "ab") as f:
                f.write(b"changed\n")
        changed, rss4 = zq("incremental", tree + "/", "-subdir=yes")
        rows.append("%-34s %8.2f s   %-22s %8.2f s   ratio %5.2f (time)   zqvc peak %6.0f MB"
                    % ("zqvc 1 % changed", changed, "lstat walk", walk, changed / walk, rss4 / 1024.0))

        tarfile = os.path.join(work, "tree.tar")
        subprocess.check_call(["tar", "cf", tarfile, "-C", tree, "."])
        tx = os.path.join(work, "tarx")
        os.makedirs(tx)
        settle()
        tarx, _ = timed(["tar", "xf", tarfile, "-C", tx])
        shutil.rmtree(tx)
        os.unlink(tarfile)
        for road, extra in (("no-query", []), ("classic", ["-latest"])):
            dest = os.path.join(work, "restored-" + road)
            os.makedirs(dest)
            settle()
            t, rss = zq("restore", tree + "/*", dest + "/", "-subdir=yes", *extra)
            row("zqvc restore, " + road, t, tarx, "tar x", "rate, goal >= 0.7", rss)
            shutil.rmtree(dest)

        if have("restic"):
            repo = os.path.join(work, "restic")
            renv = dict(os.environ, RESTIC_PASSWORD=password, RESTIC_REPOSITORY=repo)
            timed(["restic", "init"], env=renv)
            rfirst, _ = timed(["restic", "backup", "-q", tree], env=renv)
            rsame, _ = timed(["restic", "backup", "-q", tree], env=renv)
            rdest = os.path.join(work, "restic-restored")
            rrest, _ = timed(["restic", "restore", "latest", "-q", "--target", rdest], env=renv)
            rows.append("%-34s %8.2f s   %-22s %8.2f s   ratio %5.2f (zqvc time / restic time, goal <= 0.3)"
                        % ("zqvc unchanged, helper on", helper_on, "restic unchanged", rsame, helper_on / rsame))
            rows.append("%-34s %8.2f s   (restic first backup %.2f s, restic restore %.2f s, for information)"
                        % ("zqvc first incremental", first, rfirst, rrest))
        else:
            rows.append("restic is not available: its figures are left out")
        print("\n".join(rows))
    finally:
        if srv:
            stop_server(srv)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
