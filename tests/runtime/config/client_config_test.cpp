/*
 * Exercises ClientConfig as an in-memory model: each test fills the fields directly, calls the
 * lookups or setters, and compares results with exact error texts. Context lookup by name comes
 * first because the active-context queries build on it: CurrentContext maps a type to a name, and
 * that name is then resolved in KnownContexts. Feature queries follow a similar chain, from a
 * dotted path to a plugin and feature name, then to a stored string that ParseBool turns into a
 * flag. The tests share no state beyond the two builder helpers, so they can run in any order.
 */
#include "runtime/config/client_config.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace runtime {
namespace {

Context named(std::string name, std::string type = "kubernetes") {
  return Context{.Name = std::move(name), .ContextType = std::move(type)};
}

// Stores the flags under the plugin name "cluster", so a key such as "one" is reached by the path
// features.cluster.one. Env stays unset.
ClientConfig withFeatures(FeatureMap cluster) {
  ClientConfig config;
  config.ClientOptions =
      ClientOptions{.Features = std::map<std::string, FeatureMap>{{"cluster", std::move(cluster)}}};
  return config;
}

TEST(ClientConfigGetContext, FirstExactMatchSkippingNullEntries) {
  ClientConfig config;
  Context first = named("dev");
  first.ClusterOpts = ClusterServer{.Path = "/first"};
  Context second = named("dev");
  second.ClusterOpts = ClusterServer{.Path = "/second"};
  // The leading null entry has to be passed over without being dereferenced. Two entries share the
  // name "dev" and differ only in path, which shows that the earlier one wins.
  config.KnownContexts = {std::nullopt, first, second, named(""), named("Prod")};

  struct Case {
    std::string name;
    std::string wantPath;  // ClusterOpts.Path of the match, "-" for an unnamed match
    std::string wantError;
  };
  // Case and trailing spaces count: "prod" does not find "Prod", and "dev " does not find "dev".
  // The last row shows that a quote inside the name is escaped in the message, so a"b is reported
  // as "a\"b".
  const Case cases[] = {
      {"dev", "/first", ""},
      {"", "-", ""},  // an empty name is an ordinary name
      {"Prod", "-", ""},
      {"prod", "", "could not find context \"prod\""},
      {"dev ", "", "could not find context \"dev \""},
      {"a\"b", "", "could not find context \"a\\\"b\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = config.GetContext(c.name);
    // HasContext has to agree with GetContext on each row: true exactly when no error is expected.
    EXPECT_EQ(config.HasContext(c.name), c.wantError.empty());
    if (!c.wantError.empty()) {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().Message(), c.wantError);
      continue;
    }
    ASSERT_TRUE(got) << got.error().Message();
    EXPECT_EQ((*got)->Name, c.name);
    // Contexts marked "-" were built without ClusterOpts, so there is no value to dereference for
    // them.
    if (c.wantPath != "-") {
      EXPECT_EQ((*got)->ClusterOpts->Path, c.wantPath);
    }
  }
}

// The write goes through the returned result and must show up in KnownContexts. If GetContext
// handed out a copy, the edit would be lost and the last check would fail.
TEST(ClientConfigGetContext, ReturnsReferenceIntoTheDocument) {
  ClientConfig config;
  config.KnownContexts = {named("lab")};
  auto got = config.GetContext("lab");
  ASSERT_TRUE(got);
  (*got)->ClusterOpts = ClusterServer{.Endpoint = "https://10.0.0.1"};
  EXPECT_EQ(config.KnownContexts[0]->ClusterOpts->Endpoint, "https://10.0.0.1");
}

TEST(ClientConfigGetActiveContext, MessagesPerState) {
  ClientConfig config;
  config.KnownContexts = {std::nullopt, named("dev", "orbal"), named("tmc", "kubernetes")};
  // Covers three different states: a name that resolves, an entry whose name is empty, and a name
  // with no matching context. The empty entry for "orbal" gives the same message as "absent",
  // which has no entry at all, while "ghost" yields the GetContext error behind a prefix.
  config.CurrentContext = {{"kubernetes", "dev"}, {"orbal", ""}, {"mission", "ghost"}};

  struct Case {
    std::string type;
    std::string wantName;
    std::string wantError;
  };
  const Case cases[] = {
      // The context's own type is not compared with the requested one.
      {"kubernetes", "dev", ""},
      {"orbal", "", "no current context set for type \"orbal\""},
      {"absent", "", "no current context set for type \"absent\""},
      {"mission", "", "unable to get current context: could not find context \"ghost\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    auto got = config.GetActiveContext(c.type);
    if (c.wantError.empty()) {
      ASSERT_TRUE(got) << got.error().Message();
      EXPECT_EQ((*got)->Name, c.wantName);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().Message(), c.wantError);
    }
  }
}

// CurrentContext alone is not enough. With KnownContexts empty the name still has to be resolved,
// and the message names the context, not the type.
TEST(ClientConfigGetActiveContext, MissingContextNamed) {
  ClientConfig config;
  config.CurrentContext = {{"kubernetes", "dev"}};
  auto got = config.GetActiveContext("kubernetes");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Message(), "unable to get current context: could not find context \"dev\"");
}

