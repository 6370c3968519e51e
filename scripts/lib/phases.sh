# Times the phases of a long script: `phase NAME COMMAND...` runs the command
# under a heading and notes how long it took; print_phases prints the table
# (from an EXIT trap, so a failed run shows it too, its last phase marked), so
# a slow phase is seen at once. The command runs under the script's own
# set -e: a failing step inside it ends the script.
PHASE_TABLE=()
PHASES_STARTED=$SECONDS
PHASE_RUNNING=""
PHASE_STARTED=0

phase() {
    PHASE_RUNNING=$1
    PHASE_STARTED=$SECONDS
    shift
    echo "=== $PHASE_RUNNING"
    "$@"
    PHASE_TABLE+=("$(printf '%6d s  %s' $((SECONDS - PHASE_STARTED)) "$PHASE_RUNNING")")
    PHASE_RUNNING=""
}

print_phases() {
    [ -n "$PHASE_RUNNING" ] && PHASE_TABLE+=("$(printf '%6d s  %s  (failed)' $((SECONDS - PHASE_STARTED)) "$PHASE_RUNNING")")
    [ ${#PHASE_TABLE[@]} -gt 0 ] || return 0
    echo "=== time by phase"
    printf '%s\n' "${PHASE_TABLE[@]}"
    printf '%6d s  in all\n' $((SECONDS - PHASES_STARTED))
}
