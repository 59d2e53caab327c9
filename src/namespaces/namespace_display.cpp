#include "namespaces/namespace_display.hpp"

#include <algorithm>
#include <sstream>

#include "runtime/output/output_writer.hpp"

namespace namespaces {
namespace {

constexpr std::size_t kBatch = 1000;

// The object writer's JSON of `records`, made one batch at a time: a reply of 100,000 records
// then never needs a value tree of all of them at once. Each batch is rendered as an array of
// its own and its items are spliced into the one array, so the text is the writer's own.
void writeJSONInBatches(std::ostream& out, const std::vector<KrelsoSupervisorNamespace>& records) {
  if (records.size() <= kBatch) {
    runtime::NewObjectWriter(out, runtime::kOutputJSON, runtime::ToValue(records))->Render();
    return;
  }
  constexpr std::string_view kOpen = "[";
  constexpr std::string_view kClose = "\n]";
  std::string tail;
  for (std::size_t first = 0; first < records.size(); first += kBatch) {
    const std::size_t last = std::min(records.size(), first + kBatch);
    std::ostringstream text;
    runtime::NewObjectWriter(
        text, runtime::kOutputJSON,
        runtime::ToValue(std::vector<KrelsoSupervisorNamespace>(records.begin() + first,
                                                                records.begin() + last)))
        ->Render();
    std::string batch = std::move(text).str();
    const std::size_t close = batch.rfind(kClose);
    if (close == std::string::npos || !batch.starts_with(kOpen)) {
      // Not an array (the writer reported a problem instead): let the writer say it whole.
      runtime::NewObjectWriter(out, runtime::kOutputJSON, runtime::ToValue(records))->Render();
      return;
    }
    // Items run from after "[" to before "\n]"; the first batch keeps its "[", the others
    // continue the array with ",".
    std::string_view items = std::string_view(batch).substr(0, close);
    if (first > 0) items.remove_prefix(kOpen.size());
    if (first > 0) out << ',';
    out << items;
    tail = batch.substr(close);
  }
  out << tail;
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
    writeJSONInBatches(out, records);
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
