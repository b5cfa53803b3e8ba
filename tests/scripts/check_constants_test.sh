#!/usr/bin/env bash
# The constants check passes a tree whose error numbers are each declared
# once per subsystem and fails, naming both places, on a planted duplicate.
set -euo pipefail
python="$1"
check="$2"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT

mkdir -p "$tree/core/lists" "$tree/data/files" "$tree/data/records" "$tree/tests/core"
cat > "$tree/core/core_errors.h" <<'CODE'
constexpr int16_t ErrorOutOfMemory = 1109; // memory exhausted
constexpr int16_t ListFull = 8132;
CODE
cat > "$tree/data/data_errors.h" <<'CODE'
constexpr int16_t NoSuchRecord = 1109; // another subsystem may reuse a number
CODE
cat > "$tree/core/lists/list_cells.cpp" <<'CODE'
namespace {
constexpr int16_t ColumnLimit = 400; // not an error number
class Cells {
    static constexpr int16_t ErrorLocal = 1109; // a member, not at namespace scope
};
}
CODE
# Tests may declare what they like.
echo 'constexpr int16_t ErrorPlanted = 1109;' > "$tree/tests/core/a_test.cpp"

fail() { echo "check_constants_test: $*"; exit 1; }

"$python" "$check" "$tree" > "$tree/clean.out" || fail "a clean tree was refused: $(cat "$tree/clean.out")"

# Two names for one number in one subsystem.
echo 'constexpr int16_t ErrorNoDefinition = 1109;' >> "$tree/core/lists/list_cells.cpp"
if "$python" "$check" "$tree" > "$tree/planted.out"; then
    fail "a planted duplicate passed"
fi
grep -q "core: error 1109 declared 2 times" "$tree/planted.out" || fail "unexpected report: $(cat "$tree/planted.out")"
grep -q "core/core_errors.h:1" "$tree/planted.out" || fail "the first place is not named"
grep -q "core/lists/list_cells.cpp:7" "$tree/planted.out" || fail "the second place is not named"

# One name written again in a subsystem's error header.
sed -i '$d' "$tree/core/lists/list_cells.cpp"
echo 'constexpr int16_t NoSuchRecord = 1109;' > "$tree/data/records/record_errors.h"
if "$python" "$check" "$tree" > "$tree/again.out"; then
    fail "a name declared twice passed"
fi
grep -q "data: error 1109 declared 2 times" "$tree/again.out" || fail "unexpected report: $(cat "$tree/again.out")"
echo "check_constants_test: every case as expected"
