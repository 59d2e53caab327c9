#include "runtime/plugin/invocation_context.hpp"

#include "base/file.hpp"

namespace runtime {
namespace {

// ASCII white space plus the Unicode spaces that can appear in a command path (UTF-8 encoded).
std::size_t whiteSpaceLength(std::string_view s, std::size_t i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  const auto has = [&](std::string_view seq) { return s.substr(i, seq.size()) == seq; };
  if (has("\xC2\x85") || has("\xC2\xA0")) return 2;  // NEL, NO-BREAK SPACE
  if (has("\xE1\x9A\x80")) return 3;                 // OGHAM SPACE MARK
  if (c == 0xE2 && i + 2 < s.size()) {
    const unsigned char b1 = static_cast<unsigned char>(s[i + 1]);
    const unsigned char b2 = static_cast<unsigned char>(s[i + 2]);
    if (b1 == 0x80 && (b2 <= 0x8A || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF)) return 3;
    if (b1 == 0x81 && b2 == 0x9F) return 3;  // MEDIUM MATHEMATICAL SPACE
  }
  if (has("\xE3\x80\x80")) return 3;  // IDEOGRAPHIC SPACE
  return 0;
}

bool isBlank(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = whiteSpaceLength(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

}  // namespace

std::vector<std::string> hierarchyFromPath(std::string_view path) {
  std::vector<std::string> words;
  std::string current;
  for (std::size_t i = 0; i < path.size();) {
    if (const std::size_t n = whiteSpaceLength(path, i)) {
      if (!current.empty()) words.push_back(std::move(current));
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
    if (isBlank(part)) continue;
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
  if (group.empty() && command.empty()) return std::nullopt;
  return InvocationContext(std::move(group), std::move(command),
                           base::Getenv(cli_env::kCommandMappedFrom));
}

}  // namespace runtime
