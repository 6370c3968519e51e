# Libraries the Windows build needs that Debian packages only for Linux, made
# for MinGW-w64 from Debian's own source packages and installed below
# build/windows-deps/prefix (include/, lib/, bin/, licenses/).
#
# Each library is built once per machine: into the user's cache folder
# (~/.cache/tamblet/windows-libraries/NAME-VERSION), keyed by the Debian
# version of its source package, which is the version of the Linux package
# the Linux build uses; a fresh clone copies it from there. A new Debian
# version builds anew.
#
# The sources are fetched with an apt configuration of our own: the deb-src
# twin of every deb entry the machine has, its own lists and cache below the
# cache folder's apt/. apt checks the signatures of the archive's index and
# the hashes of every file it fetches; the machine's apt set-up is left as it is.
WINDOWS_DEPS_DIR="$PWD/build/windows-deps"
WINDOWS_PREFIX="$WINDOWS_DEPS_DIR/prefix"
WINDOWS_LIBRARY_CACHE="${TAMBLET_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/tamblet}/windows-libraries"

windows_source_apt_options() {
    local dir=$WINDOWS_LIBRARY_CACHE/apt
    echo "-o Dir::Etc::SourceList=$dir/sources.list -o Dir::Etc::SourceParts=$dir/sources.list.d" \
         "-o Dir::State::Lists=$dir/lists -o Dir::Cache=$dir/cache -o Debug::NoLocking=1 -o APT::Sandbox::User=root"
}

