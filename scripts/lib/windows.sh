# The Windows build: cross-compiled with MinGW-w64, run under wine in a
# private prefix below the build folder, with no dialogs and no debug noise.
# dpkg-dev and make fetch and build the libraries made from Debian's sources (windows_libraries.sh).
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64 libz-mingw-w64-dev wine64 xvfb xauth dpkg-dev make)
WINE=/usr/lib/wine/wine64
WINE_PREFIX_DIR="$PWD/build/windows/wineprefix"  # sourced from the checkout's top

wine_env() {
    export WINEPREFIX="$WINE_PREFIX_DIR" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
}

# Makes the prefix once and waits until wine has finished setting it up:
# programs started while that still runs may find no desktop to open windows on.
init_wine() {
    wine_env
    [ -d "$WINEPREFIX" ] && return 0
    "$WINE" wineboot --init >/dev/null 2>&1 || true
    /usr/lib/wine/wineserver -w
}

# Sets the prefix up in the background (a new prefix takes wine a minute),
# so that it is ready when the Windows tests start; wait_for_wine waits for it.
WINE_BOOT_PID=""
start_wine_early() {
    mkdir -p "$(dirname "$WINE_PREFIX_DIR")"
    (init_wine) >/dev/null 2>&1 &
    WINE_BOOT_PID=$!
}

wait_for_wine() {
    if [ -n "$WINE_BOOT_PID" ]; then
        wait "$WINE_BOOT_PID" || true
        WINE_BOOT_PID=""
    fi
    init_wine
}

# Runs a Windows program without a display.
run_windows() {
    init_wine
    "$WINE" "$@"
}

# Runs a Windows program that opens windows, on a virtual X server of its own.
# Wine is stopped first, so that its desktop starts on that display.
run_windows_on_display() {
    init_wine
    /usr/lib/wine/wineserver -w
    xvfb-run -a -n $((200 + RANDOM % 500)) "$WINE" "$@"
}

stop_wine() {
    wine_env
    /usr/lib/wine/wineserver -k 2>/dev/null || true
}

# tamblet-cli.exe packs two sounds and extracts them again; the sounds must come back unchanged.
# Fails unless the output in LOG shows a whole test run that passed and no
# crash: wine reports a program's crash in a thread at exit, yet may exit 0.
require_clean_run() {
    local log=$1
    if grep -q "Unhandled page fault\|Unhandled exception" "$log"; then
        echo "a Windows program crashed (see $log)" >&2
        return 1
    fi
    if grep -q "Running main()" "$log" && ! grep -q "^\[  PASSED  \]" "$log"; then
        echo "a Windows test run ended without its summary (see $log)" >&2
        return 1
    fi
}

# MP3 files and libmpg123's decode of each (through mpg123 -w), made on Linux
# for the Windows build's decoder test to compare with; prints the folder.
mp3_references() {
    local dir=build/windows/mp3-reference
    rm -rf "$dir" && mkdir -p "$dir"
    (
        cd "$dir"
        sox -n -r 44100 -c 2 s.wav synth 1.2345 sine 300 && lame --quiet -b 128 s.wav cbr.mp3
        sox -n -r 22050 -c 1 w.wav synth 0.777 whitenoise && lame --quiet -V 4 w.wav vbr.mp3
        sox -n -r 32000 -c 2 t.wav synth 0.5 sine 440 && lame --quiet --id3v2-only --tt Rifle t.wav tagged.mp3
        rm -f s.wav w.wav t.wav
        for mp3 in *.mp3; do mpg123 -q -w "${mp3%.mp3}-reference.wav" "$mp3"; done
    ) >&2
    echo "$dir"
}

