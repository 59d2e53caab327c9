/*
 * Checks the decoding of one page of supervisor namespaces from JSON into a continue token and
 * name/namespace pairs, and the turning of such a list into output rows. Absent or null parts
 * count as empty, whereas a value of the wrong type is an error that gives the path to it. Text
 * that is not valid JSON fails under a common "decode supervisor namespaces: " prefix, even where
 * the broken part is a member whose value is not kept.
 */
#include "namespaces/project_namespaces.hpp"

#include <gtest/gtest.h>

namespace namespaces {
namespace {

// The escaped slash in `tok\/1` must come out as a plain one. Name and namespace are found in
// either order, and the item without metadata is kept as an entry with two empty strings rather
// than dropped.
TEST(DecodeSvnsList, ReadsContinueTokenAndItemMetadata) {
  std::string body =
      R"({"apiVersion":"orbal.zarn.example/v1alpha2","kind":"SupervisorNamespaceList",
    "metadata":{"resourceVersion":"12","continue":"tok\/1"},
    "items":[
      {"apiVersion":"x","kind":"SupervisorNamespace",
       "metadata":{"name":"dev","namespace":"proj-a","labels":{"a":"b"},"uid":"u"},
       "spec":{"x":[1,{"y":null}]},"status":{"phase":"Created"}},
      {"metadata":{"namespace":"proj-b","name":"test"}},
      {"spec":{}}
    ]})";
  auto got = DecodeSvnsList(body);
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(got->Continue, "tok/1");
  EXPECT_EQ(got->Items, (std::vector<Svns>{{"dev", "proj-a"}, {"test", "proj-b"}, {"", ""}}));
}

TEST(DecodeSvnsList, EmptyAndNullPartsGiveAnEmptyPage) {
  for (std::string body :
       {"{}", "null", R"({"metadata":null,"items":null})", R"({"metadata":{},"items":[]})"}) {
    SCOPED_TRACE(body);
    auto got = DecodeSvnsList(body);
    ASSERT_TRUE(got) << got.error().Message();
    EXPECT_EQ(got->Continue, "");
    EXPECT_TRUE(got->Items.empty());
  }
}

TEST(DecodeSvnsList, RejectsWrongShapes) {
  struct Case {
    std::string body;
    std::string want;
  };
  // The first five are valid JSON of the wrong shape and name the offending place, with array
  // indexes from zero: in the third, items[0] is fine and items[1] fails. The last three are
  // broken JSON, so just the prefix is compared and the parser's own words are left open.
  const Case cases[] = {
      {R"({"items":{}})", "items: cannot decode object as array"},
      {R"({"metadata":{"continue":5}})", "metadata.continue: cannot decode number as string"},
      {R"({"items":[{"metadata":{"name":"a"}},{"metadata":{"name":["b"]}}]})",
       "items[1].metadata.name: cannot decode array as string"},
      {R"({"items":["x"]})", "items[0]: cannot decode string as object"},
      {R"([])", "list: cannot decode array as object"},
      {R"({"items":[{"metadata":{"name":"a"}}]}garbage)", "decode supervisor namespaces: "},
      {R"({"items":[{"metadata":{"name":"a"})", "decode supervisor namespaces: "},
      {"", "decode supervisor namespaces: "},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.body);
    auto got = DecodeSvnsList(c.body);
    ASSERT_FALSE(got);
    EXPECT_NE(got.error().Message().find(c.want), std::string::npos) << got.error().Message();
  }
}

// Members the page decoder skips must be JSON all the same: a page that is not JSON
// throughout is refused, as a strict decoder refuses it.
TEST(DecodeSvnsList, RefusesMalformedJsonInsideSkippedMembers) {
  // Near misses of valid tokens: cut or overlong literals such as `tru` and `nulx`, a lone minus,
  // the unknown escape `\q` and a number with a leading zero.
  const std::string_view bad[] = {
      R"({"":l})",
      R"({"kind": 0.o_, "items": []})",
      R"({"metadata": {"resourceVersion": tru}})",
      R"({"items": [{"spec": {"x": [1, -]}}]})",
      R"({"items": [{"metadata": {"name": "a", "uid": "\q"}}]})",
      R"({"items": [{"metadata": {"labels": nul}}]})",
      R"({"metadata": {"continue": nulx}})",
      R"({"items": [{"status": {"phase": 01}}]})",
      R"(nul)",
  };
  for (std::string_view text : bad) {
    SCOPED_TRACE(text);
    std::string body(text);
    auto got = DecodeSvnsList(body);
    ASSERT_FALSE(got);
    // A result of 0 from rfind at position 0 means that the message starts with the prefix.
    EXPECT_EQ(got.error().Message().rfind("decode supervisor namespaces: ", 0), 0u)
        << got.error().Message();
  }
}

TEST(ParseZARNANamespaces, OneRowPerItemInOrder) {
  SvnsList list{.Continue = "", .Items = {{"dev", "proj-a"}, {"test", "proj-b"}}};
  EXPECT_EQ(parseZARNANamespaces(std::move(list)),
            (std::vector<ZARNANamespaces>{{"dev", "proj-a"}, {"test", "proj-b"}}));
}

}  // namespace
}  // namespace namespaces
