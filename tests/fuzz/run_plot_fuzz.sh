#!/usr/bin/env bash
# Runs the plot-line fuzzer (built by the fuzz target: cmake --build build --target fuzzers) from
# seeds it makes beside the binary, for the seconds given.
# Usage: tests/fuzz/run_plot_fuzz.sh build/tests/fuzz/plot_lines_fuzz [seconds, default 60]
# The log, the corpus and any crashing input go to the binary's folder; the last line is
# libFuzzer's "Done <n> runs in <s> second(s)".
set -euo pipefail
fuzzer=$(realpath "$1")
seconds=${2:-60}
out=$(dirname "$fuzzer")/plot_lines_run
mkdir -p "$out/corpus"

# Seeds: the kinds of line a microcontroller sends, with each kind of line break.
printf 'T=22.4 V=3.31\r\nT=22.5 V=3.30\r\n' > "$out/corpus/named_crlf"
printf '512,498,-7\n513,497,-6\n' > "$out/corpus/positions_lf"
printf 'temp: 1.5e-3; hum: +40.\rok\r' > "$out/corpus/mixed_cr"

"$fuzzer" -max_total_time="$seconds" -max_len=8192 -print_final_stats=1 -artifact_prefix="$out/" \
  "$out/corpus" > "$out/fuzz.log" 2>&1 || { tail -n 40 "$out/fuzz.log"; exit 1; }
grep -E '^stat::(number_of_executed_units|average_exec_per_sec)' "$out/fuzz.log" || true
grep -E '^Done [0-9]+ runs' "$out/fuzz.log"
