#!/usr/bin/env bash
# usage: bench/fuzz_record.sh NATIVE_BUILD [RUNS]
# Runs each fuzzer of the native build for RUNS inputs (default 1,000,000)
# from its seeds, on a corpus of its own under NATIVE_BUILD/fuzz-record,
# and prints one line each: inputs run, time, coverage (edges) and features
# reached, corpus size. A crash or leak fails the command and leaves the
# fuzzer's reproducer in that folder.
set -uo pipefail
BUILD="$1" RUNS="${2:-1000000}"
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
OUT="$BUILD/fuzz-record"
mkdir -p "$OUT"
status=0
# name, binary, seeds, options
while read -r name binary seeds options; do
  exe="$BUILD/$binary"
  [ -x "$exe" ] || { echo "$name: not built ($exe)"; status=1; continue; }
  corpus="$OUT/$name-corpus"
  mkdir -p "$corpus"
  log="$OUT/$name.log"
  start=$(date +%s)
  # shellcheck disable=SC2086
  (cd "$OUT" && "$exe" "$corpus" "$ROOT/$seeds" -runs="$RUNS" $options -timeout=10 -rss_limit_mb=2048 \
     -print_final_stats=1) >"$log" 2>&1
  rc=$?
  took=$(( $(date +%s) - start ))
  done_line="$(grep -E '^Done [0-9]+ runs' "$log" | tail -n1)"
  executed="$(sed -nE 's/^stat::number_of_executed_units: *([0-9]+).*/\1/p' "$log" | tail -n1)"
  last="$(grep -E '#[0-9]+.*cov: [0-9]+' "$log" | tail -n1)"
  cov="$(sed -nE 's/.*cov: ([0-9]+).*/\1/p' <<<"$last")"
  ft="$(sed -nE 's/.*ft: ([0-9]+).*/\1/p' <<<"$last")"
  files="$(ls "$corpus" | wc -l)"
  if [ "$rc" -eq 0 ] && [ -n "$done_line" ]; then
    printf '%-20s %s inputs in %s s, coverage %s edges, %s features, corpus %s files\n' \
      "$name:" "${executed:-?}" "$took" "${cov:-?}" "${ft:-?}" "$files"
  else
    printf '%-20s FAILED after %s s (exit %s); see %s\n' "$name:" "$took" "$rc" "$log"
    status=1
  fi
done <<'FUZZERS'
printer_parser_fuzz svcobj/printer/printer_parser_fuzz svcobj/printer/fuzz/corpus -max_len=64
printer_bmp_fuzz svcobj/printer/printer_bmp_fuzz svcobj/printer/fuzz/bmp-corpus -max_len=4096
FUZZERS
exit "$status"
