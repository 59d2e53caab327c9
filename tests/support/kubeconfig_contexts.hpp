// Reading and changing one context of a kubeconfig document in tests.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "kube/kubeconfig/kubeconfig.hpp"

namespace support {

// The context `name` of `config` as a whole; when there is none, the test fails and the context
// is empty.
inline kube::Context ContextAt(const kube::Kubeconfig& config, std::string_view name) {
  const auto found = config.contexts.Find(name);
  if (!found) {
    ADD_FAILURE() << "no context " << name;
    return {};
  }
  return config.contexts.ToContext(*found);
}

// Changes the context `name` of `config` by `edit`, which starts from an empty context when
// there is none.
template <typename F>
void EditContext(kube::Kubeconfig& config, std::string_view name, F&& edit) {
  const auto found = config.contexts.Find(name);
  kube::Context context = found ? config.contexts.ToContext(*found) : kube::Context{};
  edit(context);
  config.contexts.Set(name, context);
}

}  // namespace support
