// Reading a configuration file of 1,000 contexts and answering GetActiveContext, lock included.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/yaml.hpp"
#include "base/yaml_doc.hpp"
#include "runtime/config/store.hpp"
#include "runtime/config/store_internal.hpp"

namespace {

// Builds a YAML configuration of a given number of contexts and times reading it, first end to end
// through GetActiveContext on a real file, then stage by stage on text in memory. The parse
// benchmarks time text to tree; the decode ones parse and prepare once before their loop and time
// only the conversion. Both routes get the same text, so their figures can be compared.
std::string configWithContexts(int count) {
  std::string text = "contexts:\n";
  for (int i = 0; i < count; ++i) {
    std::string n = std::to_string(i);
    // The endpoint's third number wraps at 250 to stay a valid octet: context 999 gets 10.0.249.1.
    // Names and tokens use the index itself and so differ in each context.
    text += "- name: ctx-" + n +
            "\n  contextType: kubernetes\n"
            "  clusterOpts:\n    endpoint: https://10.0." +
            std::to_string(i % 250) +
            ".1\n"
            "    path: /home/user/.kube/config\n    context: ctx-" +
            n +
            "-admin\n"
            "  globalOpts:\n    endpoint: https://api.example.com\n    auth:\n"
            "      issuer: https://issuer.example.com/oauth\n      userName: user" +
            n +
            "\n"
            "      permissions: [read, write]\n      accessToken: eyQaoUjfSbNXDvK3KjS7.token" +
            n +
            "\n"
            "      expiration: 2030-01-02T03:04:05Z\n      type: id-token\n"
            "  additionalMetadata:\n    isFerrowEndpoint: true\n    parentContextName: ctx-" +
            n + "\n";
  }
  // Names the last entry, ctx-999 for 1000 contexts, so a search from the front passes all the
  // others. A count below 1 would name an entry that is not there.
  text += "currentContext:\n  kubernetes: ctx-" + std::to_string(count - 1) + "\n";
  return text;
}

// A temporary HOME holding the configuration file for the whole run.
struct Home {
  Home() {
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/config-bench-XXXXXX";
    dir = ::mkdtemp(pattern);
    std::filesystem::create_directories(dir / ".config/zarn");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before a benchmark reads it.
    std::ofstream(dir / ".config/zarn/config.yaml") << configWithContexts(1000);
    ::setenv("HOME", dir.c_str(), 1);
    ::unsetenv("ZARN_CONFIG");
  }
  ~Home() { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
};

void BM_GetActiveContext1000(benchmark::State& state) {
  // Static because the library may call this function several times while it settles the iteration
  // count: the file is written once, and the directory is removed at exit.
  static Home home;
  state.counters["bytes"] =
      static_cast<double>(std::filesystem::file_size(home.dir / ".config/zarn/config.yaml"));
  for (auto _ : state) {
    auto context = runtime::GetActiveContext("kubernetes");
    if (!context) state.SkipWithError(context.error().Message().c_str());
    benchmark::DoNotOptimize(context);
  }
}
BENCHMARK(BM_GetActiveContext1000)->Unit(benchmark::kMillisecond);

// The stages inside, on the fast route GetActiveContext takes: parsing the text into the fast
// tree, and decoding that tree.
void BM_ParseFast1000(benchmark::State& state) {
  std::string text = configWithContexts(1000);
  for (auto _ : state) benchmark::DoNotOptimize(base::YamlDoc::ParseFast(text));
}
BENCHMARK(BM_ParseFast1000)->Unit(benchmark::kMillisecond);

void BM_DecodeFast1000(benchmark::State& state) {
  auto document = runtime::internal::parseConfigText(configWithContexts(1000));
  // Keeps a document that came by the other route from being timed under this name.
  if (!document || !document->Fast()) state.SkipWithError("the fast parser refused the document");
  // Outside the loop, so the cost of preparing is not in the figure.
  auto prepared = runtime::internal::prepareClientConfigNode(std::move(*document));
  for (auto _ : state)
    benchmark::DoNotOptimize(runtime::internal::convertNodeToClientConfig(*prepared));
}
BENCHMARK(BM_DecodeFast1000)->Unit(benchmark::kMillisecond);

// The same two stages through yaml-cpp, the route of documents the fast parser leaves to it
// (anchors, tags, multi-line flow collections...).
void BM_ParseYaml1000(benchmark::State& state) {
  std::string text = configWithContexts(1000);
  for (auto _ : state) benchmark::DoNotOptimize(base::YamlDoc::ParseSlow(text));
}
BENCHMARK(BM_ParseYaml1000)->Unit(benchmark::kMillisecond);

void BM_Decode1000(benchmark::State& state) {
  // The extra argument sets this apart from BM_DecodeFast1000: it asks for the yaml-cpp tree
  // although the fast parser could take this text.
  auto document = runtime::internal::parseConfigText(configWithContexts(1000), true);
  auto prepared = runtime::internal::prepareClientConfigNode(std::move(*document));
  for (auto _ : state)
    benchmark::DoNotOptimize(runtime::internal::convertNodeToClientConfig(*prepared));
}
BENCHMARK(BM_Decode1000)->Unit(benchmark::kMillisecond);

}  // namespace
