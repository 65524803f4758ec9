#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The shared library exports its public API and nothing of its inside.

Usage: check_exports.py LIBRARY. Reads the dynamic symbol table with nm and fails on any
symbol of ours outside the public classes and functions (the dispatch layer above all), and on
a public entry point that is missing.
"""
import re
import subprocess
import sys

PUBLIC = ("PopupControl", "Picture")
# Free functions of namespace popup, by their whole signature.
PUBLIC_FUNCTIONS = (
    "popup::plainTextOf(QString const&)",
)
REQUIRED = PUBLIC_FUNCTIONS + (
    "popup::PopupControl::show(int, QString const&, QString const&)",
    "popup::PopupControl::setOptions(popup::PopupOptions const&)",
    "popup::PopupControl::options() const",
    "popup::PopupControl::popupClosed(int)",
    "popup::Picture::fromFile(QString const&, QString*)",
)
# Kept out: the demo's dispatch layer lives in a library of its own over this one.
HIDDEN = ("Quorvel_Message", "Dispatch", "DispatchError", "Variant", "PropertyInfo")


def members_of(classes):
    return re.compile(r"^(?:(?:typeinfo(?: name)?|vtable|non-virtual thunk to) for |non-virtual thunk to )?"
                      r"popup::(%s)(?:::|$)" % "|".join(classes))


member = members_of(PUBLIC)
hidden = members_of(HIDDEN)


def outside_templates(name):
    """The name without template arguments: std::shared_ptr<popup::Picture> is not ours."""
    while True:
        shorter = re.sub(r"<[^<>]*>", "", name)
        if shorter == name:
            return name
        name = shorter


def main():
    out = subprocess.run(["nm", "-D", "--defined-only", "-C", sys.argv[1]], check=True,
                         capture_output=True, text=True).stdout
    names = {line.split(" ", 2)[2] for line in out.splitlines() if line.count(" ") >= 2}
    ours = {n for n in names if "popup::" in outside_templates(n)}
    leaks = sorted(n for n in ours if not member.match(n) and n not in PUBLIC_FUNCTIONS)
    missing = [n for n in REQUIRED if n not in names]
    exposed = sorted(n for n in ours if hidden.match(n))
    for title, items in (("exported but not public", leaks), ("public but not exported", missing),
                         ("dispatch layer exported", exposed)):
        for n in items:
            print("%s: %s" % (title, n))
    return 1 if leaks or missing or exposed else 0


if __name__ == "__main__":
    sys.exit(main())
