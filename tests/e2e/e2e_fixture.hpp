// A throwaway HOME with config.yaml and a kubeconfig for running the built executable against
// a fake cluster on port 443 of a loopback address of the test's own.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/fake_cluster.hpp"
#include "support/mount_namespace.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace e2e {

// A CLI home whose kubeconfig (~/.kube/config) reaches `cluster` through the kubeconfig context
// "lab" (cluster "lab-cluster", user "lab-user", bearer token).
class Home {
 public:
  explicit Home(const support::FakeCluster& cluster)
      : kubeconfig_(dir_.Write(".kube/config", cluster.Kubeconfig("lab"))) {}

  // Writes ~/.config/zarn/config.yaml.
  void WriteConfig(const std::string& yaml) const { dir_.Write(".config/zarn/config.yaml", yaml); }

  // A config whose active kubernetes context "lab" points at `endpoint` ("" = none) with the
  // kubeconfig context "lab", a Supervisor endpoint.
  void UseSupervisor(const std::string& endpoint) const {
    WriteConfig(
        "contexts:\n- name: lab\n  contextType: kubernetes\n  clusterOpts:\n"
        "    endpoint: \"" +
        endpoint + "\"\n    path: " + kubeconfig_.string() +
        "\n    context: lab\n  additionalMetadata:\n    isFerrowEndpoint: true\n"
        "currentContext:\n  kubernetes: lab\n");
  }

  // A config whose active orbal context "proj" has the parent context "lab", whose kubeconfig
  // context of the same name reaches the fake API server.
  void UseProjects() const {
    WriteConfig("contexts:\n- name: lab\n  contextType: kubernetes\n  clusterOpts:\n    path: " +
                kubeconfig_.string() +
                "\n    context: lab\n"
                "- name: proj\n  contextType: orbal\n  additionalMetadata:\n"
                "    parentContextName: lab\n"
                "currentContext:\n  orbal: proj\n");
  }

  // Runs the executable with `args` in this HOME (no colour, no KUBECONFIG, no ZARN_CONFIG),
  // through `wrapper` (a program and its arguments, such as a tracer) when one is given.
  support::ProcessResult Run(std::vector<std::string> args,
                             const std::vector<std::string>& wrapper = {}) const {
    args.insert(args.begin(), NAMESPACES_BIN);
    args.insert(args.begin(), wrapper.begin(), wrapper.end());
    return run(std::move(args));
  }

  // As Run, inside the mount namespace `mounts`.
  support::ProcessResult Run(std::vector<std::string> args,
                             const support::MountNamespace* mounts) const {
    args.insert(args.begin(), NAMESPACES_BIN);
    return run(std::move(args), mounts);
  }

  // As Run, inside `bash -c '"$0" "$@" <shellTail>'`: for example "> /dev/full", or
  // "| head -c 1; exit ${PIPESTATUS[0]}" to have the reader close the pipe early.
  support::ProcessResult RunInShell(std::vector<std::string> args,
                                    const std::string& shellTail) const {
    args.insert(args.begin(), {"/bin/bash", "-c", "\"$0\" \"$@\" " + shellTail, NAMESPACES_BIN});
    return run(std::move(args));
  }

  const std::filesystem::path& Kubeconfig() const { return kubeconfig_; }
  const support::TempDir& Dir() const { return dir_; }

 private:
  support::ProcessResult run(std::vector<std::string> args,
                             const support::MountNamespace* mounts = nullptr) const {
    support::ProcessOptions options;
    options.env = {{"HOME", dir_.Path().string()},
                   {"KUBECONFIG", std::nullopt},
                   {"ZARN_CONFIG", std::nullopt},
                   {"ZARN_CLI_LOG_LEVEL", std::nullopt},
                   {"NO_COLOR", "1"},
                   {"HTTPS_PROXY", std::nullopt},
                   {"https_proxy", std::nullopt},
                   {"NO_PROXY", "*"}};
    options.timeoutSeconds = 120;
    return mounts ? mounts->RunProcess(args, options) : support::RunProcess(args, options);
  }

  support::TempDir dir_;
  std::filesystem::path kubeconfig_;
};

// The lines of `text`.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

}  // namespace e2e
