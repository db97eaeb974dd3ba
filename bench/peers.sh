#!/usr/bin/env bash
# Whole-tool benchmark: vaultpak against the tools people would use instead, on the same data in
# the same run. Data: one 1 GiB random file and a tree of 20,000 files of 1-16 KiB. Each pack and
# extract runs RUNS times (default 3), in rounds that measure every case once. Before every timed
# run the previous run's writes are flushed and the kernel's writeback has drained (sync, then
# Dirty + Writeback below 32 MiB), so one run's writeback does not land in the next one's time. The table shows the median, the spread (fastest
# and slowest run) of wall time, the median peak RSS, the rate in MB/s of input data, and
# our time / the peer's time (below 1: vaultpak is faster); the summary compares vaultpak with the
# fastest enciphering peer of each data set and direction.
#
# vaultpak's packs are durable (the container is flushed to the disk before it reports success);
# the peers' are not. Page cache warm: every pack's sources and every extraction's container (read
# once before the timed run; vaultpak writes its containers past the cache).
#
# The protected container (vaultpak --protected) is measured beside the current format; its fixed
# cost, scrypt, is measured alone in the same run as the difference between listing a one-file
# protected container and a one-file current one ("key" rows); its target: pack and extract at
# most 1.1 x the current format's time plus that fixed cost.
#
# LARGE=1 adds a tree of 200,000 files of 256 B-4 KiB in 800 folders ("tree200k": vaultpak
# AES-256 against tar alone, tar | openssl enc and tar | age). Its target: peak RSS of both
# directions at most the container's index size plus 48 MiB, and times at most those of both
# peers; the lines after the table say whether it was met.
#
# Usage: bench/peers.sh [WORKDIR]   (default build/bench-peers; needs about 6 GB free, 8 GB
# with LARGE=1)
# Environment: RUNS (3); ONLY, an extended regular expression over "DATA TOOL OP" that limits the
# measurements, e.g. ONLY='^file (vaultpak AES-256|age) pack$'; LARGE (0).
# Installs p7zip-full, gnupg, age and time with apt-get when they are missing.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=${1:-$root/build/bench-peers}
runs=${RUNS:-3}
only=${ONLY:-.}
large=${LARGE:-0}
pw='bench pass phrase'

