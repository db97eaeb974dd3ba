#!/usr/bin/env bash
# Compares crypto_bench with `openssl speed` on this machine and checks the throughput targets.
#
# Usage: bench/crypto_vs_openssl.sh   (from anywhere; builds the `bench` preset when needed)
# Environment: REPS (default 5) repetitions of every measurement, medians are reported;
#              OPENSSL_SECONDS (default 2) length of one `openssl speed` run.
#
# Our figures come from 16 KiB buffers (the unit a job encrypts) and are set against OpenSSL on
# 16 KiB buffers; the 1 MiB column is ours only. The table path is set against OpenSSL's own
# table code, obtained by masking AES-NI, SSSE3 and PCLMULQDQ out of OPENSSL_ia32cap.
set -euo pipefail

REPS="${REPS:-5}"
OPENSSL_SECONDS="${OPENSSL_SECONDS:-2}"
# Capability mask for OpenSSL's table code: clears AES-NI (bit 57), PCLMULQDQ (33), SSSE3 (41).
OPENSSL_TABLE_MASK='~0x200020200000000'

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

command -v openssl >/dev/null || { echo "openssl not found" >&2; exit 1; }
command -v python3 >/dev/null || { echo "python3 not found" >&2; exit 1; }

echo "Building the bench preset..." >&2
cmake --preset bench >/dev/null
cmake --build --preset bench >&2
bench="$root/build/bench/bench/crypto_bench"
[[ -x "$bench" ]] || { echo "crypto_bench not built at $bench" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

echo "Running crypto_bench (${REPS} repetitions)..." >&2
"$bench" --benchmark_repetitions="$REPS" --benchmark_report_aggregates_only=true \
  --benchmark_format=json --benchmark_out="$work/ours.json" --benchmark_out_format=json \
  >/dev/null

# One line per OpenSSL measurement: <key> <bytes per second>. Key is e.g. aes-256-cbc/decrypt/table.
openssl_runs="$work/openssl.txt"
: >"$openssl_runs"
measure() {  # measure <key> <mask or -> <openssl speed arguments...>
  local key="$1" mask="$2"
  shift 2
  local out
  if [[ "$mask" == "-" ]]; then
    out="$(openssl speed -mr "$@" -bytes 16384 -seconds "$OPENSSL_SECONDS" 2>/dev/null)"
  else
    out="$(OPENSSL_ia32cap="$mask" openssl speed -mr "$@" -bytes 16384 \
      -seconds "$OPENSSL_SECONDS" 2>/dev/null)"
  fi
  # "+F:<index>:<name>:<bytes per second for each size>"; one size was asked for.
  local rate
  rate="$(awk -F: '/^\+F:/ { print $NF; exit }' <<<"$out")"
  [[ -n "$rate" ]] || { echo "no +F line from openssl speed $*" >&2; exit 1; }
  echo "$key $rate" >>"$openssl_runs"
}

echo "Running openssl speed (${REPS} rounds, ${OPENSSL_SECONDS} s each)..." >&2
for ((rep = 1; rep <= REPS; rep++)); do
  echo "  round $rep/$REPS" >&2
  for bits in 128 256; do
    for path in hw table; do
      mask="-"
      [[ "$path" == table ]] && mask="$OPENSSL_TABLE_MASK"
      measure "aes-$bits-ecb/encrypt/$path" "$mask" -evp "aes-$bits-ecb"
      measure "aes-$bits-cbc/encrypt/$path" "$mask" -evp "aes-$bits-cbc"
      measure "aes-$bits-cbc/decrypt/$path" "$mask" -decrypt -evp "aes-$bits-cbc"
    done
  done
  measure "md5" "-" -evp md5
  # OpenSSL's SHA-256 on the SHA instructions, and on its portable code (SHA bit 29 of the
  # extended features masked off: the capability vector's third word).
  measure "sha256/hw" "-" -evp sha256
  measure "sha256/portable" "~0x0:~0x20000000" -evp sha256
done

python3 - "$work/ours.json" "$openssl_runs" "$(openssl version)" <<'PY'
import json
import statistics
import sys

ours_path, openssl_path, openssl_version = sys.argv[1:4]
MB = 1e6

with open(ours_path) as f:
    report = json.load(f)
ours = {}
single = {}  # with one repetition Benchmark reports no aggregates
for b in report["benchmarks"]:
    if b.get("error_occurred") or "bytes_per_second" not in b:
        continue
    if b.get("aggregate_name") == "median":
        ours[b["run_name"]] = b["bytes_per_second"] / MB
    elif b.get("run_type") == "iteration":
        single.setdefault(b["run_name"], []).append(b["bytes_per_second"] / MB)
for name, values in single.items():
    ours.setdefault(name, statistics.median(values))

samples = {}
with open(openssl_path) as f:
    for line in f:
        key, rate = line.split()
        samples.setdefault(key, []).append(float(rate) / MB)
theirs = {k: statistics.median(v) for k, v in samples.items()}

# (label, our case without the size suffix, OpenSSL key, target kind, target value)
# Target kinds: "ratio" is ours/OpenSSL at 16 KiB, "abs" is our MB/s at 16 KiB.
rows = []
for bits in (128, 256):
    for path in ("hw", "table"):
        for op, evp in (("ecb_encrypt", f"aes-{bits}-ecb/encrypt"),
                        ("cbc_encrypt", f"aes-{bits}-cbc/encrypt"),
                        ("cbc_decrypt", f"aes-{bits}-cbc/decrypt")):
            target = None
            if bits == 256 and path == "hw" and op == "cbc_encrypt":
                target = ("ratio", 0.9)
            elif bits == 256 and path == "hw" and op == "cbc_decrypt":
                target = ("ratio", 0.7)
            elif bits == 256 and path == "table":
                target = ("abs", 150.0)
            rows.append((f"AES-{bits} {op} {path}", f"BM_Aes/{bits}/{op}/{path}",
                         f"{evp}/{path}", target))
rows.append(("MD5", "BM_Md5", "md5", None))
rows.append(("SHA-256 hw", "BM_Sha256/hw", "sha256/hw", ("ratio", 0.9)))
rows.append(("SHA-256 portable", "BM_Sha256/portable", "sha256/portable", None))

def fmt(x, spec):
    width = spec.split(".")[0]
    return format("n/a", ">" + width) if x is None else format(x, spec)

print(f"Throughput in MB/s (1 MB = 10^6 bytes), medians of the repetitions; {openssl_version}.")
print("OpenSSL 'table' rows run with AES-NI/SSSE3/PCLMULQDQ masked off (its table code).")
print("ratio = ours / OpenSSL at 16 KiB.")
print()
header = (f"{'case':<26} {'ours 16KiB':>11} {'ours 1MiB':>10} {'OpenSSL':>9} {'ratio':>6}"
          f"  target")
print(header)
print("-" * (len(header) + 16))
met = missed = 0
for label, case, key, target in rows:
    o16 = ours.get(f"{case}/16KiB")
    o1m = ours.get(f"{case}/1MiB")
    t = theirs.get(key)
    ratio = o16 / t if o16 is not None and t else None
    verdict = ""
    if target is not None:
        kind, value = target
        got = ratio if kind == "ratio" else o16
        want = f"ratio >= {value}" if kind == "ratio" else f">= {value:.0f} MB/s"
        if got is None:
            verdict = f"{want}: n/a"
            missed += 1
        elif got >= value:
            verdict = f"{want}: met"
            met += 1
        else:
            verdict = f"{want}: MISSED"
            missed += 1
    print(f"{label:<26} {fmt(o16, '11.0f')} {fmt(o1m, '10.0f')} {fmt(t, '9.0f')} "
          f"{fmt(ratio, '6.2f')}  {verdict}")
print()
print(f"Targets: {met} met, {missed} missed.")
PY
