/*
 * Reads from the environment how the parent CLI invoked the plugin, and holds the two text helpers
 * for command paths. `hierarchyFromPath` splits a path into words, while `buildInvocationString`
 * joins parts into one line and also serves `CLIInvocationString`.
 */
#include "runtime/plugin/invocation_context.hpp"

#include "base/file.hpp"
#include "base/text_space.hpp"
#include "base/utf8.hpp"

namespace runtime {
namespace {

// The length of the white space character (ASCII or Unicode, UTF-8 encoded) at `s[i]`, or 0.
std::size_t whiteSpaceLength(std::string_view s, std::size_t i) {
  // Bytes that do not decode count as no space, so they stay part of a word.
  const base::Utf8Char c = base::DecodeUtf8(s, i);
  return c.valid && base::IsUnicodeSpace(c.codePoint) ? c.size : 0;
}

}  // namespace

std::vector<std::string> hierarchyFromPath(std::string_view path) {
  std::vector<std::string> words;
  std::string current;
  for (std::size_t i = 0; i < path.size();) {
    if (const std::size_t n = whiteSpaceLength(path, i)) {
      if (!current.empty()) words.push_back(std::move(current));
      // A moved-from string has no specified content, so it must be cleared before the next word
      // begins.
      current.clear();
      i += n;
    } else {
      current += path[i++];
    }
  }
  if (!current.empty()) words.push_back(std::move(current));
  return words;
}

std::string buildInvocationString(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& part : parts) {
    if (base::TrimRightSpace(part).empty()) continue;
    if (!out.empty()) out += ' ';
    out += part;
  }
  return out;
}

std::string InvocationContext::CLIInvocationString() const {
  return buildInvocationString({invokedGroup_, invokedCommand_});
}

std::optional<InvocationContext> GetInvocationContext() {
  std::string group = base::Getenv(cli_env::kInvokedGroup);
  std::string command = base::Getenv(cli_env::kInvokedCommand);
  // The source path alone does not make a context; it matters only beside a group or a command.
  if (group.empty() && command.empty()) return std::nullopt;
  return InvocationContext(std::move(group), std::move(command),
                           base::Getenv(cli_env::kCommandMappedFrom));
}

}  // namespace runtime