need=()
command -v 7z >/dev/null || need+=(p7zip-full)
command -v gpg >/dev/null || need+=(gnupg)
command -v openssl >/dev/null || need+=(openssl)
command -v age >/dev/null || need+=(age)
[ -x /usr/bin/time ] || need+=(time)
if [ "${#need[@]}" -ne 0 ]; then
  sudo=(); [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi

# vaultpak, optimised (no sanitizers, no tests).
bin=$root/build/bench-cli
cmake -S "$root" -B "$bin" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVPK_TESTS=OFF >/dev/null
cmake --build "$bin" --target vaultpak >/dev/null
vp=$bin/cli/vaultpak

mkdir -p "$work"
cd "$work"
export GNUPGHOME=$work/gnupg
mkdir -p -m 700 "$GNUPGHOME"
# age takes its passphrase from a terminal only; a key file gives it the same cipher work.
[ -f age.key ] || age-keygen -o age.key 2>/dev/null
age_to=$(age-keygen -y age.key)

# Data, made once.
if [ ! -f data/big.bin ] || [ "$(stat -c %s data/big.bin)" -ne $((1 << 30)) ]; then
  mkdir -p data
  head -c $((1 << 30)) /dev/urandom > data/big.bin
fi
# make_tree NAME SEED FILES PER_FOLDER MIN_BYTES MAX_BYTES: random files of random sizes, made once.
make_tree() {
  [ -f "data/$1.done" ] && return 0
  rm -rf "data/$1"
  python3 - "$@" <<'PY'
import os, random, sys
name, (seed, files, per, low, high) = sys.argv[1], map(int, sys.argv[2:])
random.seed(seed)
file_digits, folder_digits = len(str(files - 1)), len(str((files - 1) // per))
for i in range(files):
    d = os.path.join("data", name, f"d{i // per:0{folder_digits}d}")
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, f"f{i:0{file_digits}d}.dat"), "wb") as f:
        f.write(os.urandom(random.randint(low, high)))
PY
  touch "data/$1.done"
}
make_tree tree 6 20000 500 1024 16384
if [ "$large" = 1 ]; then make_tree tree200k 21 200000 250 256 4096; fi
mkdir -p data/tiny && echo "one small file" > data/tiny/one.txt
rm -f tiny.vpak tiny-protected.vpak
"$vp" a "-p$pw" tiny.vpak data/tiny
"$vp" a --protected "-p$pw" tiny-protected.vpak data/tiny
big_bytes=$(stat -c %s data/big.bin)
tree_bytes=$(find data/tree -type f -printf '%s\n' | awk '{s+=$1} END {print s}')
datasets="file tree"
if [ "$large" = 1 ]; then
  datasets+=" tree200k"
  tree200k_bytes=$(find data/tree200k -type f -printf '%s\n' | awk '{s+=$1} END {print s}')
  # The container's index: an entry of 4 + (62 + 2n) + 42 + 6 bytes per file and folder, n the
  # UTF-16 units of its name (the names here are ASCII).
  tree200k_index=$(find data/tree200k -printf '%f\n' | awk '{s += 114 + 2 * length($0)} END {print s}')
fi

results=$work/results.txt
raw=$work/runs.txt
: > "$raw"

# Waits until the kernel has written back what earlier runs left dirty (at most 60 s).
settle() {
  sync
  local i
  for ((i = 0; i < 300; i++)); do
    local pending
    pending=$(awk '/^(Dirty|Writeback):/ {s += $2} END {print s}' /proc/meminfo)
    [ "$pending" -lt 32768 ] && return 0
    sleep 0.2
  done
}

# Whether "DATA TOOL OP" is to be measured. The large tree is measured with vaultpak AES-256 and
# the tar peers its target names (and tar alone) only.
wanted() {
  if [ "$1" = tree200k ] && ! [[ "$2" =~ ^(vaultpak\ AES-256|tar\ \(no\ cipher\)|tar\ \|\ openssl\ enc|tar\ \|\ age)$ ]]; then
    return 1
  fi
  [[ "$1 $2 $3" =~ $only ]]
}

# measure DATA TOOL OP BYTES PREPARE COMMAND: runs COMMAND (a bash string) once after PREPARE and
# keeps its time and peak RSS in $raw.
measure() {
  local data=$1 tool=$2 op=$3 bytes=$4 prepare=$5 command=$6
  wanted "$data" "$tool" "$op" || return 0
  bash -c "$prepare"
  # Every pack starts from its sources in the page cache: the runs before (a 1 GiB file's, say)
  # may have pushed them out, and the first tool of a round would pay for reading them back.
  if [ "$op" = pack ]; then find "$src" -type f -exec cat {} + > /dev/null; fi
  # Every extraction starts from its container in the page cache: vaultpak writes containers past
  # the cache (straight to the disk), the peers through it.
  if [ "$op" = extract ]; then
    local f
    for f in out.vpak out.7z out.enc out.gpg out.age out.tar; do [ -f "$f" ] && cat "$f" > /dev/null; done
  fi
  settle
  /usr/bin/time -f '%e %M' -o time.out bash -c "$command" >/dev/null 2>run.err || {
    echo "failed: $tool $op on $data:" >&2; cat run.err >&2; exit 1; }
  local t m
  read -r t m < time.out
  printf "%s\t%s\t%s\t%s\t%s\t%s\n" "$data" "$tool" "$op" "$t" "$m" "$bytes" >> "$raw"
  printf '  %-8s %-24s %-7s %8.2f s\n' "$data" "$tool" "$op" "$t" >&2
}

gpg_enc="gpg --batch --yes --quiet --pinentry-mode loopback --passphrase '$pw' --symmetric --cipher-algo AES256 --compress-algo none"
gpg_dec="gpg --batch --yes --quiet --pinentry-mode loopback --passphrase '$pw' --decrypt"
ossl="openssl enc -aes-256-cbc -pbkdf2 -pass 'pass:$pw'"
age_enc="age -r $age_to"
age_dec="age -d -i '$work/age.key'"

# Rounds: every case once per round, so that a load that comes and goes on the machine falls on
# all tools alike rather than on whichever ran at that moment.
for ((round = 1; round <= runs; round++)); do
echo "== round $round of $runs" >&2
measure key "vaultpak AES-256" list 15 "" "'$vp' l '-p$pw' tiny.vpak"
measure key "vaultpak protected" list 15 "" "'$vp' l '-p$pw' tiny-protected.vpak"
for data in $datasets; do
  case $data in
    file) src=data/big.bin; bytes=$big_bytes ;;
    tree) src=data/tree; bytes=$tree_bytes ;;
    tree200k) src=data/tree200k; bytes=$tree200k_bytes ;;
  esac
  echo "== $data ($bytes bytes)" >&2
  for variant in "vaultpak AES-256|-etAES -ekl32" "vaultpak protected|--protected" \
                 "vaultpak AES-256 -eComp|-etAES -ekl32 -eComp" "vaultpak legacy AES-128|--legacy"; do
    name=${variant%%|*}; options=${variant#*|}
    measure $data "$name" pack $bytes "rm -f out.vpak" "'$vp' a '-p$pw' $options out.vpak $src"
    if wanted $data "$name" extract && [ ! -f out.vpak ]; then "$vp" a "-p$pw" $options out.vpak $src; fi
    measure $data "$name" extract $bytes "rm -rf out; mkdir out" "'$vp' e '-p$pw' -ao1 -edo0 -edirout out.vpak"
    rm -rf out out.vpak
  done
  for level in 0 1; do
    measure $data "7z -mx=$level" pack $bytes "rm -f out.7z" "7z a '-p$pw' -mhe=on -mx=$level out.7z $src"
    if wanted $data "7z -mx=$level" extract && [ ! -f out.7z ]; then 7z a "-p$pw" -mhe=on -mx=$level out.7z $src >/dev/null; fi
    measure $data "7z -mx=$level" extract $bytes "rm -rf out; mkdir out" "7z x '-p$pw' -oout -y out.7z"
    rm -rf out out.7z
  done
  if [ $data = file ]; then
    measure $data "openssl enc" pack $bytes "rm -f out.enc" "$ossl -in $src -out out.enc"
    if wanted $data "openssl enc" extract && [ ! -f out.enc ]; then bash -c "$ossl -in $src -out out.enc"; fi
    measure $data "openssl enc" extract $bytes "rm -f out.bin" "$ossl -d -in out.enc -out out.bin"
    measure $data "gpg --symmetric" pack $bytes "rm -f out.gpg" "$gpg_enc -o out.gpg $src"
    if wanted $data "gpg --symmetric" extract && [ ! -f out.gpg ]; then bash -c "$gpg_enc -o out.gpg $src"; fi
    measure $data "gpg --symmetric" extract $bytes "rm -f out.bin" "$gpg_dec -o out.bin out.gpg"
    measure $data "age" pack $bytes "rm -f out.age" "$age_enc -o out.age $src"
    if wanted $data "age" extract && [ ! -f out.age ]; then bash -c "$age_enc -o out.age $src"; fi
    measure $data "age" extract $bytes "rm -f out.bin" "$age_dec -o out.bin out.age"
  else
    measure $data "tar (no cipher)" pack $bytes "rm -f out.tar" "tar -cf out.tar $src"
    if wanted $data "tar (no cipher)" extract && [ ! -f out.tar ]; then tar -cf out.tar $src; fi
    measure $data "tar (no cipher)" extract $bytes "rm -rf out; mkdir out" "tar -xf out.tar -C out"
    measure $data "tar | openssl enc" pack $bytes "rm -f out.enc" "tar -cf - $src | $ossl -out out.enc"
    if wanted $data "tar | openssl enc" extract && [ ! -f out.enc ]; then bash -c "tar -cf - $src | $ossl -out out.enc"; fi
    measure $data "tar | openssl enc" extract $bytes "rm -rf out; mkdir out" "$ossl -d -in out.enc | tar -xf - -C out"
    measure $data "tar | gpg --symmetric" pack $bytes "rm -f out.gpg" "tar -cf - $src | $gpg_enc -o out.gpg"
    if wanted $data "tar | gpg --symmetric" extract && [ ! -f out.gpg ]; then bash -c "tar -cf - $src | $gpg_enc -o out.gpg"; fi
    measure $data "tar | gpg --symmetric" extract $bytes "rm -rf out; mkdir out" "$gpg_dec out.gpg | tar -xf - -C out"
    measure $data "tar | age" pack $bytes "rm -f out.age" "tar -cf - $src | $age_enc -o out.age"
    if wanted $data "tar | age" extract && [ ! -f out.age ]; then bash -c "tar -cf - $src | $age_enc -o out.age"; fi
    measure $data "tar | age" extract $bytes "rm -rf out; mkdir out" "$age_dec out.age | tar -xf - -C out"
  fi
  rm -rf out out.enc out.gpg out.bin out.age out.tar
done
done

# Per case: median, fastest and slowest time, median peak RSS.
awk -F'\t' '
  function median(list,    n, v, i, j, t) {
    n = split(list, v, " ")
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] + 0 < v[i] + 0) { t = v[i]; v[i] = v[j]; v[j] = t }
    lo = v[1]; hi = v[n]
    return v[int((n + 1) / 2)]
  }
  { key = $1 "\t" $2 "\t" $3; if (!(key in times)) order[++n] = key
    times[key] = times[key] " " $4; rss[key] = rss[key] " " $5; bytes[key] = $6 }
  END {
    for (i = 1; i <= n; i++) {
      k = order[i]; mt = median(times[k]); l = lo; h = hi; mr = median(rss[k])
      printf "%s\t%s\t%s\t%s\t%s\t%s\n", k, mt, l, h, mr, bytes[k]
    }
  }' "$raw" > "$results"

