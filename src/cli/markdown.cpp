// Markdown reference documents for a command tree.
#include "cli/markdown.hpp"

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>

#include "cli/command.hpp"

namespace cli {
namespace {

// Chooses both the children listed under SEE ALSO and those the tree walk writes, so each child
// listed there also gets a file in a tree run.
bool documented(const Command& c) {
  return c.IsAvailableCommand() && !c.IsAdditionalHelpTopicCommand();
}

// Used for file names and link targets alike, which keeps them matching: "root sub" gives
// "root_sub.md".
std::string linkFor(const std::string& path) {
  std::string link = path + ".md";
  for (char& ch : link) {
    if (ch == ' ') ch = '_';
  }
  return link;
}

bool autoGenTagDisabled(const Command& c) {
  // Starts at the command itself and climbs to the root, so setting the option on one command
  // covers its whole subtree.
  for (const Command* p = &c; p != nullptr; p = p->Parent()) {
    if (p->disableAutoGenTag) return true;
  }
  return false;
}

// "2-Jan-2006" style date of today (UTC).
std::string today() {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // system_clock counts from the Unix epoch in UTC, so flooring to days gives the UTC date. Months
  // count from 1, hence the - 1 in the table lookup.
  auto days = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
  std::chrono::year_month_day ymd{days};
  return std::to_string(static_cast<unsigned>(ymd.day())) + "-" +
         kMonths[static_cast<unsigned>(ymd.month()) - 1] + "-" +
         std::to_string(static_cast<int>(ymd.year()));
}

}  // namespace

base::Error GenMarkdownCustom(const Command& cmd, std::ostream& out,
                              const LinkHandler& linkHandler) {
  const std::string name = cmd.CommandPath();
  std::string buf = "## " + name + "\n\n" + cmd.shortHelp + "\n\n";
  if (!cmd.longHelp.empty()) buf += "### Synopsis\n\n" + cmd.longHelp + "\n\n";
  if (cmd.Runnable()) buf += "```\n" + cmd.UseLine() + "\n```\n\n";
  if (cmd.HasExample()) buf += "### Examples\n\n```\n" + cmd.example + "\n```\n\n";
  FlagSet local = cmd.LocalFlags();
  if (auto help = cmd.DefaultHelpFlag()) local.AddFlag(std::move(help));
  // The closing fence follows directly, so FlagUsages() must end in a newline for the fence to
  // start its own line.
  if (local.HasAvailableFlags()) buf += "### Options\n\n```\n" + local.FlagUsages() + "```\n\n";
  FlagSet inherited = cmd.InheritedFlags();
  if (inherited.HasAvailableFlags()) {
    buf +=
        "### Options inherited from parent commands\n\n```\n" + inherited.FlagUsages() + "```\n\n";
  }
  std::vector<const Command*> children;
  for (const Command* child : cmd.Commands()) {
    if (documented(*child)) children.push_back(child);
  }
  // A root without documented children has nothing to link to and gets no section.
  if (cmd.HasParent() || !children.empty()) {
    buf += "### SEE ALSO\n\n";
    if (const Command* parent = cmd.Parent()) {
      std::string path = parent->CommandPath();
      buf += "* [" + path + "](" + linkHandler(linkFor(path)) + ")\t - " + parent->shortHelp + "\n";
    }
    for (const Command* child : children) {
      // Must equal the child's CommandPath(), from which the tree walk builds the file name.
      std::string path = name + " " + child->Name();
      buf += "* [" + path + "](" + linkHandler(linkFor(path)) + ")\t - " + child->shortHelp + "\n";
    }
    buf += "\n";
  }
  if (!autoGenTagDisabled(cmd)) buf += "###### Auto generated on " + today() + "\n";
  out << buf;
  return out ? base::Error() : base::Error("write failed");
}

// The directory must already exist, as nothing here creates it. The first failure ends the walk,
// and files written before it stay. Both callbacks are called unchecked, and an empty
// std::function throws.
base::Error GenMarkdownTreeCustom(const Command& cmd, const std::filesystem::path& dir,
                                  const FilePrepender& prepender, const LinkHandler& linkHandler) {
  for (const Command* child : cmd.Commands()) {
    if (!documented(*child)) continue;
    if (base::Error err = GenMarkdownTreeCustom(*child, dir, prepender, linkHandler)) return err;
  }
  const std::string filename = (dir / linkFor(cmd.CommandPath())).string();
  // Binary mode keeps "\n" as written on every platform. An existing file is emptied here, before
  // the document is rendered.
  std::ofstream file(filename, std::ios::binary | std::ios::trunc);
  if (!file) return base::SystemError("open " + filename, errno);
  std::ostringstream text;
  text << prepender(filename);
  if (base::Error err = GenMarkdownCustom(cmd, text, linkHandler)) {
    return err.Wrap("write " + filename);
  }
  file << text.str();
  // Flushes so that a write error still in the buffer shows up in the check below.
  file.flush();
  if (!file) return base::SystemError("write " + filename, errno);
  return {};
}

}  // namespace cli
