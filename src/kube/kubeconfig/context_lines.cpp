#include "kube/kubeconfig/context_lines.hpp"

#include <array>
#include <cstring>

namespace kube {
namespace {

// The bytes of a plain word: a value made of these (starting with a letter or digit, not
// ending with ':') is a YAML plain scalar whose text is its value.
constexpr std::array<bool, 256> kWord = [] {
  std::array<bool, 256> word{};
  for (unsigned char c : std::string_view("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                          "0123456789._/@:+=-")) {
    word[c] = true;
  }
  return word;
}();

bool plainWord(std::string_view value) {
  if (value.empty() || value.back() == ':') return false;
  const char first = value.front();
  if (!((first >= '0' && first <= '9') || (first >= 'a' && first <= 'z') ||
        (first >= 'A' && first <= 'Z'))) {
    return false;
  }
  for (char c : value) {
    if (!kWord[static_cast<unsigned char>(c)]) return false;
  }
  // The words that read as null.
  return value != "null" && value != "Null" && value != "NULL";
}

// Reads the line at `at` if it is `key` followed by a plain word, and moves `at` past it.
bool keyLine(std::string_view text, size_t& at, std::string_view key, std::string_view& value) {
  if (text.compare(at, key.size(), key) != 0) return false;
  const size_t start = at + key.size();
  const void* nl = std::memchr(text.data() + start, '\n', text.size() - start);
  const size_t end =
      nl ? static_cast<size_t>(static_cast<const char*>(nl) - text.data()) : text.size();
  value = text.substr(start, end - start);
  if (!plainWord(value)) return false;
  at = nl ? end + 1 : end;
  return true;
}

}  // namespace

bool ReadContextLines(std::string_view text, std::vector<ContextLine>& out) {
  out.clear();
  constexpr std::string_view kItem = "- context:\n";
  for (size_t at = 0; at < text.size();) {
    if (text.compare(at, kItem.size(), kItem) != 0) return false;
    at += kItem.size();
    ContextLine& line = out.emplace_back();
    if (!keyLine(text, at, "    cluster: ", line.cluster)) return false;
    if (text.compare(at, 15, "    namespace: ") == 0 &&
        !keyLine(text, at, "    namespace: ", line.namespace_)) {
      return false;
    }
    if (!keyLine(text, at, "    user: ", line.authInfo)) return false;
    if (!keyLine(text, at, "  name: ", line.name)) return false;
  }
  return true;
}

}  // namespace kube
