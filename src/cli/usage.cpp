// Usage and help text: the layout, template rendering and the function registry.
#include "cli/usage.hpp"

#include "cli/command.hpp"
#include "cli/template.hpp"
#include "cli/text.hpp"

namespace cli {
namespace {

std::map<std::string, TemplateFunc>& registry() {
  // Built on first use, so functions can be registered even during static initialisation. No lock
  // guards the map: registration must not overlap with rendering on another thread.
  static std::map<std::string, TemplateFunc> functions;
  return functions;
}

bool isNameChar(char c, bool first) {
  bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  return alpha || (!first && c >= '0' && c <= '9');
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The function name of an action "name ." (blanks around allowed), or "" when it has another form.
std::string actionFunction(std::string_view inner) {
  std::size_t i = 0;
  while (i < inner.size() && isBlank(inner[i])) ++i;
  std::size_t start = i;
  while (i < inner.size() && isNameChar(inner[i], i == start)) ++i;
  if (i == start) return {};
  std::string name(inner.substr(start, i - start));
  std::size_t afterName = i;
  while (i < inner.size() && isBlank(inner[i])) ++i;
  // At least one blank must separate the name from the dot: " usage . " gives "usage", while
  // "usage." gives "".
  if (i == afterName || i >= inner.size() || inner[i] != '.') return {};
  ++i;
  while (i < inner.size() && isBlank(inner[i])) ++i;
  // Only blanks may follow the dot, so "usage .Name" is refused as well.
  return i == inner.size() ? name : std::string();
}

}  // namespace

std::string UsageFormatter::Heading(std::string_view title) const { return std::string(title); }

std::string UsageFormatter::UsageLines(const Command& cmd) const {
  std::string out;
  if (cmd.Runnable()) out += "  " + cmd.UseLine() + "\n";
  if (cmd.HasAvailableSubCommands()) out += "  " + cmd.CommandPath() + " [command]\n";
  return out;
}

std::string UsageFormatter::Aliases(const Command& cmd) const { return cmd.NameAndAliases(); }

std::string UsageFormatter::Example(const Command& cmd) const { return cmd.example; }

std::string UsageFormatter::Footer(const Command& cmd) const {
  if (!cmd.HasAvailableSubCommands()) return "";
  return "\nUse \"" + cmd.CommandPath() +
         " [command] --help\" for more information about a command.\n";
}

std::string RenderUsage(const Command& c, const UsageFormatter& f) {
  // Each section brings its own leading empty line and each body ends in a newline, so leaving out
  // a section never upsets the spacing.
  auto section = [&f](std::string_view title, const std::string& body) {
    return "\n" + f.Heading(title) + "\n" + body;
  };
  std::string out = f.Heading("Usage:") + "\n" + f.UsageLines(c);
  if (!c.aliases.empty()) out += section("Aliases:", "  " + f.Aliases(c) + "\n");
  if (c.HasExample()) out += section("Examples:", f.Example(c) + "\n");
  if (c.HasAvailableSubCommands()) {
    std::string list;
    for (const Command* sub : c.Commands()) {
      // The help command is listed even when it does not count as available, unless the formatter
      // turns that off.
      if (sub->IsAvailableCommand() || (f.ListsHelpCommand() && sub == c.HelpCommand())) {
        list += "  " + Rpad(sub->Name(), sub->NamePadding()) + " " + sub->shortHelp + "\n";
      }
    }
    out += section("Available Commands:", list);
  }
  // Unlike the manual page and Markdown writers, this adds no DefaultHelpFlag(); the help flag
  // appears only if the set already holds it.
  const FlagSet local = c.LocalFlags();
  if (local.HasAvailableFlags())
    out += section("Flags:", TrimRightSpace(local.FlagUsages()) + "\n");
  const FlagSet inherited = c.InheritedFlags();
  if (inherited.HasAvailableFlags()) {
    // Trimming and then adding one newline fixes the ending whatever FlagUsages() leaves there.
    out += section("Global Flags:", TrimRightSpace(inherited.FlagUsages()) + "\n");
  }
  if (c.HasHelpSubCommands()) {
    std::string list;
    for (const Command* sub : c.Commands()) {
      if (sub->IsAdditionalHelpTopicCommand()) {
        // Topics are shown by full command path, padded to match, where the list of available
        // commands uses the bare name.
        list += "  " + Rpad(sub->CommandPath(), sub->CommandPathPadding()) + " " + sub->shortHelp +
                "\n";
      }
    }
    out += section("Additional help topics:", list);
  }
  return out + f.Footer(c);
}

void AddTemplateFuncs(const std::map<std::string, TemplateFunc>& fns) {
  // An entry with the same name is replaced; the others stay.
  for (const auto& [name, fn] : fns) registry()[name] = fn;
}

// Copies literal text and replaces actions from left to right. The output is built in a local
// string, so an error returns none of it.
base::Result<std::string> RenderTemplate(const std::string& text, const Command& cmd) {
  std::string out;
  std::size_t pos = 0;
  while (true) {
    std::size_t open = text.find("{{", pos);
    if (open == std::string::npos) {
      out.append(text, pos);
      return out;
    }
    out.append(text, pos, open - pos);
    // Searching from open + 2 steps over the opening braces. In "A{{ f . }}B", open is 1 and close
    // is 8, so inner is the 5 bytes " f . " and scanning resumes at 10.
    std::size_t close = text.find("}}", open + 2);
    if (close == std::string::npos) {
      return base::Fail("usage template: unclosed action at byte " + std::to_string(open));
    }
    std::string_view inner = std::string_view(text).substr(open + 2, close - open - 2);
    std::string name = actionFunction(inner);
    if (name.empty()) {
      return base::Fail("usage template: unsupported action " +
                        Quote(text.substr(open, close + 2 - open)) +
                        " (only \"{{ function . }}\" is supported)");
    }
    auto it = registry().find(name);
    if (it == registry().end()) {
      return base::Fail("usage template: function " + Quote(name) + " is not defined");
    }
    auto* fn = std::get_if<std::function<std::string(const Command&)>>(&it->second);
    // get_if gives null for a function of another shape. An empty std::function is refused too,
    // since calling it would throw.
    if (fn == nullptr || !*fn) {
      return base::Fail("usage template: function " + Quote(name) +
                        " cannot be called with a command");
    }
    // The result is not scanned again, so a "{{" in it is copied as plain text.
    out += (*fn)(cmd);
    pos = close + 2;
  }
}

base::Result<std::string> Command::UsageString() const {
  for (const Command* p = this; p != nullptr; p = p->Parent()) {
    // The nearest template wins, beginning with the command's own. It is rendered for this
    // command, not for the ancestor that supplied it.
    if (!p->usageTemplate.empty()) return RenderTemplate(p->usageTemplate, *this);
  }
  return RenderUsage(*this, UsageFormatter());
}

base::Result<std::string> Command::HelpString() const {
  std::string out;
  const std::string& text = longHelp.empty() ? shortHelp : longHelp;
  if (!text.empty()) out = TrimRightSpace(text) + "\n\n";
  // A command that neither runs nor has subcommands, such as a pure help topic, shows its text
  // alone.
  if (Runnable() || HasSubCommands()) {
    auto usage = UsageString();
    // A template error replaces the whole result, including the help text gathered so far.
    if (!usage) return usage;
    out += *usage;
  }
  return out;
}

}  // namespace cli
