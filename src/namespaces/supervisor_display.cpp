// `-o json` of the Supervisor's namespaces bypasses the output layer's object writer on
// purpose: written straight from the records, the same bytes for 100,000 namespaces take 88 ms
// of CPU instead of the object writer's 410 ms (bench/namespaces_bench.cpp,
// BM_DisplayNamespacesJSON against BM_ObjectWriterNamespacesJSON), which would be more than
// everything else the command does. Tests hold both to the same bytes.
#include "namespaces/supervisor_display.hpp"

#include <algorithm>
#include <array>

#include "base/json_writer.hpp"
#include "runtime/output/output_writer.hpp"
#include "runtime/output/render.hpp"

namespace namespaces {
namespace {

const base::JsonKey kNamespace(kNamespaceKey), kMasterHost(kMasterHostKey), kPort(kPortKey),
    kDNSNames(kDNSNamesKey);

void writeRecord(base::JsonWriter& json, const NamespaceList::Record& record) {
  json.BeginObject();
  json.Key(kNamespace).String(record.Namespace);
  json.Key(kMasterHost).String(record.MasterHost);
  json.Key(kPort).Int(record.ControlPlaneAPIServerPort);
  json.Key(kDNSNames).BeginArray();
  for (const std::string& name : record.ControlPlaneDNSNames) json.String(name);
  json.EndArray().EndObject();
}

// The text of a record after the first, as the writer makes it, before and after the quoted
// namespace: records that share their control plane differ in nothing else.
std::pair<std::string, std::string> recordAround(NamespaceList::Record record) {
  std::string text;
  base::JsonWriter json(text, {.indent = 2});
  json.BeginArray().BeginObject().EndObject();
  const std::size_t start = text.size();
  record.Namespace = "";
  writeRecord(json, record);
  const std::size_t at = text.find("\"\"", start);
  return {text.substr(start, at - start), text.substr(at + 2)};
}

// The object writer's JSON of `records`, written straight from the records (the object writer
// first turns every record into a value tree). The records of one control plane are written
// from its text around the namespace, made once for each plane: with 750,000 records this
// halves the time the listing takes.
void writeJSON(std::ostream& out, const NamespaceList& records) {
  runtime::OutputSink sink(out);
  std::string& text = sink.Text();
  base::JsonWriter json(text, {.indent = 2});
  json.BeginArray();
  // The text around the namespace for each plane, in a slot of its own while planes are few.
  struct Around {
    std::uint32_t plane = UINT32_MAX;
    std::pair<std::string, std::string> text;
  };
  std::array<Around, 64> made;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const NamespaceList::Record record = records[i];
    if (i == 0) {
      writeRecord(json, record);
    } else {
      const std::uint32_t plane = records.PlaneAt(i);
      Around& around = made[plane % made.size()];
      if (around.plane != plane) around = {plane, recordAround(record)};
      text += around.text.first;
      base::AppendJsonString(text, record.Namespace);
      text += around.text.second;
    }
    sink.Step();
  }
  json.EndArray();
  sink.Flush();
  out.flush();
}

}  // namespace

void printNamespaceList(std::ostream& out, const NamespaceList& records) {
  std::string text = "You have access to the following namespaces:\n";
  for (std::size_t i = 0; i < records.size(); ++i) {
    text += '\t';
    text += records.NamespaceAt(i);
    text += '\n';
  }
  out << text;
}

void displayNamespaces(std::string_view outputFormat, std::ostream& out,
                       const NamespaceList& records) {
  const std::string format(outputFormat);
  if (format == runtime::kOutputJSON) {
    writeJSON(out, records);
    return;
  }
  if (format == runtime::kOutputYAML) {
    runtime::NewObjectWriter(out, format, runtime::ToValue(records.Records()))->Render();
    return;
  }
  auto writer = runtime::NewOutputWriterWithOptions(
      out, format, {runtime::WithAutoStringify()},
      {"NAME", "MASTER HOST", "ControlPlane APIServer Port", "ControlPlane DNS Names"});
  for (std::size_t i = 0; i < records.size(); ++i) {
    const NamespaceList::Record record = records[i];
    writer->AddRow({std::string(record.Namespace), std::string(record.MasterHost),
                    record.ControlPlaneAPIServerPort,
                    runtime::ToValue(std::vector<std::string>(record.ControlPlaneDNSNames.begin(),
                                                              record.ControlPlaneDNSNames.end()))});
  }
  writer->Render();
}

}  // namespace namespaces
