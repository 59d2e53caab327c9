// Usage and help text: template rendering, the default layout and the function registry.
#include "cli/command.hpp"
#include "cli/template.hpp"
#include "cli/text.hpp"

namespace cli {
namespace {

std::map<std::string, TemplateFunc>& registry() {
  static std::map<std::string, TemplateFunc> functions;
  return functions;
}

bool isNameChar(char c, bool first) {
  bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  return alpha || (!first && c >= '0' && c <= '9');
}

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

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
  if (i == afterName || i >= inner.size() || inner[i] != '.') return {};
  ++i;
  while (i < inner.size() && isBlank(inner[i])) ++i;
  return i == inner.size() ? name : std::string();
}

// The layout used when no command up the tree has a usage template.
std::string defaultUsage(const Command& c) {
  std::string out = "Usage:";
  if (c.Runnable()) out += "\n  " + c.UseLine();
  bool hasSubs = c.HasAvailableSubCommands();
  if (hasSubs) out += "\n  " + c.CommandPath() + " [command]";
  if (!c.aliases.empty()) out += "\n\nAliases:\n  " + c.NameAndAliases();
  if (c.HasExample()) out += "\n\nExamples:\n" + c.example;
  if (hasSubs) {
    out += "\n\nAvailable Commands:";
    for (const Command* sub : c.Commands()) {
      if (sub->IsAvailableCommand() || sub == c.HelpCommand()) {
        out += "\n  " + PadRight(sub->Name(), sub->NamePadding()) + " " + sub->shortHelp;
      }
    }
  }
  if (c.HasAvailableLocalFlags()) {
    out += "\n\nFlags:\n" + TrimRightSpace(c.LocalFlags().FlagUsages());
  }
  if (c.HasAvailableInheritedFlags()) {
    out += "\n\nGlobal Flags:\n" + TrimRightSpace(c.InheritedFlags().FlagUsages());
  }
  if (c.HasHelpSubCommands()) {
    out += "\n\nAdditional help topics:";
    for (const Command* sub : c.Commands()) {
      if (sub->IsAdditionalHelpTopicCommand()) {
        out +=
            "\n  " + PadRight(sub->CommandPath(), sub->CommandPathPadding()) + " " + sub->shortHelp;
      }
    }
  }
  if (hasSubs) {
    out += "\n\nUse \"" + c.CommandPath() +
           " [command] --help\" for more information about a command.";
  }
  return out + "\n";
}

}  // namespace

void AddTemplateFuncs(const std::map<std::string, TemplateFunc>& fns) {
  for (const auto& [name, fn] : fns) registry()[name] = fn;
}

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
    if (fn == nullptr || !*fn) {
      return base::Fail("usage template: function " + Quote(name) +
                        " cannot be called with a command");
    }
    out += (*fn)(cmd);
    pos = close + 2;
  }
}

base::Result<std::string> Command::UsageString() const {
  for (const Command* p = this; p != nullptr; p = p->Parent()) {
    if (!p->usageTemplate.empty()) return RenderTemplate(p->usageTemplate, *this);
  }
  return defaultUsage(*this);
}

base::Result<std::string> Command::HelpString() const {
  std::string out;
  const std::string& text = longHelp.empty() ? shortHelp : longHelp;
  if (!text.empty()) out = TrimRightSpace(text) + "\n\n";
  if (Runnable() || HasSubCommands()) {
    auto usage = UsageString();
    if (!usage) return usage;
    out += *usage;
  }
  return out;
}

}  // namespace cli
