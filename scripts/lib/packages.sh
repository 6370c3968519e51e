# Installs the Debian packages given that are not installed yet, so a second
# run costs nothing. Needs root (or sudo) only when something is missing.
ensure_packages() {
    local missing=()
    for package in "$@"; do
        [[ " ${missing[*]} " == *" $package "* ]] && continue  # named twice
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]} (a few minutes on a new machine)"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    local log status
    log=$(mktemp)
    # The whole output goes to the log; each package shows as it is set up, so a long install is seen to go on.
    # The package lists are fetched once a run: a later call (the Windows tools
    # installed in the background) takes them as the first one left them.
    { if [ -z "${TAMBLET_PACKAGE_LISTS_FRESH:-}" ]; then
          "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
      fi &&
      "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"; } 2>&1 |
        tee "$log" |
        sed -u -n -E 's/^Get:[0-9]+ [^ ]+ [^ ]+ [^ ]+ ([^ ]+) [^ ]+ [^ ]+ \[.*/  downloading \1/p; s/^Setting up ([^ ]+) .*/  set up \1/p'
    status=${PIPESTATUS[0]}
    if [ "$status" -ne 0 ]; then
        cat "$log"
        rm -f "$log"
        echo "Could not install: ${missing[*]}" >&2
        return 1
    fi
    rm -f "$log"
    export TAMBLET_PACKAGE_LISTS_FRESH=1
}

# What building the core, the command line and the tests needs.
BUILD_PACKAGES=(g++ cmake ninja-build pkg-config zlib1g-dev libdeflate-dev libzip-dev libarchive-dev nettle-dev libsoxr-dev libmp3lame-dev libebur128-dev libmpg123-dev mpg123 qt6-multimedia-dev libpulse-dev pulseaudio libgtest-dev libgmock-dev libcli11-dev nlohmann-json3-dev qt6-base-dev libgl-dev fonts-dejavu-core desktop-file-utils sox lame unzip
                xvfb xauth openbox wmctrl xdotool)

# The test run's sanitizer builds compile with clang: its runtimes are in
# libclang-rt, its symbolizer in llvm.
SANITIZER_PACKAGES=(clang libclang-rt-14-dev llvm)
