# Sourced by the checks that keep GL calls inside their layer; run from the source tree.
# flag_matches PATTERN MESSAGE [EXCEPT] prints "src/FILE:LINE: MESSAGE" for every line of a
# .cpp or .h file that matches the extended regular expression PATTERN, leaving out the lines
# whose "FILE:" starts with EXCEPT, and sets broken=1 when there is one.
flag_matches() {
    local pattern=$1 message=$2 except=${3:-} hit
    while IFS= read -r hit; do
        [[ -n "$except" && "$hit" == "$except"* ]] && continue
        echo "src/${hit%%:*}:$(cut -d: -f2 <<<"$hit"): $message"
        broken=1
    done < <(grep -rnE "$pattern" --include='*.cpp' --include='*.h' . | sed 's|^\./||' || true)
}
