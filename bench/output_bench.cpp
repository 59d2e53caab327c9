// Rendering 100,000 rows of four columns through the row writer (table, JSON, YAML) and
// 100,000 records through the object writer (JSON, YAML).
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "runtime/output/output_writer.hpp"

namespace {

// Times rendering the same records in two ways: rowWriter adds them to a writer one row at a time,
// while objectWriter first turns the whole vector into one value. Both get the records from
// namespaces() and use a new stream and writer in each iteration, and the format name given at
// registration selects the output.
constexpr int kRows = 100000;

struct Namespace {
  std::string name;
  std::string controlPlane;
  int port = 0;
  std::string project;
  static constexpr auto kRecordFields = std::tuple{
      runtime::Field{"name", &Namespace::name},
      runtime::Field{"control_plane", &Namespace::controlPlane},
      runtime::Field{"port", &Namespace::port}, runtime::Field{"project", &Namespace::project}};
};

const std::vector<Namespace>& namespaces() {
  // Filled once, on the first call, which both writers make before their timed loops.
  static const std::vector<Namespace> all = [] {
    std::vector<Namespace> out;
    out.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
      // Ports and projects repeat while names do not: row 100 is namespace-100 with port 445 and
      // project-3.
      out.push_back({"namespace-" + std::to_string(i), "supervisor.example.internal", 443 + i % 7,
                     "project-" + std::to_string(i % 97)});
    }
    return out;
  }();
  return all;
}

void rowWriter(benchmark::State& state, const char* format) {
  const auto& all = namespaces();
  for (auto _ : state) {
    std::ostringstream out;
    auto writer = runtime::NewOutputWriterWithOptions(out, format, {runtime::WithAutoStringify()},
                                                      {"NAME", "CONTROL PLANE", "PORT", "PROJECT"});
    for (const auto& ns : all) writer->AddRow({ns.name, ns.controlPlane, ns.port, ns.project});
    writer->Render();
    // str() copies the whole text, and that copy is part of the time.
    benchmark::DoNotOptimize(out.str().size());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void objectWriter(benchmark::State& state, const char* format) {
  const auto& all = namespaces();
  for (auto _ : state) {
    std::ostringstream out;
    // The conversion to a value is inside the loop, so it counts as part of this route's cost.
    runtime::NewObjectWriter(out, format, runtime::ToValue(all))->Render();
    benchmark::DoNotOptimize(out.str().size());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

BENCHMARK_CAPTURE(rowWriter, table, "table")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rowWriter, json, "json")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rowWriter, yaml, "yaml")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rowWriter, listtable, "listtable")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(objectWriter, json, "json")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(objectWriter, yaml, "yaml")->Unit(benchmark::kMillisecond);

}  // namespace
