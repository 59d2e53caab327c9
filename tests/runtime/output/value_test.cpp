/*
 * Checks how values turn into text and how plain structs turn into records. A struct takes part by
 * listing its members in a kRecordFields tuple. Outer holds Inner both directly and in a vector,
 * so converting one object covers optional, nested and list fields together.
 */
#include "runtime/output/value.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using runtime::List;
using runtime::Record;
using runtime::Value;

struct Inner {
  std::optional<std::string> note;
  bool on = false;
  static constexpr auto kRecordFields =
      std::tuple{runtime::Field{"note", &Inner::note}, runtime::Field{"on", &Inner::on}};
};

struct Outer {
  std::string id;
  Inner inner;
  std::vector<Inner> more;
  static constexpr auto kRecordFields =
      std::tuple{runtime::Field{"id", &Outer::id}, runtime::Field{"inner", &Outer::inner},
                 runtime::Field{"more", &Outer::more}};
};

TEST(TextForm, FollowsEachKindsRule) {
  struct Case {
    std::string name;
    Value value;
    std::string want;
  };
  // The negative case is -(2^53 + 1), which a double cannot hold, so a detour through floating
  // point would change its last digit.
  const Case cases[] = {
      {"text", "a b", "a b"},
      {"empty text", "", ""},
      {"integer", 443, "443"},
      {"negative", std::int64_t{-9007199254740993}, "-9007199254740993"},
      {"true", true, "true"},
      {"false", false, "false"},
      {"null", nullptr, "<nil>"},
      {"list", List{"a", "b"}, "[a b]"},
      {"nested list", List{List{}, 1, nullptr}, "[[] 1 <nil>]"},
      {"record", Record{{{"k", "v"}, {"n", 2}}}, "{v 2}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(runtime::TextForm(c.value), c.want);
  }
}

TEST(RecordType, BecomesARecordOfItsDeclaredFields) {
  // An unset optional becomes null and prints as <nil>; a set one becomes its plain text.
  const Outer outer{"x", {std::nullopt, true}, {{"n", false}}};
  const Value want = Record{{
      {"id", "x"},
      {"inner", Record{{{"note", nullptr}, {"on", true}}}},
      {"more", List{Record{{{"note", "n"}, {"on", false}}}}},
  }};
  EXPECT_EQ(Value(outer), want);
  EXPECT_EQ(runtime::TextForm(outer), "{x {<nil> true} [{n false}]}");
}

}  // namespace
