/*
 * Checks the JSON text that describes a plugin, byte by byte, since field order and escaping are
 * part of what is expected. One case leaves most fields at their defaults, one fills the optional
 * ones, and one feeds in awkward characters.
 */
#include "runtime/plugin/plugin_info.hpp"

#include <gtest/gtest.h>

namespace runtime {
namespace {

TEST(EncodePluginInfo, MinimalDescriptorHasOnlyTheAlwaysWrittenKeys) {
  // The hook is set but has no key in the output. Empty digest and docURL and a zero
  // completionType are still written, whereas hidden, aliases and the other optional keys are left
  // out at their defaults.
  pluginInfo info{.descriptor = {.Name = "namespaces",
                                 .Description = "d",
                                 .Version = "v1.0.0",
                                 .BuildSHA = "abc",
                                 .Group = "Manage",
                                 .PostInstallHook = [] { return base::Error(); }},
                  .pluginRuntimeVersion = "",
                  .binaryArch = "amd64"};
  EXPECT_EQ(encodePluginInfo(info),
            R"({"name":"namespaces","description":"d","version":"v1.0.0","buildSHA":"abc",)"
            R"("digest":"","group":"Manage","docURL":"","completionType":0,)"
            R"("pluginRuntimeVersion":"","binaryArch":"amd64"})");
}

TEST(EncodePluginInfo, FullDescriptorKeepsFieldOrderAndEscapes) {
  // The feature flags are given with zeta first and come out in key order, with false values kept.
  // In the command map, aliases disappear when empty while the other four keys stay.
  pluginInfo info{
      .descriptor = {.Name = "n<a>&",
                     .Hidden = true,
                     .CompletionType = -3,
                     .CompletionArgs = {"x"},
                     .CompletionCommand = "c",
                     .Aliases = {"a1", "a2"},
                     .DefaultFeatureFlags = {{"zeta", false}, {"Alpha", true}, {"beta", true}},
                     .CommandMap = {{.SourceCommandPath = "get", .DestinationCommandPath = "ns"},
                                    {.Description = "d", .Aliases = {"q"}}}},
      .pluginRuntimeVersion = "v1.4.0",
      .binaryArch = "amd64"};
  EXPECT_EQ(encodePluginInfo(info),
            R"({"name":"n\u003ca\u003e\u0026","description":"","version":"","buildSHA":"",)"
            R"("digest":"","group":"","docURL":"","hidden":true,"completionType":-3,)"
            R"("completionArgs":["x"],"completionCmd":"c","aliases":["a1","a2"],)"
            R"("defaultFeatureFlags":{"Alpha":true,"beta":true,"zeta":false},)"
            R"("commandMap":[{"srcPath":"get","dstPath":"ns","overrides":"","description":""},)"
            R"({"srcPath":"","dstPath":"","overrides":"","description":"d","aliases":["q"]}],)"
            R"("pluginRuntimeVersion":"v1.4.0","binaryArch":"amd64"})");
}

TEST(EncodePluginInfo, ControlAndLineSeparatorCharactersAreEscaped) {
  pluginInfo info{.descriptor = {.Name = "a\bb\x01\t\xE2\x80\xA8\xE2\x80\xA9\x7f\xC3\xA9\xff"}};
  const std::string want = R"({"name":"a\bb\u0001\t\u2028\u2029)"
                           "\x7f\xC3\xA9"
                           R"(\ufffd","description":"",)";
  // Comparing a prefix keeps this case independent of the fields after the description.
  EXPECT_EQ(encodePluginInfo(info).substr(0, want.size()), want);
}

}  // namespace
}  // namespace runtime
