# ctest starts the tests that took longest first when it knows their times:
# it keeps them in the build folder (Testing/Temporary/CTestCostData.txt),
# which a fresh clone does not have. They are kept in the user's cache folder
# between runs and put back before each run.
TEST_COST_CACHE="${TAMBLET_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/tamblet}/test-costs"

restore_test_costs() {
    local preset=$1 dir=build/$1/Testing/Temporary
    if [ -f "$TEST_COST_CACHE/$preset.txt" ] && [ ! -f "$dir/CTestCostData.txt" ]; then
        mkdir -p "$dir"
        cp "$TEST_COST_CACHE/$preset.txt" "$dir/CTestCostData.txt"
    fi
}

keep_test_costs() {
    local preset=$1 dir=build/$1/Testing/Temporary
    if [ -f "$dir/CTestCostData.txt" ]; then
        mkdir -p "$TEST_COST_CACHE"
        cp "$dir/CTestCostData.txt" "$TEST_COST_CACHE/$preset.txt"
    fi
}
