/*
 * Checks how a project context finds the parent whose kubeconfig is used for the listing, and that
 * unusable settings are refused before anything is printed. The parent's name comes from the
 * "parentContextName" metadata; a context without that entry serves as its own parent.
 */
#include "namespaces/project_listing.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>

namespace namespaces {
namespace {

TEST(GetParentContext, AContextWithoutParentIsItsOwn) {
  runtime::Context context;
  context.Name = "proj";
  context.ClusterOpts = runtime::ClusterServer{.Path = "/k", .Context = "c"};
  auto got = getParentContext(context);
  ASSERT_TRUE(got) << got.error().Message();
  // The result holds a pointer, so the second dereference compares the contexts by value rather
  // than by address.
  EXPECT_EQ(**got, context);
}

// An entry of the wrong type is not treated as absent, so there is no fallback to the context
// itself.
TEST(GetParentContext, ANonStringParentNameIsAnErrorNamingTheContext) {
  runtime::Context context;
  context.Name = "proj";
  context.AdditionalMetadata.emplace("parentContextName", runtime::MetadataValue(true));
  auto got = getParentContext(context);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Message(),
            "context \"proj\": its \"parentContextName\" metadata must be a string naming a CLI "
            "context");
}

// The context names no parent, so the errors name "proj" itself. Absent options and an empty path
// give different messages.
TEST(RefreshZARNANamespaces, AParentWithoutAKubeconfigPathIsAnErrorNamingItAndPrintsNothing) {
  struct Case {
    std::optional<runtime::ClusterServer> clusterOpts;
    std::string want;
  };
  const Case cases[] = {
      {std::nullopt, "context \"proj\" has no clusterOpts: a kubeconfig path is needed"},
      {runtime::ClusterServer{.Path = "", .Context = "proj"},
       "context \"proj\" has an empty kubeconfig path: a kubeconfig path is needed to list its "
       "namespaces"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    runtime::Context context;
    context.Name = "proj";
    context.ContextType = "orbal";
    context.ClusterOpts = c.clusterOpts;
    std::ostringstream out;
    auto error = RefreshZARNANamespaces(context, out, "");
    EXPECT_EQ(error.Message(), c.want);
    EXPECT_EQ(out.str(), "");
  }
}

}  // namespace
}  // namespace namespaces
