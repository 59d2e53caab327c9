// The fast YAML reader against yaml-cpp: whenever the fast reader accepts a document,
// yaml-cpp must accept it too and build the same tree (kinds, plain or quoted, texts, order).
// Any disagreement prints both trees and traps.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "base/yaml_doc.hpp"

namespace {

using base::YamlDoc;
using base::YamlRef;

// A canonical text form of a tree; scalar texts are length-prefixed so that no text can
// imitate the structure around it.
void dump(const YamlRef& n, std::string& out) {
  switch (n.Type()) {
    case YamlRef::Kind::Null: out += '~'; return;
    case YamlRef::Kind::Scalar:
      out += n.Plain() ? 'P' : 'Q';
      out += std::to_string(n.Text().size());
      out += ':';
      out += n.Text();
      return;
    case YamlRef::Kind::Map:
      out += '{';
      for (size_t i = 0; i < n.size(); ++i) {
        dump(n.Key(i), out);
        out += ':';
        dump(n.Value(i), out);
        out += ',';
      }
      out += '}';
      return;
    case YamlRef::Kind::Seq:
      out += '[';
      for (size_t i = 0; i < n.size(); ++i) {
        dump(n.Item(i), out);
        out += ',';
      }
      out += ']';
      return;
    default: out += '?';
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto fast = YamlDoc::ParseFast(text);
  if (!fast) return 0;
  auto slow = YamlDoc::ParseSlow(text);
  if (!slow) {
    std::fprintf(stderr, "the fast reader accepted a document yaml-cpp refuses: %s\n",
                 slow.error().Message().c_str());
    __builtin_trap();
  }
  std::string a, b;
  dump(fast->Root(), a);
  dump(slow->Root(), b);
  if (a != b) {
    std::fprintf(stderr, "the readers disagree\nfast:     %s\nyaml-cpp: %s\n", a.c_str(),
                 b.c_str());
    __builtin_trap();
  }
  // The whole route must give the same tree as well.
  auto whole = YamlDoc::Parse(text);
  if (!whole) __builtin_trap();
  std::string c;
  dump(whole->Root(), c);
  if (c != a) __builtin_trap();
  return 0;
}
