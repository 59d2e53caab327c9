#!/usr/bin/env bash
# The main job end to end: starts a fake Supervisor and a fake Kubernetes API server on
# loopback (real TLS, port 443), prepares a throwaway HOME, runs `namespaces get` in its forms
# and the project listing, shows the contexts added to the kubeconfig, and stops the servers.
#   tools/demo.sh path/to/namespaces
set -euo pipefail
bin="$(realpath "${1:?usage: demo.sh path/to/namespaces}")"
fake="$(dirname "$bin")/fake_cluster"
[ -x "$fake" ] || { echo "demo: $fake is missing (build the default CMake targets)" >&2; exit 1; }

work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

# start_server NAME ADDRESS ARGS...: runs a fake cluster and waits (at most 10 s) until it serves.
start_server() {
  local name="$1" address="$2"; shift 2
  "$fake" --address "$address" --port 443 --dir "$work/$name" "$@" 2>"$work/$name.log" &
  pids+=("$!")
  for _ in $(seq 100); do
    [ -f "$work/$name/ready" ] && return 0
    kill -0 "${pids[-1]}" 2>/dev/null || break
    sleep 0.1
  done
  echo "demo: the fake $name did not start:" >&2
  cat "$work/$name.log" >&2
  exit 1
}

supervisor=127.0.0.50
apiserver=127.0.0.51
start_server supervisor "$supervisor" --namespaces 5
start_server apiserver "$apiserver" --namespaces 0 --resources 12

export HOME="$work/home"
unset KUBECONFIG ZARN_CONFIG ZARN_CLI_LOG_LEVEL HTTPS_PROXY https_proxy
export NO_PROXY='*'
mkdir -p "$HOME/.kube" "$HOME/.config/zarn"
cp "$work/supervisor/kubeconfig" "$HOME/.kube/config"
cp "$work/apiserver/kubeconfig" "$HOME/.kube/projects"
cat >"$HOME/.config/zarn/config.yaml" <<YAML
contexts:
- name: lab
  contextType: kubernetes
  clusterOpts:
    endpoint: https://$supervisor
    path: $HOME/.kube/config
    context: lab
  additionalMetadata:
    isFerrowEndpoint: true
currentContext:
  kubernetes: lab
YAML
cat >"$HOME/.config/zarn/projects.yaml" <<YAML
contexts:
- name: lab
  contextType: kubernetes
  clusterOpts:
    path: $HOME/.kube/projects
    context: lab
- name: projects
  contextType: orbal
  additionalMetadata:
    parentContextName: lab
currentContext:
  orbal: projects
YAML

step() { printf '\n\033[1m$ %s\033[0m\n' "$*"; }

step "namespaces get"
"$bin" get
step "namespaces get -o table"
"$bin" get -o table
step "kubectl config get-contexts   # one context per namespace, current context unchanged"
if command -v kubectl >/dev/null; then
  kubectl config get-contexts
else
  grep -E '^  name: |^current-context' "$HOME/.kube/config"
fi
step "namespaces get -o table   # an orbal context: the project listing"
ZARN_CONFIG="$HOME/.config/zarn/projects.yaml" "$bin" get -o table
