// `-o json` of the Supervisor's namespaces bypasses the output layer's object writer on
// purpose: written straight from the records, the same bytes for 100,000 namespaces take 88 ms
// of CPU instead of the object writer's 410 ms (bench/namespaces_bench.cpp,
// BM_DisplayNamespacesJSON against BM_ObjectWriterNamespacesJSON), which would be more than
// everything else the command does. Tests hold both to the same bytes.
#include "namespaces/supervisor_display.hpp"

#include <algorithm>

#include "base/text_escape.hpp"
#include "runtime/output/format_number.hpp"
#include "runtime/output/output_writer.hpp"
#include "runtime/output/render.hpp"

namespace namespaces {
namespace {

// The object writer's JSON of `records`, written straight from the records (the object writer
// first turns every record into a value tree).
void writeJSON(std::ostream& out, const std::vector<KrelsoSupervisorNamespace>& records) {
  runtime::OutputSink sink(out);
  std::string& text = sink.Text();
  if (records.empty()) text += "[]";
  for (std::size_t i = 0; i < records.size(); ++i) {
    const KrelsoSupervisorNamespace& record = records[i];
    text += i == 0 ? "[\n  {\n    \"namespace\": " : ",\n  {\n    \"namespace\": ";
    base::AppendJsonString(text, record.Namespace);
    text += ",\n    \"master_host\": ";
    base::AppendJsonString(text, record.MasterHost);
    text += ",\n    \"control_plane_api_server_port\": ";
    runtime::AppendInt(text, record.ControlPlaneAPIServerPort);
    text += ",\n    \"control_plane_DNS_names\": ";
    const auto& names = record.ControlPlaneDNSNames;
    if (names.empty()) text += "[]";
    for (std::size_t n = 0; n < names.size(); ++n) {
      text += n == 0 ? "[\n      " : ",\n      ";
      base::AppendJsonString(text, names[n]);
      if (n + 1 == names.size()) text += "\n    ]";
    }
    text += "\n  }";
    if (i + 1 == records.size()) text += "\n]";
    sink.Step();
  }
  sink.Flush();
  out.flush();
}

}  // namespace

void printNamespaceList(std::ostream& out, const std::vector<KrelsoSupervisorNamespace>& records) {
  std::string text = "You have access to the following namespaces:\n";
  for (const auto& record : records) {
    text += '\t';
    text += record.Namespace;
    text += '\n';
  }
  out << text;
}

void displayNamespaces(std::string_view outputFormat, std::ostream& out,
                       const std::vector<KrelsoSupervisorNamespace>& records) {
  const std::string format(outputFormat);
  if (format == runtime::kOutputJSON) {
    writeJSON(out, records);
    return;
  }
  if (format == runtime::kOutputYAML) {
    runtime::NewObjectWriter(out, format, runtime::ToValue(records))->Render();
    return;
  }
  auto writer = runtime::NewOutputWriterWithOptions(
      out, format, {runtime::WithAutoStringify()},
      {"NAME", "MASTER HOST", "ControlPlane APIServer Port", "ControlPlane DNS Names"});
  for (const auto& record : records) {
    writer->AddRow({record.Namespace, record.MasterHost, record.ControlPlaneAPIServerPort,
                    runtime::ToValue(record.ControlPlaneDNSNames)});
  }
  writer->Render();
}

}  // namespace namespaces