# The table: our reference is vaultpak AES-256 (without compression) for the same data and op.
echo
echo "Medians of $runs runs (fastest..slowest); MB/s of input data; ours/this = vaultpak AES-256 time / this tool's time"
echo
printf '| %-8s | %-24s | %-7s | %8s | %13s | %6s | %12s | %9s |\n' data tool op "wall s" "spread s" "MB/s" "peak RSS MiB" "ours/this"
printf '|%s|%s|%s|%s|%s|%s|%s|%s|\n' ---------- -------------------------- --------- ---------- --------------- -------- -------------- -----------
awk -F"\t" '
  { key = $1 "|" $3; if ($2 == "vaultpak AES-256") ref[key] = $4; line[NR] = $0 }
  END {
    for (i = 1; i <= NR; i++) {
      split(line[i], f, "\t"); key = f[1] "|" f[3]
      mbs = f[4] > 0 ? f[8] / f[4] / 1e6 : 0
      ratio = (key in ref && f[4] > 0) ? sprintf("%.2f", ref[key] / f[4]) : "-"
      tool = f[2]; gsub(/\|/, "\\|", tool)  # a pipe in a Markdown cell is written \|
      printf "| %-8s | %-24s | %-7s | %8.2f | %13s | %6.0f | %12.1f | %9s |\n", f[1], tool, f[3], f[4],
             f[5] ".." f[6], mbs, f[7] / 1024, ratio
      # The fastest peer that enciphers (tar alone is a reference, not a peer).
      if (f[2] !~ /^vaultpak/ && f[2] !~ /no cipher/ && (!(key in best) || f[4] < best[key])) {
        best[key] = f[4]; bestName[key] = f[2]
      }
    }
    print ""
    for (key in ref) if (key in best) {
      split(key, k, "|")
      printf "%-8s %-7s vaultpak AES-256 %.2f s / fastest peer (%s) %.2f s = %.2f\n", k[1], k[2],
             ref[key], bestName[key], best[key], (best[key] > 0 ? ref[key] / best[key] : 0)
    }
  }' "$results"

