// Decoding costs of the two replies the plugin reads: the Supervisor's workload array and one
// page of supervisor-namespace resources.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "namespaces/project_namespaces.hpp"
#include "namespaces/supervisor_display.hpp"
#include "namespaces/supervisor_reply.hpp"
#include "runtime/output/output_writer.hpp"

namespace {

std::string workloadsReply(int count) {
  std::string out = "[";
  char buffer[256];
  for (int i = 0; i < count; ++i) {
    std::snprintf(buffer, sizeof buffer,
                  "%s{\"namespace\":\"ns-%06d\",\"master_host\":\"10.0.0.1\","
                  "\"control_plane_api_server_port\":6443,\"control_plane_DNS_names\":"
                  "[\"sup.example.com\",\"alt.sup.example.com\"],\"config_status\":\"RUNNING\"}",
                  i > 0 ? "," : "", i);
    out += buffer;
  }
  return out + "]";
}

// The reply that costs a client most: names "ns-<n>" in numeric order (two sorted runs), the
// control plane changing at every record between four, pretty-printed, and a member to ignore
// in every fifth record.
std::string heldOutReply(int count) {
  std::string out = "[";
  char buffer[512];
  for (int i = 0; i < count; ++i) {
    const int plane = (i + i / 4) % 4;
    std::snprintf(buffer, sizeof buffer,
                  "%s\n  {\n    \"namespace\": \"ns-%d\",\n%s    \"master_host\": \"10.0.0.%d\",\n"
                  "    \"control_plane_api_server_port\": %d,\n    \"control_plane_DNS_names\": [\n"
                  "      \"sup.example.com\",\n      \"alt%d.sup.example.com\"\n    ],\n"
                  "    \"config_status\": \"RUNNING\"\n  }",
                  i > 0 ? "," : "", count / 10 + i,
                  i % 5 == 4 ? "    \"labels\": {\n      \"team\": \"platform\"\n    },\n" : "",
                  plane, 6443 + plane, plane);
    out += buffer;
  }
  return out + "\n]\n";
}

std::string listPage(int count) {
  std::string out =
      "{\"apiVersion\":\"orbal.zarn.example/v1alpha2\",\"kind\":\"List\","
      "\"metadata\":{\"continue\":\"offset-500\"},\"items\":[";
  char buffer[512];
  for (int i = 0; i < count; ++i) {
    std::snprintf(
        buffer, sizeof buffer,
        "%s{\"apiVersion\":\"orbal.zarn.example/v1alpha2\",\"kind\":\"SupervisorNamespace\","
        "\"metadata\":{\"name\":\"svns-%06d\",\"namespace\":\"project-%d\",\"uid\":\"u-%d\","
        "\"labels\":{\"a\":\"b\"}},\"spec\":{\"className\":\"small\"},"
        "\"status\":{\"phase\":\"Created\",\"conditions\":[{\"type\":\"Ready\"}]}}",
        i > 0 ? "," : "", i, i % 10, i);
    out += buffer;
  }
  return out + "]}";
}

void BM_ParseNamespaces(benchmark::State& state) {
  const std::string reply = workloadsReply(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::string body = reply;
    auto records = namespaces::ParseNamespaces(body);
    benchmark::DoNotOptimize(records);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
}
BENCHMARK(BM_ParseNamespaces)->Arg(100)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A reply as it arrives from the network, 16 KB pieces with its size announced first, decoded
// into the list the command keeps.
void streamReply(benchmark::State& state, const std::string& reply) {
  constexpr std::size_t kPiece = 16 * 1024;
  for (auto _ : state) {
    namespaces::NamespaceStreamDecoder decoder;
    decoder.ExpectBytes(reply.size());
    for (std::size_t at = 0; at < reply.size(); at += kPiece) {
      benchmark::DoNotOptimize(decoder.Feed(std::string_view(reply).substr(at, kPiece)));
    }
    auto records = decoder.FinishList();
    benchmark::DoNotOptimize(records);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
}

void BM_StreamNamespaces(benchmark::State& state) {
  streamReply(state, workloadsReply(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_StreamNamespaces)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The held-out reply: names in two sorted runs, the control plane changing at every record.
void BM_StreamNamespacesHeldOut(benchmark::State& state) {
  streamReply(state, heldOutReply(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_StreamNamespacesHeldOut)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_DecodeSvnsPage(benchmark::State& state) {
  const std::string page = listPage(500);
  for (auto _ : state) {
    std::string body = page;
    auto list = namespaces::DecodeSvnsList(body);
    benchmark::DoNotOptimize(list);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_DecodeSvnsPage)->Unit(benchmark::kMicrosecond);

std::vector<namespaces::KrelsoSupervisorNamespace> decodedRecords(int count) {
  std::string body = workloadsReply(count);
  return namespaces::ParseNamespaces(body).value();
}

// `-o json` of a decoded reply as the command prints it.
void BM_DisplayNamespacesJSON(benchmark::State& state) {
  const namespaces::NamespaceList list(decodedRecords(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    std::ostringstream out;
    namespaces::displayNamespaces("json", out, list);
    benchmark::DoNotOptimize(out.view().size());
  }
}
BENCHMARK(BM_DisplayNamespacesJSON)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same bytes through the output layer's object writer (records turned into a value tree).
void BM_ObjectWriterNamespacesJSON(benchmark::State& state) {
  const auto records = decodedRecords(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::ostringstream out;
    runtime::NewObjectWriter(out, runtime::kOutputJSON, runtime::ToValue(records))->Render();
    benchmark::DoNotOptimize(out.view().size());
  }
}
BENCHMARK(BM_ObjectWriterNamespacesJSON)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
