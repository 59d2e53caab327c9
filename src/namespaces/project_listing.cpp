/*
 * Prints the project namespaces reachable through a context's parent. RefreshZARNANamespaces picks
 * the source context with getParentContext, turns its kubeconfig into a Kubernetes client, hands
 * the pager a callback that sends one list request, and displays the collected rows. Each step
 * needs the result of the one before, and the first error ends the run. Display starts only after
 * the last page has arrived, so a failed listing leaves `out` untouched.
 */
#include "namespaces/project_listing.hpp"

#include "base/build_info.hpp"
#include "kube/rest/dynamic_client.hpp"
#include "kube/rest/rest_config.hpp"
#include "namespaces/project_namespaces.hpp"
#include "namespaces/project_pager.hpp"
#include "namespaces/supervisor_writeback.hpp"
#include "runtime/config/store.hpp"
#include "runtime/log/logger.hpp"

namespace namespaces {
namespace {

constexpr const char* kParentContextKey = "parentContextName";

}  // namespace

base::Result<std::shared_ptr<const runtime::Context>> getParentContext(
    const runtime::Context& context) {
  auto found = context.AdditionalMetadata.find(kParentContextKey);
  if (found == context.AdditionalMetadata.end()) {
    // Without a parent name the context serves itself. The result is a copy, so it stays valid
    // whatever happens to the caller's object.
    return std::make_shared<const runtime::Context>(context);
  }
  const std::string* name = found->second.AsString();
  if (name == nullptr) {
    return base::Fail("context \"" + context.Name + "\": its \"" + kParentContextKey +
                      "\" metadata must be a string naming a CLI context");
  }
  auto parent = runtime::GetContext(*name);
  if (!parent) return base::Fail(parent.error());
  return std::shared_ptr<const runtime::Context>(std::move(*parent));
}

base::Error RefreshZARNANamespaces(runtime::Context& context, std::ostream& out,
                                   std::string_view outputFormat) {
  auto parent = getParentContext(context);
  if (!parent) {
    runtime::Errorf("Unable to find the related ORBAL Context: %+v", {parent.error()});
    return parent.error();
  }
  // Refers into the object that `parent` owns, so `parent` must stay alive for the rest of the
  // function.
  const runtime::Context& source = **parent;
  auto target = SupervisorTargetOf(source);
  if (!target) return target.error();
  // Stops an empty path before the kubeconfig loader sees it, so that the error can name the
  // context at fault.
  if (target->kubeconfig.empty()) {
    return base::Error("context \"" + source.Name +
                       "\" has an empty kubeconfig path: a kubeconfig path is needed to list its "
                       "namespaces");
  }
  // The CLI context's name doubles as the kubeconfig context to use.
  auto config = kube::RestConfigFromKubeconfig(target->kubeconfig, source.Name);
  if (!config) return config.error();
  auto client = kube::DynamicClient::New(*config);
  if (!client) return client.error();
  const kube::GroupVersionResource resource{
      .group = base::build::kApiGroup, .version = "v1alpha2", .resource = "supervisornamespaces"};
  auto all = ListCreatedSvns(
      [&](const kube::ListOptions& options) { return (*client)->ListRaw(resource, "", options); });
  if (!all) return all.error();
  displayZARNANamespaces(outputFormat, out, parseZARNANamespaces(std::move(*all)));
  out.flush();
  return {};
}

}  // namespace namespaces
