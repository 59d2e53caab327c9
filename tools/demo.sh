#!/usr/bin/env bash
# The main job end to end: starts a fake Supervisor and a fake Kubernetes API server on
# loopback (real TLS, port 443; ./dev runs it in a network namespace of its own when not root),
# prepares a throwaway HOME, runs `namespaces get` in its forms and the project listing, shows
# the contexts added to the kubeconfig, and stops the servers.
#   tools/demo.sh path/to/namespaces
set -euo pipefail
bin="$(realpath "${1:?usage: demo.sh path/to/namespaces}")"
fake="$(dirname "$bin")/fake_cluster"
[ -x "$fake" ] || { echo "demo: $fake is missing (./dev demo builds it)" >&2; exit 1; }

who=demo start_wait=100
source "$(dirname "${BASH_SOURCE[0]}")/fake_servers.sh"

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
