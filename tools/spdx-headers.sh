#!/usr/bin/env bash
# Puts "SPDX-License-Identifier: MIT" at the top of every source file git knows (C++, CMake,
# shell, Python) that does not carry it yet: after a #! line (and a Python coding line), in
# the file's own comment style. Running it again changes nothing.
# Usage: tools/spdx-headers.sh          add the line where it is missing
#        tools/spdx-headers.sh --check  only list the files without it; fails if any
set -euo pipefail
cd "$(dirname "$0")/.."
check=false
[ "${1:-}" = "--check" ] && check=true
tag="SPDX-License-Identifier: MIT"
missing=0

style() { # the comment leader for a file, or nothing when it is not a source file
    case "$1" in
    *.h | *.cpp | *.hpp | *.cc | *.c) echo "//" ;;
    CMakeLists.txt | */CMakeLists.txt | *.cmake | *.cmake.in | *.sh | *.py) echo "#" ;;
    *)
        if head -n1 "$1" | grep -qE '^#!.*\b(ba)?sh\b|^#!.*python'; then echo "#"; fi
        ;;
    esac
}

while IFS= read -r file; do
    [ -f "$file" ] || continue
    leader=$(style "$file")
    [ -n "$leader" ] || continue
    head -n 5 "$file" | grep -q "$tag" && continue
    missing=$((missing + 1))
    if $check; then
        echo "$file"
        continue
    fi
    keep=0 # lines that must stay first
    head -n1 "$file" | grep -q '^#!' && keep=1
    if [ $keep -eq 1 ] && sed -n 2p "$file" | grep -qE '^#.*coding[:=]'; then keep=2; fi
    {
        head -n "$keep" "$file"
        echo "$leader $tag"
        tail -n +"$((keep + 1))" "$file"
    } >"$file.spdx" && cat "$file.spdx" >"$file" && rm "$file.spdx" # keeps the file's mode
done < <(git ls-files)

if $check; then
    [ $missing -eq 0 ] || { echo "$missing files without \"$tag\"" >&2; exit 1; }
else
    echo "added \"$tag\" to $missing files"
fi
