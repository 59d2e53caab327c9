#include "base/text_space.hpp"

#include "base/utf8.hpp"

namespace base {

std::string Rpad(std::string_view text, int width) {
  // Left-justified in a field of `width` code points. A negative width reads as the format
  // "%--Ns", which still left-justifies in N, so its magnitude counts.
  const auto field = static_cast<std::size_t>(width < 0 ? -static_cast<long long>(width) : width);
  std::size_t points = 0;
  for (std::size_t i = 0; i < text.size(); i += DecodeUtf8(text, i).size) ++points;
  std::string out(text);
  if (points < field) out.append(field - points, ' ');
  return out;
}

std::string TrimRightSpace(std::string_view text) {
  std::size_t end = 0;  // one past the last character that is not white space
  for (std::size_t i = 0; i < text.size();) {
    Utf8Char c = DecodeUtf8(text, i);
    i += c.size;
    if (!c.valid || !IsUnicodeSpace(c.codePoint)) end = i;
  }
  return std::string(text.substr(0, end));
}

}  // namespace base
