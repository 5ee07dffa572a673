#!/usr/bin/env bash
# Runs the Telnet session fuzzer (built by the fuzz target: cmake --build build --target fuzzers)
# from seeds it makes beside the binary, for the seconds given.
# Usage: tests/fuzz/run_telnet_fuzz.sh build/tests/fuzz/telnet_session_fuzz [seconds, default 60]
# The log, the corpus and any crashing input go to the binary's folder; the last line is
# libFuzzer's "Done <n> runs in <s> second(s)".
set -euo pipefail
fuzzer=$(realpath "$1")
seconds=${2:-60}
out=$(dirname "$fuzzer")/telnet_session_run
mkdir -p "$out/corpus"

# Seeds: each step is a kind byte and an amount byte (kind 0: that many bytes from the server).
# A server that agrees to everything, then answers the client's questions, then sends data.
agree='\xff\xfd\x00\xff\xfb\x00\xff\xfd\x03\xff\xfb\x03\xff\xfd\x2c'
asks='\xff\xfa\x2c\x65\x00\x00\x25\x80\xff\xf0\xff\xfa\x2c\x66\x08\xff\xf0\xff\xfa\x2c\x67\x01\xff\xf0\xff\xfa\x2c\x68\x01\xff\xf0'
printf "\x00\x0f${agree}\x00\x20${asks}\x00\x20${asks}\x00\x05hello\x03\xff" > "$out/corpus/agree.bin"
# A server that floods signature requests and never reads.
printf "\x00\x0f${agree}\x00\x06\xff\xfa\x2c\x64\xff\xf0\x00\x06\xff\xfa\x2c\x64\xff\xf0" > "$out/corpus/storm.bin"

"$fuzzer" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 -artifact_prefix="$out/" \
  "$out/corpus" > "$out/fuzz.log" 2>&1 || { tail -n 40 "$out/fuzz.log"; exit 1; }
grep -E '^stat::(number_of_executed_units|average_exec_per_sec)' "$out/fuzz.log" || true
grep -E '^Done [0-9]+ runs' "$out/fuzz.log"
