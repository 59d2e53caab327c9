#!/usr/bin/env bash
# Side by side, on the same fake servers and kubeconfig: `namespaces get -o json` against
# `kubectl get --raw /xkb/workloads` (100, 10,000, 100,000 and 1,000,000 namespaces, 75% of them
# kept by the host filter; our run includes the kubeconfig write-back, reset before every run),
# the repeat runs of 100,000 and 1,000,000 plain, with --reconcile and with --dry-run,
# and the project listing of 100,000 resources against kubectl's chunked list. Prints the
# median wall time, CPU time (user + system) and peak memory of each, and the ratios of all
# three.
#
# The namespace cases run on two replies: the friendly one (names sorted, one control plane for
# three records in four, compact) and the held-out one (names in two sorted runs, the control
# plane changing at every record between four, pretty-printed, a member to ignore in every
# fifth record). The server prepares each reply before it serves, so that its wall time is not
# ours. BENCH_SHAPES and BENCH_COUNTS choose the cases (defaults below); the repeat runs are
# those of 100,000 namespaces and more.
#   tools/bench_vs_kubectl.sh path/to/namespaces [runs]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin="$(realpath "${1:?usage: bench_vs_kubectl.sh path/to/namespaces [runs]}")"
runs="${2:-5}"
command -v kubectl >/dev/null || { echo "bench: kubectl is needed as the peer" >&2; exit 1; }

fake="$(dirname "$bin")/fake_cluster"
if [ ! -x "$fake" ]; then
  # Benchmark builds leave the tests (and with them the fake server) out: build it apart.
  cmake -S "$root" -B "$root/build-bench-tools" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$root/build-bench-tools" --target fake_cluster >/dev/null
  fake="$root/build-bench-tools/bin/fake_cluster"
fi

who=bench start_wait=600
source "$root/tools/fake_servers.sh"

export HOME="$work/home"
unset KUBECONFIG ZARN_CLI_LOG_LEVEL HTTPS_PROXY https_proxy
export NO_PROXY='*'
mkdir -p "$HOME"

# measure OUT CMD...: one run; prints "wall cpu maxrss_kib", output to OUT. Wall time to the
# millisecond (GNU time rounds it to 10 ms), CPU time and peak memory from the child's rusage.
measure() {
  local out="$1"; shift
  python3 - "$out" "$work/stderr" "$@" <<'PY' || { echo "bench: failed: $*" >&2; cat "$work/stderr" >&2; exit 1; }
import os, subprocess, sys, time
out, err, cmd = sys.argv[1], sys.argv[2], sys.argv[3:]
with open(out, "wb") as o, open(err, "wb") as e:
    start = time.perf_counter()
    child = subprocess.Popen(cmd, stdout=o, stderr=e)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
child.returncode = os.waitstatus_to_exitcode(status)
if child.returncode != 0:
    sys.exit(1)
print(f"{wall:.3f} {usage.ru_utime + usage.ru_stime:.3f} {usage.ru_maxrss}")
PY
}

# median of the runs' wall, cpu and memory columns: "wall cpu mib".
median() {
  sort -n -k1 "$1" | awk '{w[NR]=$1} END {print w[int((NR+1)/2)]}' >"$work/m.w"
  sort -n -k2 "$1" | awk '{c[NR]=$2} END {print c[int((NR+1)/2)]}' >"$work/m.c"
  sort -n -k3 "$1" | awk '{m[NR]=$3} END {printf "%.1f\n", m[int((NR+1)/2)]/1024}' >"$work/m.m"
  echo "$(cat "$work/m.w") $(cat "$work/m.c") $(cat "$work/m.m")"
}

# supervisor_config NAME ADDRESS: a config.yaml whose kubernetes context uses NAME's kubeconfig.
supervisor_config() {
  cat >"$work/$1.yaml" <<YAML
contexts:
- name: lab
  contextType: kubernetes
  clusterOpts:
    endpoint: https://$2
    path: $work/$1.kubeconfig
    context: lab
  additionalMetadata:
    isFerrowEndpoint: true
currentContext:
  kubernetes: lab
YAML
}

