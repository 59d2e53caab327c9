/*
 * Builds and rewords error messages, and turns byte offsets into line and column text. Join and
 * LowerCaseReason carry over only the message, so their results are not marked retryable.
 */
#include "base/error.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace base {

Error Join(const std::vector<Error>& errors) {
  std::string joined;
  for (const auto& e : errors) {
    // Skipping successes avoids stray separators; if nothing failed, the text stays empty, which
    // is itself success.
    if (!e) continue;
    if (!joined.empty()) joined += "; ";
    joined += e.Message();
  }
  return Error(std::move(joined));
}

Error SystemError(std::string_view what, int err) {
  return Error(std::string(what) + ": " + std::strerror(err));
}

Error LowerCaseReason(const Error& error) {
  std::string text = error.Message();
  const std::size_t colon = text.rfind(": ");
  if (colon != std::string::npos && colon + 2 < text.size()) {
    char& first = text[colon + 2];
    first = static_cast<char>(std::tolower(static_cast<unsigned char>(first)));
  }
  return Error(std::move(text));
}

std::string TextPosition(std::string_view text, std::size_t offset) {
  const std::string_view before = text.substr(0, offset);
  const auto line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  const std::size_t lineStart = before.rfind('\n');
  const std::size_t column = offset - (lineStart == std::string_view::npos ? 0 : lineStart + 1);
  return TextPosition(line, column + 1);
}

std::string TextPosition(std::size_t line, std::size_t column) {
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

}  // namespace base
