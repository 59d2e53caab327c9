#include "base/yaml.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ParseYaml, BoundsHostileNestingBeforeParsing) {
  struct Case {
    std::string name;
    std::string text;
  };
  const Case cases[] = {
      {"flow sequences", std::string(100000, '[')},
      {"flow maps", [] {
         std::string s;
         for (int i = 0; i < 50000; ++i) s += "{a: ";
         return s;
       }()},
      {"compact sequences", [] {
         std::string s;
         for (int i = 0; i < 50000; ++i) s += "- ";
         return s + "x\n";
       }()},
      {"indented maps", [] {
         std::string s;
         for (int i = 0; i < 5000; ++i) s += std::string(i, ' ') + "k:\n";
         return s;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = base::ParseYaml(c.text);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().Message(), "document nested deeper than 200 levels");
  }
}

TEST(ParseYaml, ReadsOrdinaryDocumentsAndReportsBadOnes) {
  auto ok = base::ParseYaml("a:\n  b: [1, {c: \"[[[\"}]\n  # [[[[\n  d: '{{'\n");
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ((*ok)["a"]["b"][1]["c"].as<std::string>(), "[[[");
  auto empty = base::ParseYaml("# only a comment\n");
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->IsNull());
  auto bad = base::ParseYaml("a: [1, 2\n");
  ASSERT_FALSE(bad.has_value());
  EXPECT_NE(bad.error().Message().find("yaml-cpp"), std::string::npos);
}

}  // namespace