printf '%-40s %-9s %9s %9s %10s\n' "case" "tool" "wall s" "cpu s" "peak MiB"
report() {  # case tool "wall cpu mib"
  read -r w c m <<<"$3"
  printf '%-40s %-9s %9s %9s %10s\n' "$1" "$2" "$w" "$c" "$m"
}
ratio() {  # label ours theirs
  read -r w1 c1 m1 <<<"$2"; read -r w2 c2 m2 <<<"$3"
  awk -v l="$1" -v w1="$w1" -v w2="$w2" -v c1="$c1" -v c2="$c2" -v m1="$m1" -v m2="$m2" \
    'function r(a,b){return b>0 ? sprintf("%.2fx", a/b) : "n/a"}
     BEGIN {printf "%-40s %-9s %9s %9s %10s\n", l, "ratio", r(w1,w2), r(c1,c2), r(m1,m2)}'
}

# Every fourth namespace is served by another control plane, which the host filter drops: the
# program prints and writes 75% of what the server sends.
kept() { echo $(($1 - $1 / 4)); }

# The first run against COUNT namespaces of reply SHAPE, next to kubectl; sets `first` to our
# figures and `name` to the case's server.
first_case() {  # count shape
  local count="$1" shape="$2"
  name="ns$1-$2"
  start_server "$name" "127.0.0.$address" --namespaces "$count" --shape "$shape" \
    --foreign-every 4
  supervisor_config "$name" "127.0.0.$address"
  address=$((address + 1))
  : >"$work/ours"; : >"$work/theirs"
  for _ in $(seq "$runs"); do
    cp "$work/$name/kubeconfig" "$work/$name.kubeconfig"
    ZARN_CONFIG="$work/$name.yaml" measure "$work/out.json" "$bin" get -o json >>"$work/ours"
    measure "$work/raw.json" kubectl --kubeconfig "$work/$name/kubeconfig" get --raw /xkb/workloads \
      >>"$work/theirs"
  done
  local rows
  rows=$(python3 -c 'import json,sys; print(len(json.load(open(sys.argv[1]))))' "$work/out.json")
  [ "$rows" = "$(kept "$count")" ] ||
    { echo "bench: expected $(kept "$count") namespaces, printed $rows" >&2; exit 1; }
  local theirs
  first=$(median "$work/ours"); theirs=$(median "$work/theirs")
  report "get -o json, $count $shape" namespaces "$first"
  report "get --raw, $count $shape" kubectl "$theirs"
  ratio "namespaces / kubectl" "$first" "$theirs"
}

# The repeat run of COUNT namespaces (first_case ran before it): a kubeconfig that already holds
# the contexts an earlier run wrote, as it is for anyone who runs `get` a second time, copied
# back before every run, outside the timing. Then the same with --reconcile (which also looks
# for contexts of namespaces no longer listed: none here) and with --dry-run.
repeat_case() {
  local contexts repeat theirs variant
  cp "$work/$name/kubeconfig" "$work/$name.kubeconfig"
  ZARN_CONFIG="$work/$name.yaml" "$bin" get -o json >/dev/null
  cp "$work/$name.kubeconfig" "$work/filled.kubeconfig"
  contexts=$(grep -c '^- context:' "$work/filled.kubeconfig" || true)
  : >"$work/ours"; : >"$work/theirs"
  for _ in $(seq "$runs"); do
    cp "$work/filled.kubeconfig" "$work/$name.kubeconfig"
    ZARN_CONFIG="$work/$name.yaml" measure "$work/out.json" "$bin" get -o json >>"$work/ours"
    measure "$work/raw.json" kubectl --kubeconfig "$work/filled.kubeconfig" get --raw \
      /xkb/workloads >>"$work/theirs"
  done
  repeat=$(median "$work/ours"); theirs=$(median "$work/theirs")
  report "repeat run, $contexts contexts, $shape" namespaces "$repeat"
  # The repeat run's memory bound: 1.5 times the kubeconfig's size, plus 32 MiB.
  awk -v b="$(stat -c %s "$work/filled.kubeconfig")" -v p="$(echo "$repeat" | cut -d' ' -f3)" \
    'BEGIN { l = 1.5 * b / 1048576 + 32; printf "%-40s %-9s %9s %9s %10.1f  (%s)\n", \
      "peak bound, " b " byte kubeconfig", "bound", "", "", l, p <= l ? "met" : "exceeded" }'
  report "get --raw, same kubeconfig" kubectl "$theirs"
  ratio "namespaces / kubectl" "$repeat" "$theirs"
  ratio "repeat / first run" "$repeat" "$first"
  for variant in --reconcile --dry-run; do
    : >"$work/ours"
    for _ in $(seq "$runs"); do
      cp "$work/filled.kubeconfig" "$work/$name.kubeconfig"
      ZARN_CONFIG="$work/$name.yaml" measure "$work/out.json" "$bin" get -o json "$variant" \
        >>"$work/ours"
    done
    cmp -s "$work/filled.kubeconfig" "$work/$name.kubeconfig" ||
      { echo "bench: $variant changed a kubeconfig that had nothing to change" >&2; exit 1; }
    report "repeat run $variant" namespaces "$(median "$work/ours")"
    ratio "${variant#--} / repeat run" "$(median "$work/ours")" "$repeat"
  done
}

