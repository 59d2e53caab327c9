// A manual page (man(7) markup) for a command tree.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "base/error.hpp"

namespace cli {

class Command;

// One paragraph of a section: plain text, under a tag when `tag` is not empty.
struct ManParagraph {
  std::string tag;
  std::string text;
};

// A section the program writes itself (ENVIRONMENT, FILES, ...).
struct ManSection {
  std::string name;
  std::vector<ManParagraph> paragraphs;
};

// What the command tree does not know.
struct ManPageInfo {
  std::string date;                       // of the page, "YYYY-MM-DD"
  std::string source;                     // the program and its version
  std::string manual;                     // the manual's title, e.g. "User Commands"
  std::vector<ManParagraph> description;  // DESCRIPTION, after the root's own help text
  std::vector<ManSection> sections;       // after COMMANDS, in this order
};

// Writes the section 1 page of `root`: NAME (its command path and short help), SYNOPSIS,
// DESCRIPTION, COMMANDS (every documented command below the root, depth first in name order,
// with its help text, use line, aliases, examples and flags as its help shows them), then
// `info.sections`. Texts are escaped for roff; the page is plain ASCII.
base::Error GenManPage(const Command& root, std::ostream& out, const ManPageInfo& info);

}  // namespace cli
