// The supervisor-namespace resources of the project service and their output rows.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/error.hpp"
#include "runtime/output/value.hpp"

namespace namespaces {

// One supervisor-namespace resource: of its metadata only `name` and `namespace` are read.
struct Svns {
  std::string Name = {};       // metadata.name
  std::string Namespace = {};  // metadata.namespace (the owning project)

  bool operator==(const Svns&) const = default;
};

// One page of the listing, or all pages accumulated: the page's continue token
// (metadata.continue, "" on the last page) and its items in order.
struct SvnsList {
  std::string Continue = {};
  std::vector<Svns> Items = {};
};

// One output row: a namespace and the project that owns it.
struct ZARNANamespaces {
  std::string Namespace = {};
  std::string Project = {};

  bool operator==(const ZARNANamespaces&) const = default;

  static constexpr auto kRecordFields =
      std::tuple{runtime::Field{"namespace", &ZARNANamespaces::Namespace},
                 runtime::Field{"project", &ZARNANamespaces::Project}};
};

// The page in `body`, a Kubernetes list reply ({"metadata":{"continue":...},"items":[...]});
// missing members stay empty, unknown ones are ignored. Fails with the decoder's message on
// bad JSON or a member of the wrong type. May enlarge `body`'s capacity; content unchanged.
base::Result<SvnsList> DecodeSvnsList(std::string& body);

// One row per item, in order: Namespace = item name, Project = item namespace. Consumes
// `list` (its strings are moved into the rows).
std::vector<ZARNANamespaces> parseZARNANamespaces(SvnsList&& list);

// "": "You have access to the following namespaces:" and "\t<namespace>\n" per row;
// "json"/"yaml": an array of {"namespace","project"} objects; anything else: a table with
// the headers "NAMESPACE" and "PROJECT", cells as text.
void displayZARNANamespaces(std::string_view outputFormat, std::ostream& out,
                            const std::vector<ZARNANamespaces>& rows);

}  // namespace namespaces
