// Kubeconfig load, serialise, write and merge on a file with many contexts.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdio>
#include <filesystem>

#include "kube/kubeconfig/kubeconfig.hpp"

namespace {

namespace fs = std::filesystem;

// A kubeconfig with `contexts` contexts over a handful of clusters and users, as the
// namespaces write-back produces them.
kube::Kubeconfig makeConfig(int contexts) {
  kube::Kubeconfig config;
  for (int i = 0; i < 4; ++i) {
    std::string n = "cluster-" + std::to_string(i);
    config.clusters[n] = {.server = "https://10.0.0." + std::to_string(i) + ":6443",
                          .certificateAuthorityData = std::string(1200, 'C')};
    config.authInfos["user-" + std::to_string(i)] = {.token = "abcdef0123456789abcdef0123456789"};
  }
  for (int i = 0; i < contexts; ++i) {
    std::string ns = "namespace-" + std::to_string(i);
    config.contexts.Set("lab-" + ns, {.cluster = "cluster-" + std::to_string(i % 4),
                                      .authInfo = "user-" + std::to_string(i % 4),
                                      .namespace_ = ns});
  }
  config.currentContext = "lab-namespace-0";
  return config;
}

struct TempFile {
  TempFile() {
    char tmpl[] = "/tmp/kubeconfig-bench-XXXXXX";
    dir = mkdtemp(tmpl);
    path = dir / "config";
  }
  ~TempFile() { fs::remove_all(dir); }
  fs::path dir, path;
};

void BM_Load(benchmark::State& state) {
  std::string text = kube::SerializeKubeconfig(makeConfig(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    auto config = kube::LoadKubeconfig(text);
    if (!config) state.SkipWithError(config.error().Message().c_str());
    benchmark::DoNotOptimize(config);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// The same document with its contexts list indented by two spaces: the same YAML, which the
// line reader of the list's usual form leaves to the YAML tree (the cost before that reader).
void BM_LoadIndented(benchmark::State& state) {
  const std::string usual = kube::SerializeKubeconfig(makeConfig(static_cast<int>(state.range(0))));
  std::string text;
  bool inList = false;
  for (std::size_t at = 0; at < usual.size();) {
    const std::size_t end = usual.find('\n', at) + 1;
    const std::string_view line(usual.data() + at, end - at);
    if (line != "contexts:\n" && !line.starts_with(' ') && !line.starts_with('-')) inList = false;
    text.append(inList ? "  " : "").append(line);
    if (line == "contexts:\n") inList = true;
    at = end;
  }
  for (auto _ : state) {
    auto config = kube::LoadKubeconfig(text);
    if (!config) state.SkipWithError(config.error().Message().c_str());
    benchmark::DoNotOptimize(config);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_Serialize(benchmark::State& state) {
  kube::Kubeconfig config = makeConfig(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(kube::SerializeKubeconfig(config));
}

void BM_Write(benchmark::State& state) {
  kube::Kubeconfig config = makeConfig(static_cast<int>(state.range(0)));
  TempFile file;
  for (auto _ : state) {
    if (auto err = kube::WriteKubeconfigFile(config, file.path))
      state.SkipWithError(err.Message().c_str());
  }
}

// The whole write-back: lock, load the file, add a context, merge (re-reads the file for its
// current context) and write.
void BM_LoadAddMergeWrite(benchmark::State& state) {
  TempFile file;
  if (auto err =
          kube::WriteKubeconfigFile(makeConfig(static_cast<int>(state.range(0))), file.path)) {
    state.SkipWithError(err.Message().c_str());
    return;
  }
  for (auto _ : state) {
    auto lock = kube::KubeconfigLock::Acquire(file.path);
    auto config = kube::LoadKubeconfigFile(file.path);
    if (!lock || !config) {
      state.SkipWithError("load failed");
      break;
    }
    config->contexts.Set("lab-extra",
                         {.cluster = "cluster-0", .authInfo = "user-0", .namespace_ = "extra"});
    if (auto err = kube::MergeKubeConfigWithoutSwitchContextLocked(std::move(*config), {}, *lock)) {
      state.SkipWithError(err.Message().c_str());
    }
  }
}

BENCHMARK(BM_Load)->Arg(5000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadIndented)->Arg(5000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Serialize)->Arg(5000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write)->Arg(5000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadAddMergeWrite)->Arg(5000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
