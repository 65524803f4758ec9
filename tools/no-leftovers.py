#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs a command (a test run) and fails when anything it started is still running after it.

It becomes the child subreaper of the command, so a process a test left behind (an X server,
a compositor, a bus, a program under test) is handed to it rather than to init when its
parent ends. Once the command has ended, each such process is named, ended (SIGTERM, then
SIGKILL) and reaped, and the exit status is 1 even if the command passed.

Usage: no-leftovers.py COMMAND [ARG...]
"""
import ctypes
import os
import signal
import subprocess
import sys
import time

PR_SET_CHILD_SUBREAPER = 36


def children():
    me = os.getpid()
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/stat") as f:
                stat = f.read()
            # The name may hold spaces and brackets: the fields after its last ')' are plain.
            ppid = int(stat[stat.rindex(")") + 2:].split()[1])
            if ppid == me:
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    cmd = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
                found.append((int(pid), cmd or stat[stat.index("(") + 1:stat.rindex(")")]))
        except (OSError, ValueError):
            pass
    return found


def reap():
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        print("no-leftovers: cannot become a subreaper; running without the check", file=sys.stderr)
        return subprocess.call(sys.argv[1:])
    command = subprocess.Popen(sys.argv[1:])
    # Orphans that end while the command runs are reaped at once: a zombie would still look
    # alive to a test that waits for a process to go.
    while True:
        pid, wait_status = os.wait()
        if pid == command.pid:
            status = os.waitstatus_to_exitcode(wait_status)
            status = status if status >= 0 else 128 - status
            break
    time.sleep(0.5)  # let what is already ending end
    reap()
    left = children()
    if not left:
        return status
    print(f"no-leftovers: {len(left)} process(es) still running after `{' '.join(sys.argv[1:])}`:",
          file=sys.stderr)
    for pid, cmd in left:
        print(f"  {pid} {cmd}", file=sys.stderr)
    # Ending one may hand its own children to us: go on until none is left.
    for sig in (signal.SIGTERM, signal.SIGTERM, signal.SIGKILL, signal.SIGKILL):
        for pid, _ in children():
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                pass
        deadline = time.monotonic() + 2
        while children() and time.monotonic() < deadline:
            reap()
            time.sleep(0.05)
        reap()
        if not children():
            break
    reap()
    return 1


if __name__ == "__main__":
    sys.exit(main())
