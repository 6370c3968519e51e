# Shared by the benchmark scripts: the tree of containers, timing, medians.

# Makes (once) a tree of N containers below build/bench and prints its path.
bench_corpus() {
    local files=$1 corpus=build/bench/corpus-$1
    if [ ! -d "$corpus" ]; then
        mkdir -p build/bench
        python3 ../shared/bench/make-corpus "$corpus.tmp" --files "$files" >&2
        mv "$corpus.tmp" "$corpus"
    fi
    echo "$corpus"
}

# Wall seconds (to the microsecond: time's own figure has only centiseconds)
# and peak resident KiB of one command, after removing its output folder.
measure() {
    local out=$1; shift
    rm -rf "$out"
    sync
    local start=$EPOCHREALTIME
    /usr/bin/time -f "%M" -o build/bench/time "$@" >/dev/null 2>&1 || true
    local end=$EPOCHREALTIME
    echo "$(awk -v s="$start" -v e="$end" 'BEGIN {printf "%.4f", e - s}') $(tail -1 build/bench/time)"
}

median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
