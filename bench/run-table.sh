#!/usr/bin/env bash
# Times whole commands on generated workloads and prints one table:
#   bench/run-table.sh BUILD_DIR [LINES...]
# For each cell the preview is set against reading the cookie files (cat) and the clean of a
# fresh copy against making that copy (cp -r); ratios are to those floors; MB is the peak
# resident memory of the command (/usr/bin/time). Workloads are made
# once into BUILD_DIR/workloads. PATTERN_COUNTS overrides the Marketing blacklist sizes.
set -euo pipefail

build=$(cd "$1" && pwd)
shift
lines=("${@:-10000 100000 1000000}")
read -r -a lines <<<"${lines[*]}"
read -r -a counts <<<"${PATTERN_COUNTS:-25 740 5000 39600}"
here=$(cd "$(dirname "$0")" && pwd)
script="${WORKLOAD_SCRIPT:-$here/../../shared/bench/make-workload.py}"
cli="$build/cli/tarvik-cli"
cache="$build/workloads"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

now() { date +%s.%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", (b > 0 ? a / b : 0) }'; }

workload() {
    local dir="$cache/lines$1-patterns$2"
    if [[ ! -e "$dir/.complete" ]]; then
        rm -rf "$dir"
        python3 "$script" "$dir" --lines "$1" --patterns "$2" >/dev/null
        touch "$dir/.complete"
    fi
    echo "$dir"
}

run_cli() {  # home, command; leaves the peak memory in KB in $scratch/peak
    HOME="$1" XDG_DATA_HOME="$1/.local/share" /usr/bin/time -f %M -o "$scratch/peak" \
        "$cli" "$2" --lists --marketing --registry >/dev/null
}
peak_mb() { awk '{ printf "%.0f", $1 / 1024 }' "$scratch/peak"; }

printf '%9s %9s | %9s %8s %7s %5s | %9s %8s %7s %5s\n' lines patterns preview_s cat_s ratio MB \
    clean_s cp_s ratio MB
for n in "${lines[@]}"; do
    for k in "${counts[@]}"; do
        home=$(workload "$n" "$k")
        patterns=$(cat "$home/.local/share/TheTarvikProject/"*.txt | wc -l)
        files=("$home"/.mozilla/firefox/*/cookies.txt)
        cat "${files[@]}" >/dev/null  # warm the page cache

        t0=$(now); cat "${files[@]}" >/dev/null; t1=$(now)
        run_cli "$home" preview; t2=$(now)
        preview_mb=$(peak_mb)

        rm -rf "$scratch/copy"
        t3=$(now); cp -r "$home" "$scratch/copy"; t4=$(now)
        run_cli "$scratch/copy" clean; t5=$(now)
        clean_mb=$(peak_mb)

        cat_s=$(seconds "$t0" "$t1"); preview_s=$(seconds "$t1" "$t2")
        cp_s=$(seconds "$t3" "$t4"); clean_s=$(seconds "$t4" "$t5")
        printf '%9s %9s | %9s %8s %7s %5s | %9s %8s %7s %5s\n' "$n" "$patterns" "$preview_s" \
            "$cat_s" "$(ratio "$preview_s" "$cat_s")" "$preview_mb" "$clean_s" "$cp_s" \
            "$(ratio "$clean_s" "$cp_s")" "$clean_mb"
    done
done
