// Placeholder so the library builds before it has sources; remove when adding the first.
namespace { [[maybe_unused]] int anchor_kube_kubeconfig = 0; }
