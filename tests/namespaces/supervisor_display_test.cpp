/*
 * Checks the text printed for supervisor records and project rows in three formats: the plain list
 * (an empty format string), "table" and "json". Two helpers render into a string stream and return
 * the text, so the tests compare output alone. Short inputs are checked against literal text or
 * parsed JSON, long JSON lists against what the general object writer renders for the same
 * records.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>

#include "namespaces/project_namespaces.hpp"
#include "namespaces/supervisor_display.hpp"
#include "runtime/output/output_writer.hpp"

namespace namespaces {
namespace {

// The second record has no DNS names: its table cell must read [] and its JSON member must be an
// empty array, not missing.
const std::vector<KrelsoSupervisorNamespace> kRecords = {
    {"dev", "10.0.0.1", 6443, {"sup.example", "alt.example"}},
    {"test", "10.0.0.1", 443, {}},
};

std::string supervisor(std::string_view format, const std::vector<KrelsoSupervisorNamespace>& r) {
  std::ostringstream out;
  if (format.empty()) {
    printNamespaceList(out, NamespaceList(r));
  } else {
    displayNamespaces(format, out, NamespaceList(r));
  }
  return out.str();
}

std::string projects(std::string_view format, const std::vector<ZARNANamespaces>& rows) {
  std::ostringstream out;
  displayZARNANamespaces(format, out, rows);
  return out.str();
}

TEST(DisplayNamespaces, ListShowsNamesOnly) {
  EXPECT_EQ(supervisor("", kRecords),
            "You have access to the following namespaces:\n\tdev\n\ttest\n");
  EXPECT_EQ(supervisor("", {}), "You have access to the following namespaces:\n");
  EXPECT_EQ(projects("", {{"dev", "p"}}), "You have access to the following namespaces:\n\tdev\n");
}

TEST(DisplayNamespaces, TableStringifiesEveryCell) {
  const std::string table = supervisor("table", kRecords);
  EXPECT_NE(table.find("CONTROLPLANE DNS NAMES"), std::string::npos) << table;
  EXPECT_NE(table.find("[sup.example alt.example]"), std::string::npos) << table;
  EXPECT_NE(table.find("[]"), std::string::npos) << table;
  const std::string empty = supervisor("table", {});
  EXPECT_NE(empty.find("MASTER HOST"), std::string::npos) << empty;
  EXPECT_EQ(empty.find("dev"), std::string::npos);
  const std::string projectTable = projects("table", {});
  EXPECT_NE(projectTable.find("NAMESPACE"), std::string::npos);
  EXPECT_NE(projectTable.find("PROJECT"), std::string::npos);
}

TEST(DisplayNamespaces, JsonUsesTheRecordKeysInOrder) {
  // ordered_json keeps members in the order parsed, so a changed key order fails here; plain json
  // would sort the keys and hide it.
  auto doc = nlohmann::ordered_json::parse(supervisor("json", kRecords));
  EXPECT_EQ(doc, nlohmann::ordered_json::parse(R"([
    {"namespace":"dev","master_host":"10.0.0.1","control_plane_api_server_port":6443,
     "control_plane_DNS_names":["sup.example","alt.example"]},
    {"namespace":"test","master_host":"10.0.0.1","control_plane_api_server_port":443,
     "control_plane_DNS_names":[]}])"));
  EXPECT_EQ(doc[0].begin().key(), "namespace");
  EXPECT_EQ(nlohmann::json::parse(supervisor("json", {})), nlohmann::json::array());
  EXPECT_EQ(nlohmann::ordered_json::parse(projects("json", {{"dev", "p"}})).dump(),
            R"([{"namespace":"dev","project":"p"}])");
  EXPECT_EQ(nlohmann::json::parse(projects("json", {})), nlohmann::json::array());
}

TEST(DisplayNamespaces, LongJsonListsAreTheObjectWritersText) {
  for (int count : {0, 1, 2, 1001, 70000}) {
    SCOPED_TRACE(count);
    std::vector<KrelsoSupervisorNamespace> records;
    // Runs of four records share a control plane, and every third record takes one of five
    // planes in turn among them; some namespaces need escapes.
    for (int i = 0; i < count; ++i) {
      // For example, i = 8, 9 and 11 give 8 / 4 = 2 and so on, but i = 10 gives 10 % 5 = 0, so
      // plane 0 comes back between records of plane 2.
      const int run = i % 3 == 1 ? i % 5 : i / 4;
      records.push_back({"ns-" + std::to_string(i) + (i % 3 == 0 ? "<\"\\\n" : ""),
                         "h<&>\"\n\xff\u2028",
                         run - 3,
                         {"a", "\u00e9"}});
      // The clear must come before the push: run 0 meets both conditions and ends with the one
      // name that needs escapes, where the other order would leave it none.
      if (run % 7 == 0) records.back().ControlPlaneDNSNames.clear();
      if (run % 5 == 0) records.back().ControlPlaneDNSNames.push_back("\\\t\x01");
    }
    std::ostringstream whole;
    runtime::NewObjectWriter(whole, "json", runtime::ToValue(records))->Render();
    EXPECT_EQ(supervisor("json", records), whole.str());
  }
}

}  // namespace
}  // namespace namespaces
