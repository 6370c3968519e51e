# Configures and builds the given targets of the default preset, quietly
# unless something goes wrong.
build_targets() {
    local log
    log=$(mktemp)
    if ! { cmake --preset default && cmake --build --preset default --target "$@"; } >"$log" 2>&1; then
        cat "$log"
        rm -f "$log"
        return 1
    fi
    rm -f "$log"
}