// A default-constructed document separates two kinds of answer. Asking for one active context or
// for the feature flags is an error, while the queries over all active contexts succeed with empty
// collections.
TEST(ClientConfigEmptyDocument, QueriesAnswerWithoutData) {
  ClientConfig config;
  auto active = config.GetActiveContext("orbal");
  ASSERT_FALSE(active);
  EXPECT_EQ(active.error().Message(), "no current context set for type \"orbal\"");
  auto map = config.GetAllActiveContextsMap();
  ASSERT_TRUE(map);
  EXPECT_TRUE(map->empty());
  auto list = config.GetAllActiveContextsList();
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->empty());
  auto flags = config.GetAllFeatureFlags();
  ASSERT_FALSE(flags);
  EXPECT_EQ(flags.error().Message(), "not found");
  EXPECT_FALSE(config.GetEnvConfigurations().has_value());
  // Compares the whole result, so an error would fail here as well as a true value: an unset
  // feature is simply inactive.
  EXPECT_EQ(config.IsConfigFeatureActivated("features.cluster.fast"), base::Result<bool>(false));
}

TEST(ClientConfigActiveContexts, KnownTypesOnlyFailuresSkipped) {
  ClientConfig config;
  config.KnownContexts = {named("k"), named("o", "orbal"), named("x", "mission")};
  // The "mission" entry resolves to an existing context, yet the map below has size 2. It is left
  // out because of its type, not because its lookup fails.
  config.CurrentContext = {{"kubernetes", "k"}, {"orbal", "o"}, {"mission", "x"}};
  auto map = config.GetAllActiveContextsMap();
  ASSERT_TRUE(map);
  ASSERT_EQ(map->size(), 2u);
  EXPECT_EQ(map->at("kubernetes")->Name, "k");
  EXPECT_EQ(map->at("orbal")->Name, "o");
  auto names = config.GetAllActiveContextsList().value();
  // Sorting first keeps the check independent of the order in which the list is returned.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"k", "o"}));

  config.CurrentContext["orbal"] = "gone";  // a failing type is left out, not reported
  auto partial = config.GetAllActiveContextsMap();
  ASSERT_TRUE(partial);
  EXPECT_EQ(partial->size(), 1u);
  EXPECT_EQ(partial->count("kubernetes"), 1u);
}

TEST(ClientConfigSetActiveContext, SetsEntryEvenWhenNameIsUnknown) {
  ClientConfig config;
  config.KnownContexts = {named("dev")};
  // The entry is written even though the lookup fails, and it is not rolled back. A caller that
  // gets this error therefore holds a changed document.
  base::Error err = config.SetActiveContext("kubernetes", "ghost");
  EXPECT_EQ(err.Message(), "could not find context \"ghost\"");
  EXPECT_EQ(config.CurrentContext.at("kubernetes"), "ghost");

  // An Error converts to false when there is nothing to report, so this expects success.
  EXPECT_FALSE(config.SetActiveContext("kubernetes", "dev"));
  auto active = config.GetActiveContext("kubernetes");
  ASSERT_TRUE(active);
  EXPECT_EQ((*active)->Name, "dev");
}

// Empty parts are kept, so "features..x" splits into "features", "" and "x" and is accepted. The
// number of parts is checked before the prefix: "" is a single part and gets the three-part
// message, while ".." has three empty parts and fails on the prefix instead.
TEST(ClientConfigSplitFeaturePath, ThreePartsUnderFeatures) {
  const std::string threeParts = "unable to parse feature name config parameter into three parts [";
  // The two tails differ in spacing and quoting. This one has two spaces before the bracket and no
  // quotes around the pattern, and the comparison is exact.
  const std::string threeTail = "]  (was expecting features.<plugin>.<feature>)";
  const std::string unsupported = "unsupported feature config path parameter [";
  const std::string unsupportedTail = "] (was expecting 'features.<plugin>.<feature>')";
  struct Case {
    std::string path;
    std::string plugin;
    std::string feature;
    std::string wantError;
  };
  const Case cases[] = {
      {"features.cluster.fast", "cluster", "fast", ""},
      {"features..x", "", "x", ""},
      {"features.a.", "a", "", ""},
      {"features.cluster", "", "", threeParts + "features.cluster" + threeTail},
      {"features.a.b.c", "", "", threeParts + "features.a.b.c" + threeTail},
      {"", "", "", threeParts + threeTail},
      {"Features.a.b", "", "", unsupported + "Features" + unsupportedTail},
      {"feature.a.b", "", "", unsupported + "feature" + unsupportedTail},
      {"..", "", "", unsupported + unsupportedTail},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto got = ClientConfig::SplitFeaturePath(c.path);
    if (!c.wantError.empty()) {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().Message(), c.wantError);
      continue;
    }
    ASSERT_TRUE(got) << got.error().Message();
    EXPECT_EQ(got->first, c.plugin);
    EXPECT_EQ(got->second, c.feature);
  }
}

