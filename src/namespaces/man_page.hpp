// The program's manual page: the command tree rendered as a man page, with the sections the
// tree does not know (environment, files, exit status, examples).
#pragma once

#include <memory>

#include "cli/command.hpp"
#include "cli/man_page.hpp"

namespace namespaces {

// The sections and description of the page, for a page dated `date` ("YYYY-MM-DD").
cli::ManPageInfo ManPage(const std::string& date);

// Hidden `man DATE` below the root's `generate-docs`: writes the page of the root's tree to
// standard output. Does nothing when the root has no `generate-docs`.
void AddManPageCommand(cli::Command& root);

}  // namespace namespaces
