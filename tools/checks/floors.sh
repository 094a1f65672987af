#!/usr/bin/env bash
# The source tree's floors, lowest first. A file may include its own folder and the folders
# below it, never one above; only src/platform talks to SDL and the operating system; only the entry point ends the
# process. Prints every line that breaks a rule and fails when there is one.
set -euo pipefail
src=${1:-"$(dirname "$0")/../../src"}
cd "$src"

floors=(platform assets toolkit effects show runtime capture shell)
declare -A floorOf
for i in "${!floors[@]}"; do floorOf[${floors[$i]}]=$i; done

broken=0
report() {
    echo "$1"
    broken=1
}

for folder in */; do
    folder=${folder%/}
    [[ -n "${floorOf[$folder]:-}" ]] || report "src/$folder: a folder that is not one of the floors (${floors[*]})"
done

while IFS= read -r file; do
    folder=${file%%/*}
    own=${floorOf[$folder]:-}
    [[ -n "$own" ]] || continue
    while IFS=: read -r line target; do
        target=${target%%/*}
        reached=${floorOf[$target]:-}
        if [[ -z "$reached" ]]; then
            report "src/$file:$line: includes \"$target/...\", which is no floor"
        elif ((reached > own)); then
            report "src/$file:$line: $folder includes $target, a floor above it"
        fi
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
             sed -E 's/^([0-9]+):[^"]*"([^"]*)".*/\1:\2/' | grep '/' || true)
    if [[ "$folder" != platform ]]; then
        while IFS= read -r hit; do
            report "src/$file:${hit%%:*}: SDL outside src/platform"
        done < <(grep -nE '#[[:space:]]*include[[:space:]]*<SDL' "$file" || true)
        while IFS= read -r hit; do
            report "src/$file:${hit%%:*}: an operating-system header outside src/platform"
        done < <(grep -nE '#[[:space:]]*include[[:space:]]*<(windows\.h|io\.h|unistd\.h|sys/|spawn\.h|c?signal(\.h)?>|fcntl\.h|poll\.h|pthread\.h|dlfcn\.h|termios\.h)' "$file" || true)
    fi
    if [[ "$file" != shell/main.cpp ]]; then
        while IFS= read -r hit; do
            report "src/$file:${hit%%:*}: ends the process; only the entry point may"
        done < <(sed -E 's/"([^"\\]|\\.)*"//g; s://.*$::' "$file" |
                 grep -nE '(^|[^[:alnum:]_.>])(std::)?(exit|_Exit|quick_exit)[[:space:]]*\(' || true)
    fi
done < <(find . -name '*.h' -o -name '*.cpp' | sed 's|^\./||' | sort)

if ((broken)); then
    echo "floors: the source tree breaks its rules (see above)"
    exit 1
fi
echo "floors: every include points down (${floors[*]})"