address=60
for shape in ${BENCH_SHAPES:-friendly held-out}; do
  for count in ${BENCH_COUNTS:-100 10000 100000 1000000}; do
    first_case "$count" "$shape"
    if ((count >= 100000)); then repeat_case; fi
    kill "${pids[-1]}" && wait "${pids[-1]}" || true  # its reply is held in memory
  done
done

# Start-up: `version` and a completion request against a bare C++ program linked with
# libstdc++ (the floor of any process here).
printf '#include <iostream>\nint main() { std::cout << "x\\n"; }\n' >"$work/bare.cpp"
c++ -O2 -o "$work/bare" "$work/bare.cpp"
: >"$work/bare.t"; : >"$work/version.t"; : >"$work/complete.t"
for _ in $(seq $((runs * 4))); do
  measure "$work/bare.out" "$work/bare" >>"$work/bare.t"
  measure "$work/version.out" "$bin" version >>"$work/version.t"
  measure "$work/complete.out" "$bin" __complete get "" >>"$work/complete.t"
done
bare=$(median "$work/bare.t")
report "bare C++ program" bare "$bare"
report "namespaces version" namespaces "$(median "$work/version.t")"
ratio "version / bare" "$(median "$work/version.t")" "$bare"
report "namespaces __complete get \"\"" namespaces "$(median "$work/complete.t")"
ratio "__complete / bare" "$(median "$work/complete.t")" "$bare"

# The project listing: 100,000 resources in pages of 500.
start_server listing "127.0.0.$address" --namespaces 0 --resources 100000
cat >"$work/listing.yaml" <<YAML
contexts:
- name: lab
  contextType: kubernetes
  clusterOpts:
    path: $work/listing/kubeconfig
    context: lab
- name: projects
  contextType: orbal
  additionalMetadata:
    parentContextName: lab
currentContext:
  orbal: projects
YAML
: >"$work/ours"; : >"$work/theirs"
listRuns=$(( runs < 3 ? runs : 3 ))
for _ in $(seq "$listRuns"); do
  ZARN_CONFIG="$work/listing.yaml" measure "$work/list.txt" "$bin" get >>"$work/ours"
  measure "$work/names.txt" kubectl --kubeconfig "$work/listing/kubeconfig" get \
    supervisornamespaces.orbal.zarn.example -A --field-selector status.phase=Created \
    --chunk-size=500 -o name >>"$work/theirs"
done
[ "$(($(wc -l <"$work/list.txt") - 1))" = 100000 ] || { echo "bench: listing incomplete" >&2; exit 1; }
[ "$(wc -l <"$work/names.txt")" = 100000 ] || { echo "bench: kubectl listing incomplete" >&2; exit 1; }
ours=$(median "$work/ours"); theirs=$(median "$work/theirs")
report "listing, 100000 resources" namespaces "$ours"
report "listing (chunk 500), 100000" kubectl "$theirs"
ratio "namespaces / kubectl" "$ours" "$theirs"
