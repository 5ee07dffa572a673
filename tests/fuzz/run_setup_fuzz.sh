#!/usr/bin/env bash
# Builds the setup-file fuzzer (libFuzzer with AddressSanitizer and UndefinedBehaviorSanitizer)
# straight from the sources and runs it.
# Usage: tests/fuzz/run_setup_fuzz.sh [seconds, default 60]
# Output and corpus go to build-fuzz/ (FUZZ_DIR to change); the last line is libFuzzer's
# "Done <n> runs in <s> second(s)".
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-60}
out=${FUZZ_DIR:-build-fuzz}
mkdir -p "$out/corpus"

# clang and its fuzzer runtime, from Debian
tools/install-deps clang-14 libclang-rt-14-dev

clang++-14 -std=c++20 -g -O1 -Wall -Wextra -I. \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  tests/fuzz/setup_lines_fuzz.cpp core/setup_lines.cpp core/read_integer_text.cpp \
  core/tfont.cpp -o "$out/setup_lines_fuzz"

# Seeds: the file a save right after start-up writes, with each kind of line break.
start='1|-2147483640|-16|MS Sans Serif|0|12|y|y|n|n|0|0|4|0|0|-U|-U|Normal|Normal|1000|1000|'
printf '%s' "$start" | sed 's/|/\r\n/g' > "$out/corpus/start_crlf.cst"
printf '%s' "$start" | tr '|' '\n' > "$out/corpus/start_lf.cst"
printf '%s' "$start" | tr '|' '\r' > "$out/corpus/start_cr.cst"
# one line of 5 MB without a break
head -c $((5 << 20)) /dev/zero | tr '\0' '7' > "$out/corpus/huge_line.cst"

"$out/setup_lines_fuzz" -max_total_time="$seconds" -print_final_stats=1 "$out/corpus" \
  > "$out/fuzz.log" 2>&1 || { tail -n 40 "$out/fuzz.log"; exit 1; }
grep -E '^stat::number_of_executed_units' "$out/fuzz.log" || true
grep -E '^Done [0-9]+ runs' "$out/fuzz.log"
