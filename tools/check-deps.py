#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Fails when the build or the tests use a Debian package that tools/setup-deps.sh does not
install. What is used: every pkg_check_modules module, Qt 6 component and find_program name in
the CMake files, and every program the tests and scripts run (a word that names a program on
this machine). Each is traced to its package with dpkg -S; the package must be listed, be
pulled in by a listed one (apt-cache depends), or be part of every Debian system (Priority
required, or Essential). A fresh machine, as the README says, has apt, git,
ca-certificates, sudo and procps besides.

Usage: check-deps.py [-v] [--drop PKG]...
  -v          print each use and its package
  --drop PKG  leave PKG out of the list (to see the check fail)
"""
import argparse
import os
import re
import shlex
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# Debian's own programs only: a pyenv or /usr/local copy is not what a fresh machine has.
SYSTEM_PATH = "/usr/sbin:/usr/bin:/sbin:/bin"
ASSUMED = {"apt", "git", "ca-certificates", "sudo", "procps"}
PKG_KEYWORDS = {"REQUIRED", "QUIET", "NO_CMAKE_PATH", "NO_CMAKE_ENVIRONMENT_PATH",
                "IMPORTED_TARGET", "GLOBAL"}
PROGRAM_KEYWORDS = {"NAMES", "HINTS", "PATHS", "PATH_SUFFIXES", "DOC", "REQUIRED",
                    "NO_DEFAULT_PATH", "NAMES_PER_DIR", "NO_CACHE"}
# Benchmarks install their peers themselves; the examples are built against the install.
SKIP_DIRS = {"build", ".git", "bench"}


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, **kw)


def walk(exts, names=()):
    for top, dirs, files in os.walk(ROOT):
        dirs[:] = [d for d in dirs if d not in SKIP_DIRS and not d.startswith("build")]
        for f in files:
            if f.endswith(exts) or f in names:
                yield os.path.join(top, f)


def cmake_calls(name):
    pattern = re.compile(r"\b" + name + r"\s*\(([^)]*)\)", re.IGNORECASE)
    for path in walk((".cmake",), ("CMakeLists.txt",)):
        text = re.sub(r"#[^\n]*", "", open(path, encoding="utf-8").read())
        for m in pattern.finditer(text):
            yield os.path.relpath(path, ROOT), m.group(1).split()


def listed_packages(drop):
    out = run([os.path.join(ROOT, "tools/setup-deps.sh"), "--list"], check=True).stdout.split()
    return [p for p in out if p not in drop]


def closure(packages):
    """Every package the listed ones pull in, and what every Debian system has."""
    have = set(packages) | ASSUMED
    deps = run(["apt-cache", "depends", "--recurse", "--no-recommends", "--no-suggests",
                "--no-conflicts", "--no-breaks", "--no-replaces", "--no-enhances"] + packages)
    for line in deps.stdout.splitlines():
        if line and not line[0].isspace() and not line.startswith("<"):
            have.add(line.strip().split(":")[0])
    base = run(["dpkg-query", "-W", "-f", "${Package} ${Priority} ${Essential}\n"]).stdout
    for line in base.splitlines():
        name, *rest = line.split()
        if "required" in rest or "yes" in rest:
            have.add(name)
    return have


def required(package):
    """Priority required in the archive (an installed package's status may not say)."""
    show = run(["apt-cache", "show", "--no-all-versions", package]).stdout
    return re.search(r"^Priority: required$", show, re.MULTILINE) is not None


def path_forms(path):
    forms = [path, os.path.realpath(path)]
    for p in list(forms):
        forms.append(p[4:] if p.startswith("/usr/") else "/usr" + p)
    return forms


def owners(paths):
    """The package that installed each path, trying its /usr-merged and resolved forms."""
    forms = sorted({f for p in paths for f in path_forms(p)})
    found = {}
    for line in run(["dpkg", "-S", *forms]).stdout.splitlines():
        if not line.startswith("diversion by") and ": " in line:
            package, path = line.split(": ", 1)
            found.setdefault(path, package.split(":")[0].split(",")[0].strip())
    return {p: next((found[f] for f in path_forms(p) if f in found), None) for p in paths}


def which(program):
    for d in SYSTEM_PATH.split(":"):
        p = os.path.join(d, program)
        if os.path.isfile(p) and os.access(p, os.X_OK):
            return p
    return None


def pkgconfig_uses():
    for where, args in cmake_calls("pkg_check_modules"):
        for module in args[1:]:
            if module not in PKG_KEYWORDS:
                module = re.split(r"[<>=]", module)[0]
                pcdir = run(["pkg-config", "--variable=pcfiledir", module]).stdout.strip()
                yield where, f"pkg-config module {module}", \
                    os.path.join(pcdir, module + ".pc") if pcdir else None


def qt_uses():
    components = {}
    for where, args in cmake_calls("find_package"):
        if args and args[0] == "Qt6" and "COMPONENTS" in args:
            for c in args[args.index("COMPONENTS") + 1:]:
                if c not in ("REQUIRED", "OPTIONAL_COMPONENTS", "CONFIG"):
                    components.setdefault(c, where)
    for path in walk((".cmake",), ("CMakeLists.txt",)):
        for c in re.findall(r"\bQt6::(\w+)", open(path, encoding="utf-8").read()):
            components.setdefault(c, os.path.relpath(path, ROOT))
    qt = run(["qmake6", "-query", "QT_INSTALL_HEADERS"]).stdout.strip() \
        or "/usr/include/x86_64-linux-gnu/qt6"
    for c, where in sorted(components.items()):
        if c.endswith("Private"):
            module = c[: -len("Private")]
            version = run(["qmake6", "-query", "QT_VERSION"]).stdout.strip()
            path = os.path.join(qt, "Qt" + module, version, "Qt" + module, "private")
        else:
            path = f"/usr/lib/x86_64-linux-gnu/cmake/Qt6{c}/Qt6{c}Config.cmake"
        yield where, f"Qt 6 component {c}", path


def program_uses():
    for where, args in cmake_calls("find_program"):
        names = args[1:]
        if "NAMES" in names:
            names = names[names.index("NAMES") + 1:]
        for name in names:
            if name in PROGRAM_KEYWORDS:
                break
            yield where, f"program {name}", which(name) or f"(not found: {name})"
    seen = set()
    word = re.compile(r"^[A-Za-z][A-Za-z0-9+._-]*$")
    # Programs the tests start: a literal that is the first argument of a call that starts one.
    starts = re.compile(r'\b(?:run\w*|start\w*|setProgram|execute|findExecutable|x)\(\s*'
                        r'(?:QStringLiteral\(|QLatin1String\()?"([A-Za-z][A-Za-z0-9+._-]*)"')
    for path in walk((".cpp", ".h"), ()):
        rel = os.path.relpath(path, ROOT)
        if not rel.startswith("tests"):
            continue
        for lit in starts.findall(open(path, encoding="utf-8").read()):
            p = which(lit)
            if p and lit not in seen:
                seen.add(lit)
                yield rel, f"program {lit}", p
    # Programs the scripts run: every word outside comments that names one.
    scripts = [os.path.join(ROOT, s) for s in ("test.sh", "run.sh", "install.sh", ".ci/run")]
    scripts += [p for p in walk((".sh",), ()) if "/tools/" in p or "/tests/" in p]
    for path in scripts:
        rel = os.path.relpath(path, ROOT)
        for line in open(path, encoding="utf-8"):
            line = line.split(" #")[0] if not line.lstrip().startswith("#") else ""
            try:
                words = shlex.split(line, comments=True)
            except ValueError:
                words = line.split()
            for w in words:
                w = w.strip("();|&`$\"'")
                if word.match(w) and w not in seen:
                    p = which(w)
                    if p:
                        seen.add(w)
                        yield rel, f"program {w}", p


# Plugins Qt loads by name at run time, which no link line shows.
PLUGINS = [
    (r'"QSQLITE"', "sqldrivers/libqsqlite.so"),
    (r'QT_QPA_PLATFORM[^;\n]*"wayland"', "platforms/libqwayland-generic.so"),
    (r'QT_QPA_PLATFORM[^;\n]*"xcb"', "platforms/libqxcb.so"),
]


def plugin_uses():
    plugins = run(["qmake6", "-query", "QT_INSTALL_PLUGINS"]).stdout.strip() \
        or "/usr/lib/x86_64-linux-gnu/qt6/plugins"
    sources = [(os.path.relpath(p, ROOT), open(p, encoding="utf-8").read())
               for p in walk((".cpp", ".h"), ())]
    for pattern, plugin in PLUGINS:
        where = next((rel for rel, text in sources if re.search(pattern, text)), None)
        if where:
            yield where, f"Qt plugin {plugin}", os.path.join(plugins, plugin)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--drop", action="append", default=[])
    parser.add_argument("-v", "--verbose", action="store_true")
    args = parser.parse_args()
    packages = listed_packages(set(args.drop))
    have = closure(packages)
    faults = []
    checked = 0
    uses = [*pkgconfig_uses(), *qt_uses(), *plugin_uses(), *program_uses()]
    owner = owners([path for _, _, path in uses if path and os.path.exists(path)])
    for where, what, path in uses:
        checked += 1
        package = owner.get(path)
        if args.verbose:
            print(f"{where}: {what}: {package}")
        if package is None:
            faults.append(f"{where}: {what}: {path or 'not found'} belongs to no installed "
                          "Debian package")
        elif package not in have and not required(package):
            faults.append(f"{where}: {what} comes from {package}, which tools/setup-deps.sh "
                          "does not install (nor anything it installs)")
    if faults:
        print("dependency check failed:", *faults, sep="\n  ")
        return 1
    print(f"dependency check: {checked} uses, each from a package tools/setup-deps.sh installs")
    return 0


if __name__ == "__main__":
    sys.exit(main())
