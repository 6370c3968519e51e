#!/usr/bin/env bash
# One name, one type: two types of one name in one namespace break the program
# silently (the linker keeps one of their inline members, a destructor say, for
# both). Every header's types at namespace level must differ by namespace and
# name; a source file's own types belong in an anonymous namespace. Prints each
# name defined twice and each source file's type outside one.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0
# "namespace::Type file" for each type a header defines at namespace level.
defined=$(find src tests/support -name '*.h' -print0 | sort -z | xargs -0 awk '
    FNR == 1 { space = "" }
    /^namespace [A-Za-z0-9_:]+ \{/ { space = $2 }
    /^(struct|class) [A-Za-z0-9_]+( final)?( :[^;]*)? \{/ { print space "::" $2, FILENAME }')
while read -r name; do
    echo "defined twice: $name in $(awk -v n="$name" '$1 == n { print $2 }' <<<"$defined" | tr '\n' ' ')"
    status=1
done < <(awk '{ print $1 }' <<<"$defined" | sort | uniq -d)
# Types a source file of src/ defines outside an anonymous namespace.
while read -r found; do
    echo "outside an anonymous namespace: $found"
    status=1
done < <(find src -name '*.cpp' -print0 | sort -z | xargs -0 awk '
    FNR == 1 { anonymous = 0 }
    /^namespace \{/ { anonymous = 1 }
    /^\}  \/\/ namespace$/ { anonymous = 0 }
    /^(struct|class) [A-Za-z0-9_]+( final)?( :[^;]*)? \{/ && !anonymous { print FILENAME ": " $2 }')
exit $status
