// Printing the Supervisor namespaces a user may use.
#pragma once

#include <ostream>
#include <string_view>

#include "namespaces/supervisor_namespace.hpp"

namespace namespaces {

// The plain list form: "You have access to the following namespaces:" then "\t<namespace>\n"
// per record.
void printNamespaceList(std::ostream& out, const NamespaceList& records);

// "json"/"yaml": the records as an array of objects with the four record keys, in order.
// Anything else: a table with the headers "NAME", "MASTER HOST", "ControlPlane APIServer Port"
// and "ControlPlane DNS Names", every cell turned into text.
void displayNamespaces(std::string_view outputFormat, std::ostream& out,
                       const NamespaceList& records);

}  // namespace namespaces
