#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The shared library exports its public API and, of its inside, only what our own programs reach.

Usage: check_exports.py LIBRARY. Reads the dynamic symbol table with nm and fails on any
symbol of ours outside the public classes and functions and the internals marked
QUORVEL_POPUP_INTERNAL (the dispatch layer above all), and on a public entry point that is
missing.
"""
import re
import subprocess
import sys

PUBLIC = ("PopupControl", "Picture", "PopupTheme")
# Free functions of namespace popup, by their whole signature.
PUBLIC_FUNCTIONS = (
    "popup::plainTextOf(QString const&)",
    "popup::applicationTheme(QPalette const&, QFont const&, popup::Urgency)",
    "popup::themeInForce(popup::PopupTheme const&, popup::PopupTheme const&, popup::PopupTheme const&, popup::Urgency, QPalette const&, QFont const&)",
)
REQUIRED = PUBLIC_FUNCTIONS + (
    "popup::PopupControl::show(int, QString const&, QString const&)",
    "popup::PopupControl::setOptions(popup::PopupOptions const&)",
    "popup::PopupControl::options() const",
    "popup::PopupControl::popupClosed(int)",
    "popup::Picture::fromFile(QString const&, QString*)",
    "popup::PopupTheme::over(popup::PopupTheme const&) const",
)
# Internals the demo and the notification server use, which link the shared library
# (popup_internal.h); the X11 ones exist in a build with X11 support only.
INTERNAL = (
    "popup::PopupControlPrivate::buildDue()",
    "popup::PopupControlPrivate::popups() const",
    "popup::PopupControlPrivate::workArea() const",
    "popup::signalFor(popup::ControlEvent)",
    "popup::probeLayerShell()",
    "popup::startOnPopupOnlyPlatform()",
    "popup::x11::connection()",
    "popup::x11::atom(char const*)",
    "popup::x11::prefetchAtoms(std::initializer_list<char const*>)",
    "popup::x11::setAtoms(unsigned long long, char const*, std::initializer_list<char const*>, bool)",
    # The server's notification centre: its panel's surface, screen and rich text.
    "popup::chooseScreen(popup::ScreenChoice, QString const&, QScreen*)",
    "popup::compositorChoosesScreen()",
    "popup::markup::openableLink(QUrl const&)",
    "popup::markup::richTextOf(QString const&, QColor)",
    "popup::panelSurfaceFor(QWidget*, Qt::Edge, int)",
    "popup::panelWindowFlags()",
)
# Internal classes the server's panel uses whole.
INTERNAL_CLASSES = ("PopupSurface",)
# Kept out: the demo's dispatch layer lives in a library of its own over this one.
HIDDEN = ("Quorvel_Message", "Dispatch", "DispatchError", "Variant", "PropertyInfo")


def members_of(classes):
    return re.compile(r"^(?:(?:typeinfo(?: name)?|vtable|non-virtual thunk to) for |non-virtual thunk to )?"
                      r"popup::(%s)(?:::|$)" % "|".join(classes))


member = members_of(PUBLIC + INTERNAL_CLASSES)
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
    leaks = sorted(n for n in ours if not member.match(n) and n not in PUBLIC_FUNCTIONS + INTERNAL)
    missing = [n for n in REQUIRED if n not in names]
    exposed = sorted(n for n in ours if hidden.match(n))
    for title, items in (("exported but not public", leaks), ("public but not exported", missing),
                         ("dispatch layer exported", exposed)):
        for n in items:
            print("%s: %s" % (title, n))
    return 1 if leaks or missing or exposed else 0


if __name__ == "__main__":
    sys.exit(main())
