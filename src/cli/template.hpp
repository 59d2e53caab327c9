// The process-wide template function registry and the usage-template renderer.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <variant>

#include "base/error.hpp"

namespace cli {

class Command;

// A template function. Templates only use the action form "{{ name . }}", which calls a
// command function with the command being rendered; the other shapes may be registered (so a
// family's table can be registered whole) but cannot be called from a template.
using TemplateFunc = std::variant<std::function<std::string(const Command&)>,
                                  std::function<std::string(const std::string&)>,
                                  std::function<std::string(const std::string&, int)>,
                                  std::function<bool(const std::string&, const std::string&)>>;

// Adds (or replaces) functions in the process-wide registry.
void AddTemplateFuncs(const std::map<std::string, TemplateFunc>& fns);

// Renders `text` for `cmd`: literal text is copied, each "{{ name . }}" (blanks optional) is
// replaced by the function's result. Fails, rendering nothing, on any other action
// ("unsupported template action \"{{ .Name }}\""), an unclosed "{{", an unknown function
// ("template function \"x\" is not defined") or one that does not take a command.
base::Result<std::string> RenderTemplate(const std::string& text, const Command& cmd);

}  // namespace cli