# Writes the private source list (deb-src for each deb entry) and reads its index once.
windows_source_apt_update() {
    local dir=$WINDOWS_LIBRARY_CACHE/apt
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

# The Debian version of source package NAME that the machine's Linux package
# PACKAGE comes from ("1.14-1"), or "latest" where it is not installed.
debian_source_version() {
    local package=$1 version
    version=$(dpkg-query -W -f='${source:Version}' "$package" 2>/dev/null || true)
    echo "${version:-latest}"
}

# Unpacks Debian's source package NAME at VERSION (the newest where that one
# is gone from the archive, or for "latest") into the empty folder DIR and
# prints the folder of its sources.
windows_source_package() {
    local name=$1 version=$2 dir=$3
    windows_source_apt_update
    mkdir -p "$dir"
    # shellcheck disable=SC2046
    if [ "$version" = latest ] || ! (cd "$dir" && apt-get $(windows_source_apt_options) source -qq "$name=$version" >&2 2>/dev/null); then
        # shellcheck disable=SC2046
        (cd "$dir" && apt-get $(windows_source_apt_options) source -qq "$name" >&2)
    fi
    local found
    found=$(find "$dir" -maxdepth 1 -type d -name "$name-[0-9]*" | head -1)
    [ -n "$found" ] || { echo "could not fetch Debian's source package $name" >&2; return 1; }
    echo "$found"
}

# Builds library NAME (from source package NAME, at the version of the Linux
# package PACKAGE) with BUILDER into the cache, once, and copies it into the
# build's prefix. BUILDER gets the sources' folder, a scratch folder and the
# folder to install into.
windows_cached_library() {
    local name=$1 package=$2 builder=$3 recipe=${4:-}
    local version
    version=$(debian_source_version "$package")
    # recipe: a new one (changed build options) makes a new cache entry.
    local cached=$WINDOWS_LIBRARY_CACHE/$name-${version//[^A-Za-z0-9.+~-]/_}${recipe:+-$recipe}
    if [ ! -f "$cached/done" ]; then
        local work=$WINDOWS_LIBRARY_CACHE/work-$name
        rm -rf "$work" "$cached" && mkdir -p "$work"
        local src
        src=$(windows_source_package "$name" "$version" "$work/src")
        "$builder" "$src" "$work/build" "$cached" || return 1
        touch "$cached/done"
        rm -rf "$work"
    fi
    mkdir -p "$WINDOWS_PREFIX"
    cp -a "$cached/." "$WINDOWS_PREFIX/"
    rm -f "$WINDOWS_PREFIX/done"
}

# libdeflate (MIT): whole-buffer inflate and deflate of archive members, CRC-32. A static library.
build_windows_libdeflate() {
    local src=$1 prefix=$3
    make -C "$src" -s -j"$(nproc)" CC=x86_64-w64-mingw32-gcc AR=x86_64-w64-mingw32-ar libdeflatestatic.lib >&2
    mkdir -p "$prefix/include" "$prefix/lib" "$prefix/licenses/libdeflate"
    cp "$src/libdeflate.h" "$prefix/include/"
    cp "$src/libdeflatestatic.lib" "$prefix/lib/libdeflate.a"
    cp "$src/COPYING" "$prefix/licenses/libdeflate/COPYING"
    echo "libdeflate $(basename "$src" | sed 's/^libdeflate-//'), from Debian's source package libdeflate" >"$prefix/licenses/libdeflate/SOURCE"
}

# libsoxr (LGPL 2.1): resampling. A DLL beside the programs, as its licence
# prefers; built with its own CMake, without OpenMP (no runtime DLL to ship)
# and without its tests.
build_windows_libsoxr() {
    local src=$1 build=$2 prefix=$3
    cmake -S "$src" -B "$build" -G Ninja -Wno-dev -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON -DWITH_OPENMP=OFF -DBUILD_TESTS=OFF -DWITH_LSR_BINDINGS=OFF \
        -DCMAKE_INSTALL_PREFIX="$prefix" >&2
    cmake --build "$build" >&2
    cmake --install "$build" >&2
    mkdir -p "$prefix/licenses/libsoxr"
    cp "$src/COPYING.LGPL" "$src/LICENCE" "$prefix/licenses/libsoxr/"
    echo "libsoxr $(basename "$src" | sed 's/^libsoxr-//'), from Debian's source package libsoxr, built as libsoxr.dll" \
        >"$prefix/licenses/libsoxr/SOURCE"
}

# LAME's libmp3lame (LGPL 2): MP3 encoding. A DLL beside the programs, as for
# libsoxr; built without its command-line front end. Its export list names
# lame_init_old, which the library does not define: taken out of the copy
# built here, or the MinGW linker stops.
build_windows_lame() {
    local src=$1 build=$2 prefix=$3
    rm -rf "$build" && cp -a "$src" "$build"
    sed -i '/^lame_init_old$/d' "$build/include/libmp3lame.sym"
    # Built with Debian's own optimisation (-O2): left to itself, LAME's configure adds -O3 -ffast-math,
    # which makes its float arithmetic decide frames differently from the Linux library.
    (cd "$build" && CFLAGS="-O2" ./configure -q --host=x86_64-w64-mingw32 --prefix="$prefix" --disable-frontend \
        --disable-static --enable-shared >&2 && make -s -j"$(nproc)" >&2 && make -s install >&2) || return 1
    mkdir -p "$prefix/licenses/lame"
    cp "$src/COPYING" "$prefix/licenses/lame/COPYING"
    echo "LAME $(basename "$src" | sed 's/^lame-//'), from Debian's source package lame, built as libmp3lame-0.dll" \
        >"$prefix/licenses/lame/SOURCE"
}

# libzip (BSD 3-clause): mod packages, read and written. A static library
# over the MinGW zlib (Debian's libz-mingw-w64-dev), built with its own
# CMake without its tools, tests, documentation, encryption or the
# compression methods beyond deflate (no further libraries to ship).
build_windows_libzip() {
    local src=$1 build=$2 prefix=$3
    cmake -S "$src" -B "$build" -G Ninja -Wno-dev -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF \
        -DBUILD_DOC=OFF -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF \
        -DENABLE_WINDOWS_CRYPTO=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
        -DCMAKE_INSTALL_PREFIX="$prefix" >&2
    cmake --build "$build" >&2
    cmake --install "$build" >&2
    mkdir -p "$prefix/licenses/libzip"
    cp "$src/LICENSE" "$prefix/licenses/libzip/LICENSE"
    echo "libzip $(basename "$src" | sed 's/^libzip-//'), from Debian's source package libzip, linked statically" \
        >"$prefix/licenses/libzip/SOURCE"
}

# Every library the Windows build links.
windows_libraries() {
    rm -rf "$WINDOWS_PREFIX"
    windows_cached_library libdeflate libdeflate-dev build_windows_libdeflate
    windows_cached_library libsoxr libsoxr-dev build_windows_libsoxr
    windows_cached_library lame libmp3lame-dev build_windows_lame debian-flags
    windows_cached_library libzip libzip-dev build_windows_libzip
}
