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

# The same, with the build's own progress lines ("[12/67] Building ...")
# shown one over the other on a terminal, or every tenth into a pipe.
build_targets_showing_progress() {
    local log
    log=$(mktemp)
    if ! cmake --preset default >"$log" 2>&1; then
        cat "$log"
        rm -f "$log"
        return 1
    fi
    # The build's exit status goes through a file: the pipeline's is the last stage's.
    local status
    if [ -t 1 ]; then
        { cmake --build --preset default --target "$@" 2>&1; echo $? >"$log.status"; } | tee -a "$log" |
            while IFS= read -r line; do [[ $line == \[* ]] && printf '\r\033[K%s' "${line:0:100}"; done; true
        printf '\r\033[K'
    else
        { cmake --build --preset default --target "$@" 2>&1; echo $? >"$log.status"; } | tee -a "$log" |
            awk '/^\[/ { if (++n % 10 == 1) print }'
    fi
    status=$(cat "$log.status")
    rm -f "$log.status"
    [ "$status" -eq 0 ] || cat "$log"
    rm -f "$log"
    return "$status"
}
