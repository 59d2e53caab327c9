/*
 * Checks the rules a plugin descriptor must meet, the version rule on its own, and the default
 * install hook. Validation does not stop at the first problem: it joins the messages with "; " in
 * the order name, version, description, group. The expected strings therefore pin both the wording
 * and the order of the checks.
 */
#include "runtime/plugin/descriptor.hpp"

#include <gtest/gtest.h>

namespace runtime {
namespace {

PluginDescriptor valid() {
  return {.Name = "namespaces", .Description = "d", .Version = "v1.0.0", .Group = "Manage"};
}

TEST(ValidatePlugin, ReportsEveryProblemInCheckOrder) {
  struct Case {
    std::string name;
    PluginDescriptor descriptor;
    std::string want;  // "" = accepted
  };
  // Applies one change to a fresh accepted descriptor, so the message shows only what that change
  // breaks.
  auto with = [](auto change) {
    PluginDescriptor d = valid();
    change(d);
    return d;
  };
  const Case cases[] = {
      {"valid", valid(), ""},
      {"builder bypasses all checks", {.Name = "builder"}, ""},
      {"Builder is checked",
       {.Name = "Builder"},
       "plugin \"Builder\": version cannot be empty; "
       "plugin \"Builder\": version \"\" is not a valid semantic version; "
       "plugin \"Builder\": description cannot be empty; plugin \"Builder\": group cannot be "
       "empty"},
      {"all empty",
       {},
       "plugin name cannot be empty; plugin \"\": version cannot be empty; "
       "plugin \"\": version \"\" is not a valid semantic version; "
       "plugin \"\": description cannot be empty; plugin \"\": group cannot be empty"},
      {"dev version", with([](auto& d) { d.Version = "dev"; }), ""},
      {"only a bad version", with([](auto& d) { d.Version = "1.2.3"; }),
       "plugin \"namespaces\": version \"1.2.3\" is not a valid semantic version"},
      {"empty version twice", with([](auto& d) { d.Version = ""; }),
       "plugin \"namespaces\": version cannot be empty; "
       "plugin \"namespaces\": version \"\" is not a valid semantic version"},
      {"quoted name escapes", with([](auto& d) {
         d.Name = "a\"b";
         // The group is emptied only to raise a message in which the name gets quoted.
         d.Group = "";
       }),
       "plugin \"a\\\"b\": group cannot be empty"},
      {"invisible characters of the version escaped",
       with([](auto& d) { d.Version = "v1\xe2\x80\x8b.0\xc2\xa0\xff"; }),
       "plugin \"namespaces\": version \"v1\\u200b.0\\u00a0\\xff\" is not a valid semantic "
       "version"},
      {"command map not validated",
       with([](auto& d) { d.CommandMap = {{.SourceCommandPath = "no such"}}; }), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ValidatePlugin(c.descriptor).Message(), c.want);
  }
}

TEST(SemanticVersion, FollowsTheVersionRule) {
  // Short forms such as v1.2 pass, but a pre-release suffix needs all three numbers, so v1.2-rc.1
  // fails. Leading zeros are refused in the numbers and in a numeric pre-release part (-01), yet
  // accepted in build parts (+007).
  const std::pair<std::string_view, bool> cases[] = {
      {"v1", true},
      {"v1.2", true},
      {"v1.2.3", true},
      {"v0.0.0", true},
      {"v10.20.30", true},
      {"v1.2.3-rc.1", true},
      {"v1.2.3+build.5", true},
      {"v1.2.3-rc.1+b.01", true},
      {"v1.2.3-0", true},
      {"v1.2.3-x-y.a1", true},
      {"v1.2.3+007", true},

      {"", false},
      {"v", false},
      {"1.2.3", false},
      {"V1.2.3", false},
      {"v1.2-rc.1", false},
      {"v1-rc", false},
      {"v01.2.3", false},
      {"v1.02.3", false},
      {"v1.2.03", false},
      {"v1.2.3-01", false},
      {"v1.2.3.", false},
      {"v1.", false},
      {"v1.2.3-", false},
      {"v1.2.3+", false},
      {"v1.2.3-a..b", false},
      {"v1.2.3+a.", false},
      {"v1.2.3.4", false},
      {"v1.2.3 ", false},
      {"Dev", false},
      {"dev1", false},
      {"v1.2.3-rc_1", false},
  };
  for (const auto& [version, want] : cases) {
    SCOPED_TRACE(version);
    EXPECT_EQ(isSemanticVersion(version), want);
  }
}

TEST(ApplyDefaultConfig, KeepsCallerHookAndFillsAbsentOne) {
  PluginDescriptor d;
  ApplyDefaultConfig(d);
  // An absent hook is replaced by one that reports success, so it can be called without a test for
  // null.
  ASSERT_TRUE(d.PostInstallHook);
  EXPECT_TRUE(d.PostInstallHook().Ok());

  // The hook's error text tells it apart from the default, which would return success.
  d.PostInstallHook = [] { return base::Error("mine"); };
  ApplyDefaultConfig(d);
  EXPECT_EQ(d.PostInstallHook().Message(), "mine");
}

}  // namespace
}  // namespace runtime
