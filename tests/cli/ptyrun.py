#!/usr/bin/env python3
"""Runs a program on a fresh pseudo-terminal and types a script at it.

usage: ptyrun.py SCRIPT.json -- PROGRAM ARGS...

The script is a JSON object: {"rows": R, "cols": C, "env": {...},
"timeout": seconds, "steps": [...]}; each step is one of
  ["send", text]        write text to the terminal (one write)
  ["sleep", seconds]
  ["expect", text]      wait until the screen output holds text
  ["expect", text, n]   wait until it holds text n times
  ["sendmatch", regex, suffix]  wait until the screen output matches the
                        regex, then write its first group and the suffix
  ["stty", label]       record `stty -g` of the terminal under label
  ["cmdline", label]    record /proc/PID/cmdline of the program
  ["signal", name]      send the signal to the program
  ["close"]             close the terminal (hang-up)
  ["mark", label]       note the time: "mark.label" is the seconds from here
                        to the program's end
  ["count", label, file, text]   record how often text is in the file now
The result goes to standard output as lines "key hex-of-value": the screen
output, the stty records, the cmdline records, and the exit status (a
negative number for a signal).
"""
import json, os, re, select, signal, subprocess, sys, termios, time, fcntl, struct

def main():
    sep = sys.argv.index("--")
    script = json.load(open(sys.argv[1]))
    argv = sys.argv[sep + 1:]
    master, slave = os.openpty()
    slave_name = os.ttyname(slave)
    fcntl.ioctl(master, termios.TIOCSWINSZ,
                struct.pack("HHHH", script.get("rows", 24), script.get("cols", 80), 0, 0))
    env = dict(os.environ)
    env.update(script.get("env", {}))

    def child_setup():
        os.setsid()
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)

    def stty():
        return subprocess.run(["stty", "-g", "-F", slave_name], capture_output=True,
                              text=True).stdout.strip()

    result = {"stty": {}, "cmdline": {}, "screen": "", "mark": {}, "count": {}}
    marks = {}
    ended = [None]
    result["stty"]["start"] = stty()
    proc = subprocess.Popen(argv, stdin=slave, stdout=slave, stderr=slave, env=env,
                            preexec_fn=child_setup, close_fds=True)
    deadline = time.time() + script.get("timeout", 20)
    screen = bytearray()

    def pump(wait):
        end = time.time() + wait
        while True:
            left = end - time.time()
            r, _, _ = select.select([master], [], [], max(0, min(left, 0.05)))
            if r:
                try:
                    data = os.read(master, 65536)
                except OSError:
                    data = b""
                if data:
                    screen.extend(data)
            if time.time() >= end:
                return

    ok = True
    for step in script.get("steps", []):
        kind = step[0]
        if kind == "send":
            os.write(master, step[1].encode("latin-1"))
            pump(0.05)
        elif kind == "sleep":
            pump(step[1])
        elif kind == "expect":
            want = step[1].encode("latin-1")
            times = step[2] if len(step) > 2 else 1
            while screen.count(want) < times and time.time() < deadline and proc.poll() is None:
                pump(0.05)
            if screen.count(want) < times:
                ok = False
                result["missing"] = step[1]
                break
        elif kind == "sendmatch":
            pattern = re.compile(step[1].encode("latin-1"))
            while not pattern.search(screen) and time.time() < deadline and proc.poll() is None:
                pump(0.05)
            found = pattern.search(screen)
            if not found:
                ok = False
                result["missing"] = step[1]
                break
            os.write(master, found.group(1) + step[2].encode("latin-1"))
            pump(0.05)
        elif kind == "stty":
            result["stty"][step[1]] = stty()
        elif kind == "cmdline":
            try:
                result["cmdline"][step[1]] = open("/proc/%d/cmdline" % proc.pid, "rb").read().decode("latin-1")
            except OSError:
                result["cmdline"][step[1]] = None
        elif kind == "signal":
            proc.send_signal(getattr(signal, "SIG" + step[1]))
            pump(0.05)
        elif kind == "mark":
            marks[step[1]] = time.time()
        elif kind == "count":
            try:
                text = open(step[2], "rb").read()
            except OSError:
                text = b""
            result["count"][step[1]] = str(text.count(step[3].encode("latin-1")))
        elif kind == "close":
            os.close(master)
            master = -1
            break
    while proc.poll() is None and time.time() < deadline:
        if master >= 0:
            pump(0.01)
        else:
            time.sleep(0.01)
    ended[0] = time.time()
    if proc.poll() is None:
        # The whole process group: what a shell script started goes too.
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except OSError:
            proc.kill()
        result["killed"] = True
    proc.wait()
    if master >= 0:
        pump(0.1)
    result["stty"]["end"] = stty()
    result["status"] = proc.returncode
    result["ok"] = ok
    result["screen"] = screen.decode("latin-1")
    # One "key hex-of-value" line per entry: easy to read back in any language.
    out = []
    for k in ("screen", "status", "ok", "killed", "missing"):
        if k in result:
            out.append("%s %s" % (k, str(result[k]).encode("latin-1").hex()))
    for k, t in marks.items():
        result["mark"][k] = "%.3f" % (ended[0] - t)
    for group in ("stty", "cmdline", "mark", "count"):
        for k, v in result[group].items():
            out.append("%s.%s %s" % (group, k, ("" if v is None else v).encode("latin-1").hex()))
    sys.stdout.write("\n".join(out) + "\n")

main()