windows_smoke_test() {
    local dir=build/windows/smoke
    rm -rf "$dir" && mkdir -p "$dir/src/speech" "$dir/src/Gr""$(printf '\xc3\xb6')""ße"
    printf 'RIFF\x24\x00\x00\x00WAVEsmoke test' >"$dir/door.wav"
    printf 'ID3\x03\x00smoke mp3' >"$dir/theme.mp3"
    local cli=$PWD/build/windows/tamblet-cli.exe
    (
        cd "$dir"
        run_windows "$cli" pack 'door.wav' 'src\speech\door.bsc' >/dev/null
        run_windows "$cli" pack 'theme.mp3' 'src\Größe\theme.bsc' >/dev/null
        run_windows "$cli" extract 'src' 'out'
    )
    cmp "$dir/door.wav" "$dir/out/speech/door.wav"
    cmp "$dir/theme.mp3" "$dir/out/Größe/theme.mp3"
    # The same containers from archives: stored, compressed, both as one tree, and every member raw.
    cmake --build --preset default --target tamblet-make-archive >/dev/null
    build/default/tamblet-make-archive "$dir/src/speech" "$dir/Stored.sga" 2>/dev/null
    build/default/tamblet-make-archive "$dir/src/Größe" "$dir/Packed.sga" --compressed 2>/dev/null
    (
        cd "$dir"
        run_windows "$cli" extract 'Stored.sga' 'Packed.sga' 'from-archives'
        run_windows "$cli" extract --raw 'Packed.sga' 'raw'
        run_windows "$cli" list 'Packed.sga' >/dev/null
    )
    cmp "$dir/door.wav" "$dir/from-archives/door.wav"
    cmp "$dir/theme.mp3" "$dir/from-archives/theme.mp3"
    cmp "$dir/src/Größe/theme.bsc" "$dir/raw/theme.bsc"
    echo "windows smoke test: tamblet-cli.exe packed and extracted both sounds unchanged, also from archives"
}

# The same conversions through the Windows program (libsoxr.dll built for
# MinGW) and the Linux one (Debian's libsoxr): the samples must agree within
# one step of the output's width (the library's 20-bit resampling works in
# single precision, and the two builds order its sums differently, so a sample
# may round the other way); prints how far they differ at most.
windows_conversion_check() {
    local dir=build/windows/conversions linux=$PWD/build/default/tamblet-cli windows=$PWD/build/windows/tamblet-cli.exe
    rm -rf "$dir" && mkdir -p "$dir"
    sox -R -n -r 48000 -c 2 -e floating-point -b 32 "$dir/edit.wav" synth 1.3 sine 1000 pinknoise vol 0.4 2>/dev/null
    sox -R -n -r 22050 -c 1 -b 16 "$dir/original.wav" synth 1 sine 500 gain -20 2>/dev/null
    sox -R -n -r 22050 -c 1 -e ima-adpcm "$dir/original-ima.wav" synth 1 sine 500 gain -20 2>/dev/null
    lame --quiet -b 64 "$dir/original.wav" "$dir/original.mp3"
    # MP3s of both MPEG versions and channel counts, at a high and a low bit rate.
    sox -R -n -r 44100 -c 2 -b 16 "$dir/original44.wav" synth 1 sine 500 gain -20 2>/dev/null
    lame --quiet -b 128 "$dir/original44.wav" "$dir/original44.mp3"
    lame --quiet -b 32 "$dir/original.wav" "$dir/original32.mp3"
    local worst=0 name
    for name in like:original.wav like:original-ima.wav rate:11025 loud:original.wav like:original.mp3 loud:original.mp3 \
        like:original44.mp3 like:original32.mp3; do
        local how=${name%%:*} what=${name#*:} tag=${name//[:.]/-} args=() ext=wav
        [[ $what != *.mp3 ]] || ext=mp3
        case "$how" in
            like) args=(--like "$what") ;;
            rate) args=(--rate "$what" --channels 1 --bits 16) ;;
            loud) args=(--like "$what" --match-loudness "$what") ;;
        esac
        (cd "$dir" && "$linux" convert edit.wav -o "linux-$tag.$ext" "${args[@]}" >/dev/null &&
            run_windows "$windows" convert edit.wav -o "windows-$tag.$ext" "${args[@]}" >/dev/null)
        # Both decoded to 16-bit samples, one per line, and compared side by side.
        local difference
        difference=$(paste <("$linux" decode "$dir/linux-$tag.$ext" | tail -c +45 | od -An -v -td2 -w2) \
                           <("$linux" decode "$dir/windows-$tag.$ext" | tail -c +45 | od -An -v -td2 -w2) |
            awk 'NF != 2 { print "lengths differ"; exit } { d = $1 - $2; if (d < 0) d = -d; if (d > m) m = d } END { if (NF == 2 || NR == 0) print m + 0 }')
        echo "convert ${args[*]}: Linux and Windows samples differ by at most $difference"
        [ "$difference" != "lengths differ" ] || return 1
        [ "$difference" -le 1 ] || return 1
        [ "$difference" -le "$worst" ] || worst=$difference
    done
    echo "windows conversions: the same samples as on Linux, within $worst step"
}
