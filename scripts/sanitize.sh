#!/usr/bin/env bash
# Builds with clang and runs, each in a build tree of its own:
#   build-asan: the unit and pipeline tests under AddressSanitizer + UndefinedBehaviorSanitizer, then each
#               libFuzzer target for PARLOTRON_FUZZ_SECONDS (60) seconds from seeds it writes itself;
#   build-tsan: the concurrency test under ThreadSanitizer.
# Any sanitizer report or fuzzer crash fails the script. scripts/test.sh runs it after the normal suite
# when CI=true; it also runs on its own. Inputs that crash a fuzzer are kept in build-asan/fuzz-crashes.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
fuzz_seconds=${PARLOTRON_FUZZ_SECONDS:-60}
# -O1, as the sanitizers advise: it compiles in about half the time of -O3 and keeps reports exact.
configure=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
           "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -DNDEBUG"
           -DPARLOTRON_BUILD_BENCHMARKS=OFF)

# The unit tests that run the shipped binaries (render tool, artwork tool, plug-in bundles) or the
# installed tree need targets this build leaves out; the normal suite runs them.
needs_shipped_binaries="ArtworkTool.*:InstalledTree.*:RenderTool.*:RenderToolPresets.*:WebPages.*:ShippedManual.*"
needs_shipped_binaries+=":FactoryPresets.EveryBuiltFormatShipsTheFactoryFolder"

export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$root/tests/sanitizers/ubsan.supp"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/sanitizers/tsan.supp"

started=$SECONDS
section() { echo "== sanitize: $1 ($((SECONDS - started)) s)"; }

section "ASan+UBSan build"
cmake -S . -B build-asan "${configure[@]}" -DPARLOTRON_SANITIZE=address,undefined -DPARLOTRON_BUILD_FUZZERS=ON >/dev/null
cmake --build build-asan --parallel "$jobs" --target parlotron-tests parlotron-fuzz-state parlotron-fuzz-preset parlotron-fuzz-process

section "unit and pipeline tests under ASan+UBSan"
# Two shards at once, one per core; each keeps its own log so that a report is readable.
pids=()
for shard in 0 1; do
    GTEST_TOTAL_SHARDS=2 GTEST_SHARD_INDEX=$shard \
        build-asan/tests/parlotron-tests --gtest_filter="-$needs_shipped_binaries" --gtest_brief=1 \
        >"build-asan/unit-shard-$shard.log" 2>&1 &
    pids+=($!)
done
failed=0
for shard in 0 1; do
    if ! wait "${pids[$shard]}"; then
        failed=1
        echo "-- shard $shard failed:"
        cat "build-asan/unit-shard-$shard.log"
    else
        tail -n 3 "build-asan/unit-shard-$shard.log"
    fi
done
[ $failed -eq 0 ] || exit 1

section "fuzzing, ${fuzz_seconds} s per target"
mkdir -p build-asan/fuzz-crashes
for target in state preset process; do
    corpus="build-asan/fuzz-corpus/$target"
    mkdir -p "$corpus"
    extra=()
    [ "$target" = preset ] && extra=("$root/Resources/Presets")
    # The state and preset targets have seeds just past UntrustedXml::maxBytes (1 MiB): libFuzzer would cut
    # them to max_len, and never cross that bound.
    max_len=65536
    [ "$target" != process ] && max_len=$((2 * 1024 * 1024))
    log="build-asan/fuzz-$target.log"
    if ! PARLOTRON_FUZZ_SEED_DIR="$root/$corpus" build-asan/fuzz/parlotron-fuzz-$target \
            -max_total_time="$fuzz_seconds" -max_len="$max_len" -timeout=30 -rss_limit_mb=6144 -print_final_stats=1 \
            -artifact_prefix="build-asan/fuzz-crashes/$target-" "$corpus" "${extra[@]}" >"$log" 2>&1; then
        tail -n 60 "$log"
        echo "fuzzing $target found a crash: build-asan/fuzz-crashes/"
        exit 1
    fi
    echo "$target: $(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}') inputs run, corpus $(ls "$corpus" | wc -l) files"
done

section "ThreadSanitizer build"
cmake -S . -B build-tsan "${configure[@]}" -DPARLOTRON_SANITIZE=thread >/dev/null
cmake --build build-tsan --parallel "$jobs" --target parlotron-concurrency-test

section "concurrency test under TSan"
build-tsan/tests/parlotron-concurrency-test --gtest_brief=1

section "done"
# Every step stops the script on its first failure, so reaching here means all five passed.
echo "sanitize: 5 passed, 0 failed"
