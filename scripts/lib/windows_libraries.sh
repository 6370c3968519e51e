# Libraries the Windows build needs that Debian packages only for Linux, made
# for MinGW-w64 from Debian's own source packages and installed below
# build/windows-deps/prefix (include/, lib/, licenses/), once.
#
# The sources are fetched with an apt configuration of our own: the deb-src
# twin of every deb entry the machine has, its own lists and cache below
# build/windows-deps/apt. apt checks the signatures of the archive's index and
# the hashes of every file it fetches; the machine's apt set-up is left as it is.
WINDOWS_DEPS_DIR="$PWD/build/windows-deps"
WINDOWS_PREFIX="$WINDOWS_DEPS_DIR/prefix"

windows_source_apt_options() {
    local dir=$WINDOWS_DEPS_DIR/apt
    echo "-o Dir::Etc::SourceList=$dir/sources.list -o Dir::Etc::SourceParts=$dir/sources.list.d" \
         "-o Dir::State::Lists=$dir/lists -o Dir::Cache=$dir/cache -o Debug::NoLocking=1 -o APT::Sandbox::User=root"
}

# Writes the private source list (deb-src for each deb entry) and reads its index once.
windows_source_apt_update() {
    local dir=$WINDOWS_DEPS_DIR/apt
    [ -f "$dir/updated" ] && return 0
    rm -rf "$dir" && mkdir -p "$dir/sources.list.d" "$dir/lists/partial" "$dir/cache/archives/partial"
    : >"$dir/sources.list"
    if [ -f /etc/apt/sources.list ]; then
        sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list >>"$dir/sources.list"
    fi
    local file
    for file in /etc/apt/sources.list.d/*.list; do
        [ -f "$file" ] && sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$file" >>"$dir/sources.list"
    done
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] || continue
        # One stanza per entry; only those of Debian packages get a twin.
        sed -e 's/^Types:.*\bdeb\b.*$/Types: deb-src/' "$file" >"$dir/sources.list.d/$(basename "$file")"
    done
    # shellcheck disable=SC2046
    apt-get $(windows_source_apt_options) update -qq >&2
    touch "$dir/updated"
}

# Unpacks Debian's source package NAME below build/windows-deps/src and prints its folder.
windows_source_package() {
    local name=$1 src=$WINDOWS_DEPS_DIR/src
    windows_source_apt_update
    mkdir -p "$src"
    local found
    found=$(find "$src" -maxdepth 1 -type d -name "$name-[0-9]*" | head -1)
    if [ -z "$found" ]; then
        # shellcheck disable=SC2046
        (cd "$src" && apt-get $(windows_source_apt_options) source -qq "$name" >&2)
        found=$(find "$src" -maxdepth 1 -type d -name "$name-[0-9]*" | head -1)
    fi
    [ -n "$found" ] || { echo "could not fetch Debian's source package $name" >&2; return 1; }
    echo "$found"
}

# libdeflate (MIT): whole-buffer inflate and deflate of archive members, CRC-32. A static library.
windows_libdeflate() {
    [ -f "$WINDOWS_PREFIX/lib/libdeflate.a" ] && return 0
    local src
    src=$(windows_source_package libdeflate)
    make -C "$src" -s CC=x86_64-w64-mingw32-gcc AR=x86_64-w64-mingw32-ar libdeflatestatic.lib >&2
    mkdir -p "$WINDOWS_PREFIX/include" "$WINDOWS_PREFIX/lib" "$WINDOWS_PREFIX/licenses/libdeflate"
    cp "$src/libdeflate.h" "$WINDOWS_PREFIX/include/"
    cp "$src/libdeflatestatic.lib" "$WINDOWS_PREFIX/lib/libdeflate.a"
    cp "$src/COPYING" "$WINDOWS_PREFIX/licenses/libdeflate/COPYING"
    echo "libdeflate $(basename "$src" | sed 's/^libdeflate-//'), from Debian's source package libdeflate" >"$WINDOWS_PREFIX/licenses/libdeflate/SOURCE"
}

# libsoxr (LGPL 2.1): resampling. A DLL beside the programs, as its licence
# prefers; built with its own CMake, without OpenMP (no runtime DLL to ship)
# and without its tests.
windows_libsoxr() {
    [ -f "$WINDOWS_PREFIX/bin/libsoxr.dll" ] && return 0
    local src build=$WINDOWS_DEPS_DIR/soxr-build
    src=$(windows_source_package libsoxr)
    rm -rf "$build"
    cmake -S "$src" -B "$build" -G Ninja -Wno-dev -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON -DWITH_OPENMP=OFF -DBUILD_TESTS=OFF -DWITH_LSR_BINDINGS=OFF \
        -DCMAKE_INSTALL_PREFIX="$WINDOWS_PREFIX" >&2
    cmake --build "$build" >&2
    cmake --install "$build" >&2
    mkdir -p "$WINDOWS_PREFIX/licenses/libsoxr"
    cp "$src/COPYING.LGPL" "$src/LICENCE" "$WINDOWS_PREFIX/licenses/libsoxr/"
    echo "libsoxr $(basename "$src" | sed 's/^libsoxr-//'), from Debian's source package libsoxr, built as libsoxr.dll" \
        >"$WINDOWS_PREFIX/licenses/libsoxr/SOURCE"
}

# LAME's libmp3lame (LGPL 2): MP3 encoding. A DLL beside the programs, as for
# libsoxr; built without its command-line front end. Its export list names
# lame_init_old, which the library does not define: taken out of the copy
# built here, or the MinGW linker stops.
windows_lame() {
    [ -f "$WINDOWS_PREFIX/bin/libmp3lame-0.dll" ] && return 0
    local src build=$WINDOWS_DEPS_DIR/lame-build
    src=$(windows_source_package lame)
    rm -rf "$build" && cp -a "$src" "$build"
    sed -i '/^lame_init_old$/d' "$build/include/libmp3lame.sym"
    (cd "$build" && ./configure -q --host=x86_64-w64-mingw32 --prefix="$WINDOWS_PREFIX" --disable-frontend \
        --disable-static --enable-shared >&2 && make -s >&2 && make -s install >&2) || return 1
    mkdir -p "$WINDOWS_PREFIX/licenses/lame"
    cp "$src/COPYING" "$WINDOWS_PREFIX/licenses/lame/COPYING"
    echo "LAME $(basename "$src" | sed 's/^lame-//'), from Debian's source package lame, built as libmp3lame-0.dll" \
        >"$WINDOWS_PREFIX/licenses/lame/SOURCE"
}

# Every library the Windows build links.
windows_libraries() {
    ensure_packages dpkg-dev make
    windows_libdeflate
    windows_libsoxr
    windows_lame
}
