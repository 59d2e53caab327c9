// Decoding one large list page: the dynamic client's parser against a full JSON tree.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>

#include "kube/rest/dynamic_client.hpp"

namespace {

// A list page of about `bytes` bytes of supervisor-namespace-like objects.
std::string makePage(size_t bytes) {
  std::string page =
      R"({"apiVersion":"orbal.zarn.example/v1alpha2","kind":"SupervisorNamespaceList",)"
      R"("metadata":{"continue":"eyJ2IjoibWV0YS5rOHMuaW8vdjEiLCJydiI6MTIzfQ","resourceVersion":"123"},"items":[)";
  // The size is tested before each append, so the page ends with the first object that reaches the
  // target and overshoots by less than one object plus the closing brackets. A target smaller than
  // the header gives an empty list.
  for (size_t i = 0; page.size() < bytes; ++i) {
    if (i) page += ',';
    std::string n = std::to_string(i);
    // Zeros pad the last uid group to 12 digits: index 123 gets nine of them. The min stops the
    // unsigned subtraction from wrapping to a huge length if the index ever had more than 12
    // digits.
    page +=
        R"({"apiVersion":"orbal.zarn.example/v1alpha2","kind":"SupervisorNamespace","metadata":{"name":"ns-)" +
        n + R"(","namespace":"project-)" + std::to_string(i % 97) +
        R"(","uid":"6f1c2d3e-4b5a-4c6d-8e7f-)" +
        std::string(12 - std::min<size_t>(12, n.size()), '0') + n + R"(","resourceVersion":"9)" +
        n +
        R"(","creationTimestamp":"2026-01-02T03:04:05Z","labels":{"team":"platform","tier":"gold"},)"
        R"("annotations":{"description":"a namespace used by the benchmark with some text in it"}},)"
        R"("spec":{"className":"small","storageClasses":["fast","slow"],"vmClasses":["best-effort-small"]},)"
        R"("status":{"phase":"Created","conditions":[{"type":"Ready","status":"True","lastTransitionTime":"2026-01-02T03:04:05Z"}]}})";
  }
  page += "]}";
  return page;
}

const std::string& page10MB() {
  // Built on the first call and shared by the three benchmarks, which call this before their
  // loops, so building is not timed.
  static const std::string page = makePage(10 * 1024 * 1024);
  return page;
}

void BM_ParseUnstructuredList10MB(benchmark::State& state) {
  const std::string& page = page10MB();
  size_t items = 0;
  for (auto _ : state) {
    auto list = kube::ParseUnstructuredList(page);
    if (!list) state.SkipWithError(list.error().Message().c_str());
    items = list->items.size();
    benchmark::DoNotOptimize(list);
  }
  state.counters["items"] = static_cast<double>(items);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_ParseUnstructuredList10MB)->Unit(benchmark::kMillisecond);

// The same page parsed and turned back into JSON text, as a caller that re-serialises does.
void BM_ParseAndSerialise10MB(benchmark::State& state) {
  const std::string& page = page10MB();
  for (auto _ : state) {
    auto list = kube::ParseUnstructuredList(page);
    // Parsing is timed too; the cost of writing is the difference from
    // BM_ParseUnstructuredList10MB.
    benchmark::DoNotOptimize(list->ToJson());
  }
  // Counts the input's bytes, not those of the text produced.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_ParseAndSerialise10MB)->Unit(benchmark::kMillisecond);

// Reference: a full document tree of the same page.
void BM_NlohmannTree10MB(benchmark::State& state) {
  const std::string& page = page10MB();
  for (auto _ : state) {
    auto doc = nlohmann::json::parse(page);
    // The tree is freed at the end of each iteration, so the figure includes its destruction, as
    // it does for the lists above.
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_NlohmannTree10MB)->Unit(benchmark::kMillisecond);

}  // namespace
