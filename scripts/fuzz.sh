#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer and runs each for a bounded time.
#   scripts/fuzz.sh [seconds] [target...]   (default 60 s, every target)
# FW_FUZZ_JOBS sets the build's parallelism (default: every core);
# FW_FUZZ_SKIP_DEPS=1 skips the package check where the packages are known to be there;
# FW_FUZZ_SKIP_BUILD=1 runs what build-fuzz already holds (runs side by side).
# Each target is built on its own: one that does not build is reported and the
# others still run. The script fails when a target did not build or found a
# crash, a hang (an input taking longer than -timeout) or a leak; leaks inside
# system libraries are suppressed (fuzz/lsan.supp).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
shift || true

# name, seed folder and longest input of every target.
targets=(
    "fuzz_packet packet 30000"
    "fuzz_firmware firmware 70000"
    "fuzz_config_definitions config_definitions 65536"
    "fuzz_config_values config_values 65536"
    "fuzz_config_binary config_binary 4096"
    "fuzz_config_compressed config_compressed 65536"
    "fuzz_markdown markdown 16384"
    "fuzz_editors editors 16384"
    "fuzz_optionscan optionscan 2048"
    "fuzz_sim sim 32768"
    "fuzz_sim_storage sim_storage 32768"
    "fuzz_settings settings 16384"
    "fuzz_snapshot snapshot 65536"
    "fuzz_elf elf 16384"
    "fuzz_code code 70000"
    "fuzz_boardbackup boardbackup 300000"
    "fuzz_loganalysis loganalysis 65536"
    "fuzz_tilecache tilecache 16384"
    "fuzz_lispglobals lispglobals 70000"
    "fuzz_mqtt mqtt 300000"
    "fuzz_ha_records ha_records 4096"
    "fuzz_ride ride 65536"
    "fuzz_hwinputs hwinputs 8192"
    "fuzz_throttlesweep throttlesweep 65536"
    "fuzz_tunes tunes 8192"
    "fuzz_midi midi 65536"
    "fuzz_wav wav 65536"
    "fuzz_release release 1100000"
    "fuzz_releasechanges releasechanges 65536"
    "fuzz_cychw cychw 4096"
    "fuzz_description_pictures description_pictures 16384"
    "fuzz_insights insights 65536"
    "fuzz_hubtexts hubtexts 8192"
    "fuzz_camera camera 16384"
    "fuzz_hubpairing hubpairing 8192"
    "fuzz_hubservers hubservers 1024"
    "fuzz_powermeter powermeter 4096"
    "fuzz_desktop_drop desktop_drop 65536"
    "fuzz_announcement announcement 2048"
    "fuzz_experiment_xml experiment_xml 65536"
    "fuzz_sampled_data sampled_data 65536"
    "fuzz_esploader esploader 4096"
    "fuzz_uicr uicr 64"
    "fuzz_hexflatten hexflatten 65536"
    "fuzz_experimentcsv experimentcsv 65536"
    "fuzz_displaytool displaytool 65536"
    "fuzz_insights_page insights_page 32768"
    "fuzz_cardname cardname 1024"
    "fuzz_simplejs simplejs 4096"
    "fuzz_boardcode boardcode 65536"
)

# A target added to fuzz/ without a line above would never run.
for source in fuzz/fuzz_*.cpp; do
    name="$(basename "$source" .cpp)"
    if ! printf '%s\n' "${targets[@]}" | grep -q "^$name "; then
        echo "fuzz.sh: $name has no line in the list of targets" >&2
        exit 1
    fi
done

if [ "$#" -gt 0 ]; then
    wanted=" $* "
    chosen=()
    for entry in "${targets[@]}"; do
        name="${entry%% *}"
        if [[ "$wanted" == *" $name "* ]]; then
            chosen+=("$entry")
        fi
    done
    targets=("${chosen[@]}")
fi

if [ -z "${FW_FUZZ_SKIP_DEPS:-}" ]; then
    scripts/install-deps.sh
fi

failed=()
if [ -z "${FW_FUZZ_SKIP_BUILD:-}" ]; then
    sanitize="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer"
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DFW_BUILD_TESTS=OFF -DFW_BUILD_BENCH=OFF -DFW_BUILD_FUZZ=ON -DFW_FUZZ_LIBFUZZER=ON \
        -DFW_WARNINGS_AS_ERRORS=OFF \
        -DCMAKE_C_FLAGS="$sanitize" -DCMAKE_CXX_FLAGS="$sanitize"
    built=()
    for entry in "${targets[@]}"; do
        name="${entry%% *}"
        if cmake --build build-fuzz --parallel "${FW_FUZZ_JOBS:-$(nproc)}" --target "$name"; then
            built+=("$entry")
        else
            echo "== $name did not build"
            failed+=("$name (build)")
        fi
    done
    targets=("${built[@]}")
fi

export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
for entry in "${targets[@]}"; do
    read -r name seeds maxlen <<<"$entry"
    corpus="build-fuzz/corpus/$seeds"
    artifacts="build-fuzz/artifacts/$name/"
    mkdir -p "$corpus" "$artifacts"
    echo "== $name (${seconds} s)"
    if ! QT_QPA_PLATFORM=offscreen "build-fuzz/fuzz/$name" \
        -max_total_time="$seconds" -rss_limit_mb=2048 -max_len="$maxlen" -timeout=25 \
        -artifact_prefix="$artifacts" -print_final_stats=1 \
        "$corpus" "fuzz/seeds/$seeds"; then
        failed+=("$name")
    fi
done

if [ "${#failed[@]}" -gt 0 ]; then
    echo "Fuzzing failed in: ${failed[*]} (inputs in build-fuzz/artifacts/)"
    exit 1
fi
echo "Every fuzz target ran clean for ${seconds} s."
