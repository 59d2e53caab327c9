/*
 * Checks on parsed YAML for tests. ExpectSameYamlTree parses one text with both readers and
 * compares the DumpYamlTree strings, while ReadsAsString judges a single node.
 */
#include "support/yaml_tree.hpp"

#include "base/yaml_plain_scalar.hpp"

namespace support {

using base::YamlDoc;
using base::YamlRef;

// Recurses in document order, so key order counts. The mapping a: [1, "b"] becomes
// {P(a):[P(1),Q(b),],}.
std::string DumpYamlTree(const YamlRef& n) {
  switch (n.Type()) {
    case YamlRef::Kind::Null: return "~";
    case YamlRef::Kind::Scalar: return (n.Plain() ? "P(" : "Q(") + n.Scalar() + ")";
    case YamlRef::Kind::Map: {
      std::string s = "{";
      for (size_t i = 0; i < n.size(); ++i) {
        s += DumpYamlTree(n.Key(i)) + ":" + DumpYamlTree(n.Value(i)) + ",";
      }
      return s + "}";
    }
    case YamlRef::Kind::Seq: {
      std::string s = "[";
      for (size_t i = 0; i < n.size(); ++i) s += DumpYamlTree(n.Item(i)) + ",";
      return s + "]";
    }
    default: return "?";
  }
}

testing::AssertionResult ReadsAsString(const YamlRef& node, const std::string& want) {
  if (!node.IsScalar()) return testing::AssertionFailure() << "not a scalar";
  if (node.Text() != want) return testing::AssertionFailure() << "read back as " << node.Scalar();
  // Quoted scalars skip this test, since quoting already makes them strings. A plain one must pass
  // both schemas: yes is a boolean in YAML 1.1 but a string in the 1.2 core schema.
  if (node.Plain() && (!base::PlainScalarIsString(want, base::YamlSchema::Yaml11) ||
                       !base::PlainScalarIsString(want, base::YamlSchema::Core12))) {
    return testing::AssertionFailure() << "plain, and not a string to a reader";
  }
  return testing::AssertionSuccess();
}

void ExpectSameYamlTree(const std::string& text) {
  auto fast = YamlDoc::ParseFast(text);
  // A refusal counts as a failure and returns here, before fast is dereferenced.
  ASSERT_TRUE(fast.has_value()) << "fast path refused:\n" << text;
  auto slow = YamlDoc::ParseSlow(text);
  ASSERT_TRUE(slow) << slow.error().Message();
  EXPECT_EQ(DumpYamlTree(fast->Root()), DumpYamlTree(slow->Root())) << text;
}

}  // namespace support