# The protected container's target: at most 1.1 x the current format's time plus scrypt's fixed
# cost (the protected one-file listing's time less the current one's).
awk -F"\t" '
  { t[$1 "|" $2 "|" $3] = $4 }
  END {
    p = t["key|vaultpak protected|list"]; c = t["key|vaultpak AES-256|list"]
    if (p == "" || c == "") exit
    fixed = p - c
    printf "\nscrypt (N = 2^17, r = 8, p = 1) alone: %.2f s (one-file listing %.2f s protected, %.2f s current)\n", fixed, p, c
    split("file pack|file extract|tree pack|tree extract", cases, "|")
    for (i = 1; i <= 4; i++) {
      split(cases[i], k, " ")
      v2 = t[k[1] "|vaultpak AES-256|" k[2]]; v3 = t[k[1] "|vaultpak protected|" k[2]]
      if (v2 == "" || v3 == "") continue
      limit = 1.1 * v2 + fixed
      printf "%-5s %-7s protected %.2f s, limit 1.1 x %.2f + %.2f = %.2f s: %s (without scrypt %.2f x)\n",
             k[1], k[2], v3, v2, fixed, limit, (v3 <= limit ? "met" : "MISSED"), (v3 - fixed) / v2
    }
  }' "$results"

# The large tree's target: peak RSS at most the index size plus 48 MiB, and time at most that of
# tar | age and of tar | openssl enc, in both directions.
if [ "$large" = 1 ]; then
  awk -F"\t" -v index_bytes="$tree200k_index" '
    $1 == "tree200k" { t[$2 "|" $3] = $4; m[$2 "|" $3] = $7 }
    END {
      limit = index_bytes / 1048576 + 48
      printf "\ntree200k: index %.1f MiB, memory limit %.1f MiB\n", index_bytes / 1048576, limit
      split("pack extract", ops, " ")
      for (i = 1; i <= 2; i++) {
        op = ops[i]; v = t["vaultpak AES-256|" op]; r = m["vaultpak AES-256|" op] / 1024
        if (v == "") continue
        a = t["tar | age|" op]; o = t["tar | openssl enc|" op]
        met = r <= limit && a != "" && o != "" && v <= a && v <= o
        printf "tree200k %-7s vaultpak %.2f s, %.1f MiB; / tar | age %.2f s = %.2f; / tar | openssl enc %.2f s = %.2f: %s\n",
               op, v, r, a, (a > 0 ? v / a : 0), o, (o > 0 ? v / o : 0), (met ? "met" : "MISSED")
      }
    }' "$results"
fi
