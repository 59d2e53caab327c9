# Sourced by the demo and the benchmark: a scratch directory and fake servers that are stopped,
# by PID, when the script exits. Needs `fake` (the fake_cluster binary) and `who` (the name
# messages start with); `start_wait` is how many tenths of a second a server may take to start.
work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

# start_server NAME ADDRESS ARGS...: runs a fake cluster on ADDRESS:443 and waits until it serves.
start_server() {
  local name="$1" address="$2"; shift 2
  "$fake" --address "$address" --port 443 --dir "$work/$name" "$@" 2>"$work/$name.log" &
  pids+=("$!")
  for _ in $(seq "${start_wait:-100}"); do
    [ -f "$work/$name/ready" ] && return 0
    kill -0 "${pids[-1]}" 2>/dev/null || break
    sleep 0.1
  done
  echo "$who: the fake $name did not start:" >&2
  cat "$work/$name.log" >&2
  exit 1
}
