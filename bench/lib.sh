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

# Makes (once) a tree of N containers of sound-like payloads (sox-made shots,
# tones and noise bursts at the game's rates) below build/bench; prints its path.
bench_sound_corpus() {
    local files=$1 corpus=build/bench/sounds-$1
    if [ ! -d "$corpus" ]; then
        mkdir -p "$corpus.tmp"
        local i folder
        for ((i = 0; i < files; i++)); do
            folder=$corpus.tmp/sound/wav/group$((i % 30))
            mkdir -p "$folder"
            case $((i % 3)) in
                0) sox -n -r 22050 -c 1 -b 16 "$folder/s$i.wav" synth 0.$((3 + i % 6)) pluck $((200 + i % 400)) fade 0 0 0.2 2>/dev/null ;;
                1) sox -n -r 44100 -c 2 -b 16 "$folder/s$i.wav" synth 0.$((2 + i % 5)) sine $((300 + i % 500)) brownnoise vol 0.5 2>/dev/null ;;
                2) sox -n -r 22050 -c 1 -b 16 "$folder/s$i.wav" synth 0.$((4 + i % 5)) pinknoise fade 0 0 0.3 vol 0.3 2>/dev/null ;;
            esac
            # The game's container: "fssm", two little-endian ones, then the sound.
            { printf 'fssm\001\000\000\000\001\000\000\000'; cat "$folder/s$i.wav"; } >"$folder/s$i.smf"
            rm "$folder/s$i.wav"
        done
        mv "$corpus.tmp" "$corpus"
    fi
    echo "$corpus"
}
