// A fake Supervisor and Kubernetes API server as a program of its own, for the demo and the
// benchmark: serves until SIGTERM or SIGINT.
//
//   fake_cluster --address 127.0.0.50 --port 443 --dir DIR --namespaces 5 --resources 1200
//
// With --foreign-every K, every K-th namespace is served by another control plane
// ("other.<address>"), which a host filter drops: K = 4 keeps 75% of them. With --shape held-out
// the reply is the one that costs a client most: names in two sorted runs, the control plane
// changing at every record, pretty-printed, with a member to ignore in every fifth record
// (support::InterleavedNamespaces, support::PrettyWorkloadsReply); the default is "friendly".
//
// writes DIR/kubeconfig (context "lab", cluster CA and bearer token) and then DIR/ready.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "support/fake_cluster.hpp"

namespace {

bool writeFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out.flush());
}

int usage() {
  std::fprintf(stderr,
               "usage: fake_cluster --dir DIR [--address 127.0.0.1] [--port 443] "
               "[--namespaces N] [--shape friendly|held-out] [--foreign-every K] [--resources N] "
               "[--group G]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> args = {{"--address", "127.0.0.1"},
                                             {"--port", "443"},
                                             {"--namespaces", "5"},
                                             {"--shape", "friendly"},
                                             {"--foreign-every", "0"},
                                             {"--resources", "0"},
                                             {"--group", "orbal.zarn.example"},
                                             {"--dir", ""}};
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!args.contains(argv[i])) return usage();
    args[argv[i]] = argv[i + 1];
  }
  const bool heldOut = args["--shape"] == "held-out";
  if (args["--dir"].empty() || argc % 2 == 0 || (!heldOut && args["--shape"] != "friendly")) {
    return usage();
  }
  const std::string address = args["--address"];

  // Signals are taken by sigwait below; block them before the server thread starts.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  support::FakeClusterConfig config;
  config.apiGroup = args["--group"];
  const int count = std::stoi(args["--namespaces"]);
  auto namespaces = heldOut ? support::InterleavedNamespaces(count, address)
                            : support::NumberedNamespaces(count, address);
  if (const int every = std::stoi(args["--foreign-every"]); every > 0) {
    const std::string other = "other." + address;
    for (std::size_t i = every - 1; i < namespaces.size(); i += every) {
      namespaces[i].masterHost = other;
      namespaces[i].dnsNames = {other};
    }
  }
  config.workloadsBody =
      heldOut ? support::PrettyWorkloadsReply(namespaces) : support::WorkloadsReply(namespaces);
  config.svns = support::NumberedSvns(std::stoi(args["--resources"]));
  try {
    support::FakeCluster cluster(address, static_cast<uint16_t>(std::stoi(args["--port"])),
                                 std::move(config));
    const std::filesystem::path dir = args["--dir"];
    std::filesystem::create_directories(dir);
    if (!writeFile(dir / "kubeconfig", cluster.Kubeconfig("lab")) ||
        !writeFile(dir / "ready", cluster.Url() + "\n")) {
      std::fprintf(stderr, "fake_cluster: cannot write into %s\n", dir.c_str());
      return 1;
    }
    std::fprintf(stderr, "fake_cluster: serving %s\n", cluster.Url().c_str());
    int received = 0;
    sigwait(&signals, &received);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fake_cluster: %s\n", e.what());
    return 1;
  }
  return 0;
}
