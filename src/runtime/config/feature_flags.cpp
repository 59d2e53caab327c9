// The feature-flag queries of ClientConfig.
#include "runtime/config/client_config.hpp"

#include <ranges>

#include "base/text_escape.hpp"

namespace runtime {

// Compares whole strings, so "yes", "tRUE" and " true" all fail.
base::Result<bool> ParseBool(std::string_view text) {
  for (std::string_view yes : {"1", "t", "T", "TRUE", "true", "True"}) {
    if (text == yes) return true;
  }
  for (std::string_view no : {"0", "f", "F", "FALSE", "false", "False"}) {
    if (text == no) return false;
  }
  return base::Fail("parsing " + base::Quote(text, base::kQuoteFewLetters) + ": invalid syntax");
}

base::Result<std::pair<std::string, std::string>> ClientConfig::SplitFeaturePath(
    std::string_view path) {
  std::vector<std::string> parts;
  // Empty parts are kept: "features..x" gives three parts and passes with an empty plugin name,
  // while "features.a.b.c" gives four and fails, so neither name can contain a dot.
  for (auto part : std::views::split(path, '.')) parts.emplace_back(part.begin(), part.end());
  if (parts.size() != 3) {
    return base::Fail("unable to parse feature name config parameter into three parts [" +
                      std::string(path) + "]  (was expecting features.<plugin>.<feature>)");
  }
  if (parts[0] != "features") {
    return base::Fail("unsupported feature config path parameter [" + parts[0] +
                      "] (was expecting 'features.<plugin>.<feature>')");
  }
  return std::pair{std::move(parts[1]), std::move(parts[2])};
}

base::Result<std::map<std::string, FeatureMap>> ClientConfig::GetAllFeatureFlags() const {
  // An absent feature map is an error here, though the single-flag queries below treat it as an
  // unset flag.
  if (!ClientOptions || !ClientOptions->Features) return base::Fail("not found");
  return *ClientOptions->Features;
}

namespace {

// The value of `feature` of `plugin`, or nullptr when any level is absent.
const std::string* featureValue(const ClientConfig& config, std::string_view plugin,
                                std::string_view feature) {
  // The pointer returned at the end refers into `config`, so it holds only while that entry stays
  // in the feature map. Using find at each level keeps a query from adding entries.
  if (!config.ClientOptions || !config.ClientOptions->Features) return nullptr;
  const auto& features = *config.ClientOptions->Features;
  auto pluginIt = features.find(std::string(plugin));
  if (pluginIt == features.end()) return nullptr;
  auto featureIt = pluginIt->second.find(std::string(feature));
  if (featureIt == pluginIt->second.end()) return nullptr;
  return &featureIt->second;
}

}  // namespace

bool ClientConfig::IsFeatureFlagSet(std::string_view plugin, std::string_view feature) const {
  const std::string* value = featureValue(*this, plugin, feature);
  return value && !value->empty();
}

base::Result<bool> ClientConfig::IsConfigFeatureActivated(std::string_view path) const {
  auto split = SplitFeaturePath(path);
  if (!split) return base::Fail(split.error());
  const std::string* value = featureValue(*this, split->first, split->second);
  // This must come before ParseBool, which fails on an empty text; an unset or empty flag
  // therefore reads as false, not as an error.
  if (!value || value->empty()) return false;
  auto parsed = ParseBool(*value);
  // A stored "yes" ends here: the message names the path and the value and closes with ParseBool's
  // own text.
  if (!parsed) {
    return base::Fail("error converting " + std::string(path) + " entry '" + *value +
                      "' to boolean value: " + parsed.error().Message());
  }
  return *parsed;
}

}  // namespace runtime
