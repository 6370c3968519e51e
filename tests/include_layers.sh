#!/usr/bin/env bash
# Includes run one way. ROOMS (written by CMake: "room|folders|rooms it uses",
# one room a line) is the one graph: each room may include the headers of its
# own folders and of the rooms it uses, and through them of theirs. The build
# gives each room only those headers; this check covers what the compiler
# does not see: headers no source includes, relative paths ("../x.h"), and
# README's table of the rooms, which must say what CMake says.
# Prints every include that runs the wrong way; exits 1 if there is one.
set -euo pipefail
rooms_file=${1:?usage: include_layers.sh ROOMS [SOURCE_ROOT]}
cd "${2:-$(dirname "$0")/..}"

declare -A folders_of uses_of room_of_folder
rooms=()
while IFS='|' read -r room folders uses; do
    [ -n "$room" ] || continue
    rooms+=("$room")
    folders_of[$room]=$folders
    uses_of[$room]=$uses
    for folder in $folders; do room_of_folder[$folder]=$room; done
done <"$rooms_file"

# The folders a room reaches: its own and, through the rooms it uses, theirs.
reachable() {
    local -A seen=()
    local pending=("$1") room used
    while [ ${#pending[@]} -gt 0 ]; do
        room=${pending[0]}
        pending=("${pending[@]:1}")
        [ -z "${seen[$room]:-}" ] || continue
        seen[$room]=1
        for used in ${uses_of[$room]}; do pending+=("$used"); done
    done
    for room in "${!seen[@]}"; do echo "${folders_of[$room]}"; done | tr ' ' '\n'
}

status=0
refuse() {
    echo "$1"
    status=1
}

# Every include of ours, quoted or in angle brackets, of every room's files.
check_files() {
    local room=$1 folder
    local -A reach=()
    for folder in $2; do reach[$folder]=1; done
    shift 2
    local file line target
    while IFS= read -r line; do
        file=${line%%:*}
        target=${line#*:}
        target=${target#*[\"<]}
        target=${target%[\">]*}
        if [[ $target == *../* || $target == ../* ]]; then
            refuse "$file includes $target: a relative path past its own folder"
            continue
        fi
        [[ $target == */* ]] || continue
        folder=${target%/*}
        # Only our own rooms' folders; a library's headers (<QtWidgets/...>) are the build's business.
        [ -n "${room_of_folder[$folder]:-}" ] || continue
        [ -n "${reach[$folder]:-}" ] ||
            refuse "$file includes $target, of the room ${room_of_folder[$folder]}, which $room does not use"
    done < <([ $# -eq 0 ] || grep -HE '^\s*#\s*include\s*[<"]' "$@" || true)
}

for room in "${rooms[@]}"; do
    reach=$(reachable "$room")
    for folder in ${folders_of[$room]}; do
        [ -d "src/$folder" ] || refuse "CMake names src/$folder for the room $room, and there is no such folder"
        mapfile -t files < <(find "src/$folder" -maxdepth 1 -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
        check_files "$room" "$reach" "${files[@]}"
    done
done
# The command line's program starts the commands: it may include what they may.
check_files "cli" "$(reachable cli)" src/cli/main.cpp

# Every folder of src/ that holds code belongs to a room.
while IFS= read -r folder; do
    folder=${folder#src/}
    [ -n "${room_of_folder[$folder]:-}" ] || [ "$folder" = cli ] ||
        refuse "src/$folder holds code and belongs to no room of CMakeLists.txt"
done < <(find src -type f \( -name '*.h' -o -name '*.cpp' \) -printf '%h\n' | sort -u)

# README's table: the rows between its markers, "room  folders  uses", as CMake has them.
readme_rows=$(sed -n '/^<!-- rooms: begin/,/^<!-- rooms: end/p' README.md | grep -vE '^(<!--|```|room )' |
    awk '{ room = $1; folders = $2; uses = $3; gsub(/,/, " ", folders); gsub(/,/, " ", uses); if (uses == "-") uses = "";
           print room "|" folders "|" uses }' | sort)
cmake_rows=$(sort "$rooms_file" | sed '/^$/d')
if [ "$readme_rows" != "$cmake_rows" ]; then
    refuse "README.md's table of rooms differs from CMakeLists.txt's:"
    diff <(echo "$readme_rows") <(echo "$cmake_rows") | sed 's/^</  README:/; s/^>/  CMake: /' | grep -E '^  (README|CMake)' || true
fi
exit $status
