# Building and checking the installable packages. Sourced from the checkout's top.
source scripts/lib/windows_libraries.sh  # build_windows_zip makes the Windows libraries first

# What building and checking the packages needs beyond the build itself.
PACKAGE_PACKAGES=(dpkg-dev file lintian appstream desktop-file-utils unzip)

# Runs a command and shows what it printed only when it fails.
quietly() {
    local log
    log=$(mktemp)
    if ! "$@" >"$log" 2>&1; then
        cat "$log" >&2
        rm -f "$log"
        return 1
    fi
    rm -f "$log"
}

# Builds the Debian package of the default preset; prints its path.
build_debian_package() {
    quietly cmake --preset default
    quietly cmake --build --preset default --target package
    ls build/default/packages/tamblet_*_amd64.deb
}

# The quality gates of a Debian package: its desktop entry and metadata
# validate, lintian finds no error, and it holds the expected files.
check_debian_package() {
    local deb=$1
    echo "--- desktop-file-validate, appstreamcli"
    desktop-file-validate data/tamblet.desktop
    appstreamcli validate --no-net --pedantic data/org.tamblet.Tamblet.metainfo.xml
    echo "--- lintian $deb"
    lintian --fail-on error --display-info "$deb"
    echo "--- dpkg-deb -c"
    local listing
    listing=$(dpkg-deb -c "$deb" | awk '{print $6}')
    echo "$listing"
    local missing=0
    for expected in ./usr/bin/Tamblet ./usr/bin/tamblet-cli ./usr/share/applications/tamblet.desktop \
        ./usr/share/icons/hicolor/scalable/apps/tamblet.svg ./usr/share/metainfo/org.tamblet.Tamblet.metainfo.xml \
        ./usr/share/man/man1/tamblet-cli.1.gz ./usr/share/doc/tamblet/README.md ./usr/share/doc/tamblet/copyright \
        ./usr/share/doc/tamblet/changelog.gz; do
        grep -qxF "$expected" <<<"$listing" || { echo "missing from the package: $expected" >&2; missing=1; }
    done
    dpkg-deb -f "$deb" Depends | grep -q libqt6widgets6 || { echo "the run-time dependencies were not computed" >&2; missing=1; }
    return $missing
}

# Builds the Windows zip of the windows preset; prints its path.
build_windows_zip() {
    windows_libraries
    quietly cmake --preset windows
    quietly cmake --build --preset windows --target package
    ls build/windows/packages/Tamblet-*-win64.zip
}

# The zip, unpacked into a fresh folder, holds the programs, README.txt and
# the licence, each library's licence, every text with CRLF line ends; the programs need no
# DLL beyond Windows' own and the libraries shipped beside them (which need
# only Windows' own), and run from there under wine.
check_windows_zip() {
    local zip=$1 dir=build/windows/zip-check
    rm -rf "$dir" && mkdir -p "$dir"
    unzip -q "$zip" -d "$dir"
    unzip -l "$zip"
    local top
    top=$(echo "$dir"/Tamblet-*-win64)
    for name in Tamblet.exe tamblet-cli.exe README.txt LICENSE.txt licenses/libdeflate/COPYING licenses/libdeflate/SOURCE \
        libsoxr.dll licenses/libsoxr/COPYING.LGPL licenses/libsoxr/SOURCE libmp3lame-0.dll licenses/lame/COPYING \
        licenses/lame/SOURCE; do
        [ -f "$top/$name" ] || { echo "missing from the zip: $name" >&2; return 1; }
    done
    # Every text file with Windows' line ends.
    local text
    while IFS= read -r -d '' text; do
        if file "$text" | grep -q text && ! file "$text" | grep -q CRLF; then
            echo "${text#"$top"/} has no CRLF line ends" >&2
            return 1
        fi
    done < <(find "$top" -type f ! -name '*.exe' ! -name '*.dll' -print0)
    local dll
    for dll in "$top"/*.dll; do
        case "$(basename "$dll")" in
            libsoxr.dll | libmp3lame-0.dll) ;;
            *) echo "the zip holds $(basename "$dll"), which no program needs" >&2; return 1 ;;
        esac
    done
    for exe in "$top/Tamblet.exe" "$top/tamblet-cli.exe" "$top"/*.dll; do
        for dll in $(x86_64-w64-mingw32-objdump -p "$exe" | awk '/DLL Name:/ {print tolower($3)}'); do
            case "$dll" in
                kernel32.dll | user32.dll | gdi32.dll | shell32.dll | ole32.dll | comctl32.dll | comdlg32.dll | \
                    advapi32.dll | msvcrt.dll | shlwapi.dll | winmm.dll | msacm32.dll | bcrypt.dll | api-ms-win-*) ;;
                libsoxr.dll | libmp3lame-0.dll) [[ $exe != *.dll ]] || { echo "$(basename "$exe") needs $dll" >&2; return 1; } ;;
                *) echo "$(basename "$exe") needs $dll, which Windows does not bring" >&2; return 1 ;;
            esac
        done
    done
    mkdir -p "$dir/sounds/speech"
    printf 'fssm\x01\x00\x00\x00\x01\x00\x00\x00RIFF\x04\x00\x00\x00WAVE' >"$dir/sounds/speech/door.smf"
    (cd "$top" && run_windows ./tamblet-cli.exe --version && run_windows ./tamblet-cli.exe extract -q ../sounds ../out >/dev/null)
    cmp <(printf 'RIFF\x04\x00\x00\x00WAVE') "$dir/out/speech/door.wav"
    # Resampling loads libsoxr.dll from beside the program.
    sox -n -r 22050 -c 1 -b 16 "$dir/tone.wav" synth 0.2 sine 440
    (cd "$top" && run_windows ./tamblet-cli.exe convert ../tone.wav -o ../tone-11025.wav --rate 11025 >/dev/null)
    [ "$(soxi -r "$dir/tone-11025.wav")" = 11025 ] || { echo "convert from the zip did not resample" >&2; return 1; }
    # MP3 encoding loads libmp3lame-0.dll; the header frame makes the length exact.
    (cd "$top" && run_windows ./tamblet-cli.exe convert ../tone.wav -o ../tone.mp3 --mp3 32 >/dev/null)
    mpg123 -q -w "$dir/tone-mp3.wav" "$dir/tone.mp3"
    [ "$(soxi -s "$dir/tone-mp3.wav")" = 4410 ] || { echo "convert from the zip made no MP3 of the exact length" >&2; return 1; }
    echo "windows zip: the programs run from the unpacked folder"
}
