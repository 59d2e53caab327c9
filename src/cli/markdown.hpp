// Markdown reference documents for a command tree.
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>

#include "base/error.hpp"

namespace cli {

class Command;

// Text written at the top of a file, given the file's path.
using FilePrepender = std::function<std::string(const std::string& filename)>;
// Turns a link target ("root_sub.md") into the link written.
using LinkHandler = std::function<std::string(const std::string& link)>;

// Writes the document of `cmd` ("## path", short help, Synopsis, use line, Examples, Options,
// inherited Options, SEE ALSO, and a generated-on stamp unless disableAutoGenTag is set on the
// command or an ancestor). The options include the help flag the command gets when prepared.
base::Error GenMarkdownCustom(const Command& cmd, std::ostream& out,
                              const LinkHandler& linkHandler);
// Writes "<path with blanks as _>.md" into `dir` for `cmd` and, depth first and before it, for
// each available child that is not an additional help topic. Fails with
// "open <file>: <reason>" or "write <file>: <reason>", stopping at that document.
base::Error GenMarkdownTreeCustom(const Command& cmd, const std::filesystem::path& dir,
                                  const FilePrepender& prepender, const LinkHandler& linkHandler);

}  // namespace cli
