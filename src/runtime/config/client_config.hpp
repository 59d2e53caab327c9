// The root of the shared CLI configuration document and its queries.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.hpp"
#include "runtime/config/types.hpp"

namespace runtime {

// The configuration document (keys contexts, currentContext, clientOptions, cli, certs). A plain
// value: queries return pointers into it, valid while it lives and its lists are not resized.
struct ClientConfig {
  std::vector<std::optional<Context>> KnownContexts = {};  // file order; nullopt = a null entry
  std::map<ContextType, std::string> CurrentContext = {};  // context type -> active context name
  std::optional<::runtime::ClientOptions> ClientOptions = {};
  std::optional<::runtime::CoreCliOptions> CoreCliOptions = {};
  std::vector<std::optional<Cert>> Certs = {};  // nullopt = a null entry

  bool operator==(const ClientConfig&) const = default;

  // The first context named exactly `name` (null entries skipped; "" is an ordinary name).
  // Fails with "could not find context \"<name>\"".
  base::Result<Context*> GetContext(std::string_view name);
  base::Result<const Context*> GetContext(std::string_view name) const;

  // True when GetContext(`name`) succeeds.
  bool HasContext(std::string_view name) const;

  // The context that CurrentContext names for `contextType` (the context's own type is not
  // checked). Fails with "no current context set for type \"<type>\"" when there is no entry or
  // an empty one, and with "unable to get current context: <GetContext error>" when the name is
  // unknown.
  base::Result<Context*> GetActiveContext(std::string_view contextType);
  base::Result<const Context*> GetActiveContext(std::string_view contextType) const;

  // The active context of each known type that has one; types without one are skipped.
  // Never fails.
  base::Result<std::map<ContextType, Context*>> GetAllActiveContextsMap();

  // The names of the contexts in GetAllActiveContextsMap; never fails.
  base::Result<std::vector<std::string>> GetAllActiveContextsList();

  // Sets CurrentContext[`contextType`] to `name`, then returns GetContext(`name`)'s error (the
  // entry stays set when the name is unknown).
  base::Error SetActiveContext(std::string_view contextType, std::string_view name);

  // The environment settings of ClientOptions; nullopt when ClientOptions or its env are absent.
  std::optional<std::map<std::string, std::string>> GetEnvConfigurations() const;

  // Plugin and feature name of a "features.<plugin>.<feature>" path (split on every "."; empty
  // parts count). Fails with the three-parts message or the unsupported-path message.
  static base::Result<std::pair<std::string, std::string>> SplitFeaturePath(std::string_view path);

  // All feature flags by plugin name (present but empty counts). Fails with "not found" when
  // ClientOptions or its features are absent.
  base::Result<std::map<std::string, FeatureMap>> GetAllFeatureFlags() const;

  // True when `plugin`'s feature map holds a non-empty value for `feature` ("false" counts).
  bool IsFeatureFlagSet(std::string_view plugin, std::string_view feature) const;

  // The boolean value of the feature at `path`: false when it is not set. Fails when the path
  // is malformed or the value is not one of 1 t T TRUE true True 0 f F FALSE false False
  // ("error converting <path> entry '<value>' to boolean value: ...").
  base::Result<bool> IsConfigFeatureActivated(std::string_view path) const;
};

// Parses the boolean texts 1 t T TRUE true True / 0 f F FALSE false False, nothing else.
// Fails with "parsing \"<text>\": invalid syntax".
base::Result<bool> ParseBool(std::string_view text);

}  // namespace runtime
