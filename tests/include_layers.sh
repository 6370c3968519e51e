#!/usr/bin/env bash
# Includes run one way: each folder of src/ may include only the rooms listed
# for it (its own included). Prints every include that runs the other way.
set -euo pipefail
cd "$(dirname "$0")/../src"
declare -A allowed=(
    [platform]="platform"
    [formats]="formats platform"
    [audio]="audio formats platform"
    [jobs/seams]="jobs/seams formats platform"
    [jobs/work]="jobs/work jobs/seams platform"
    [jobs/files]="jobs/files jobs/seams platform"
    [jobs/batch]="jobs/batch jobs/work jobs/files jobs/seams audio formats platform"
    [jobs/one_sound]="jobs/one_sound jobs/work jobs/batch jobs/seams audio formats platform"
    [jobs/sounds]="jobs/sounds jobs/work jobs/files jobs/seams audio formats platform"
    [jobs/archives]="jobs/archives jobs/work jobs/files jobs/seams formats platform"
    [jobs/mods]="jobs/mods jobs/work jobs/archives jobs/files jobs/seams audio formats platform"
    [ui]="ui jobs audio formats platform"
    [cli]="cli jobs audio formats platform"
)
status=0
for room in "${!allowed[@]}"; do
    while IFS=: read -r file included; do
        target=${included#*\"}
        target=${target%\"*}
        ok=false
        for permitted in ${allowed[$room]}; do
            [[ $target == "$permitted"/* ]] && ok=true
        done
        if ! $ok; then
            echo "src/$file includes $target, a room above it"
            status=1
        fi
    done < <(grep -rHo '#include "[^"]*"' "$room" || true)
done
exit $status