// A flag is set when it has a non-empty value, whatever that value says, and active only when the
// value parses as true. An empty value is inactive without an error although ParseBool rejects "",
// so it must be dealt with before parsing.
TEST(ClientConfigFeatureFlags, SetVersusActivated) {
  const ClientConfig config = withFeatures({{"off", "false"},
                                            {"yes", "yes"},
                                            {"empty", ""},
                                            {"one", "1"},
                                            {"upper", "TRUE"},
                                            {"title", "True"},
                                            {"mixed", "tRUE"},
                                            {"padded", " true"},
                                            {"f", "f"}});
  struct Case {
    std::string feature;
    bool set;
    bool active;
    std::string wantError;
  };
  const std::string conv = "error converting features.cluster.";
  const Case cases[] = {
      {"off", true, false, ""},  // "false" counts as set
      {"yes", true, false,
       conv + "yes entry 'yes' to boolean value: parsing \"yes\": invalid syntax"},
      {"empty", false, false, ""},
      {"missing", false, false, ""},
      {"one", true, true, ""},
      {"upper", true, true, ""},
      {"title", true, true, ""},
      {"f", true, false, ""},
      {"mixed", true, false,
       conv + "mixed entry 'tRUE' to boolean value: parsing \"tRUE\": invalid syntax"},
      {"padded", true, false,
       conv + "padded entry ' true' to boolean value: parsing \" true\": invalid syntax"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.feature);
    EXPECT_EQ(config.IsFeatureFlagSet("cluster", c.feature), c.set);
    auto active = config.IsConfigFeatureActivated("features.cluster." + c.feature);
    // Error rows also come out as false here. The next check tells a real false from a failed
    // conversion.
    EXPECT_EQ(active.value_or(false), c.active);
    EXPECT_EQ(active ? "" : active.error().Message(), c.wantError);
  }
  EXPECT_FALSE(config.IsFeatureFlagSet("other", "off"));
  EXPECT_EQ(config.IsConfigFeatureActivated("features.other.one"), base::Result<bool>(false));
  // A malformed path is an error even though an unknown plugin is not; the message is the one
  // SplitFeaturePath gives.
  auto active = config.IsConfigFeatureActivated("feature.cluster.one");
  ASSERT_FALSE(active);
  EXPECT_EQ(active.error().Message(),
            "unsupported feature config path parameter [feature] (was expecting "
            "'features.<plugin>.<feature>')");
}

TEST(ClientConfigFeatureFlags, PresentButEmptyCountsAsPresent) {
  ClientConfig config;
  // ClientOptions now exists but Features inside it is unset, which still counts as "not found".
  // Only once Features holds a map, even an empty one, does the query succeed.
  config.ClientOptions = ClientOptions{};
  EXPECT_EQ(config.GetAllFeatureFlags().error().Message(), "not found");
  EXPECT_FALSE(config.GetEnvConfigurations().has_value());
  config.ClientOptions->Features = std::map<std::string, FeatureMap>{};
  config.ClientOptions->Env = std::map<std::string, std::string>{{"A", "1"}};
  auto flags = config.GetAllFeatureFlags();
  ASSERT_TRUE(flags);
  EXPECT_TRUE(flags->empty());
  EXPECT_EQ(config.GetEnvConfigurations(), (std::map<std::string, std::string>{{"A", "1"}}));
}

// Comparing the optional with true or false also fails when it is empty, so a rejected form cannot
// pass as false.
TEST(ParseBool, AcceptsExactlyTheTwelveForms) {
  for (std::string_view t : {"1", "t", "T", "TRUE", "true", "True"})
    EXPECT_EQ(ParseBool(t), true) << t;
  for (std::string_view f : {"0", "f", "F", "FALSE", "false", "False"})
    EXPECT_EQ(ParseBool(f), false) << f;
  // Near misses: mixed case, a trailing space and a leading zero are all refused, so the text is
  // neither trimmed nor read as a number.
  for (std::string_view bad : {"", "yes", "on", "tRue", "2", "true ", "01"}) {
    EXPECT_FALSE(ParseBool(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace runtime
