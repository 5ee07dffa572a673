#!/usr/bin/env bash
# Runs the setup-file fuzzer (built by the fuzz target: cmake --build build --target fuzzers) from
# seeds it makes beside the binary, for the seconds given.
# Usage: tests/fuzz/run_setup_fuzz.sh build/tests/fuzz/setup_lines_fuzz [seconds, default 60]
# The log, the corpus and any crashing input go to the binary's folder; the last line is
# libFuzzer's "Done <n> runs in <s> second(s)".
set -euo pipefail
fuzzer=$(realpath "$1")
seconds=${2:-60}
out=$(dirname "$fuzzer")/setup_lines_run
mkdir -p "$out/corpus"

# Seeds: the file a save right after start-up writes, with each kind of line break.
start='1|-2147483640|-16|MS Sans Serif|0|12|y|y|n|n|0|0|4|0|0|-U|-U|Normal|Normal|1000|1000|'
printf '%s' "$start" | sed 's/|/\r\n/g' > "$out/corpus/start_crlf.cst"
printf '%s' "$start" | tr '|' '\n' > "$out/corpus/start_lf.cst"
printf '%s' "$start" | tr '|' '\r' > "$out/corpus/start_cr.cst"
# One line of 5 MB without a break, run once on its own: as a seed it would make libFuzzer try
# inputs of a megabyte, a few a second, where a setup file is a few hundred bytes.
head -c $((5 << 20)) /dev/zero | tr '\0' '7' > "$out/huge_line.cst"
"$fuzzer" "$out/huge_line.cst" > "$out/huge_line.log" 2>&1 || { tail -n 40 "$out/huge_line.log"; exit 1; }

"$fuzzer" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 -artifact_prefix="$out/" \
  "$out/corpus" > "$out/fuzz.log" 2>&1 || { tail -n 40 "$out/fuzz.log"; exit 1; }
grep -E '^stat::(number_of_executed_units|average_exec_per_sec)' "$out/fuzz.log" || true
grep -E '^Done [0-9]+ runs' "$out/fuzz.log"
