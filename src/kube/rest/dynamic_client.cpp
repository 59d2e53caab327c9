/*
 * Builds the request path for listing a Kubernetes resource and fetches it through a RestClient.
 * ListRaw joins the two halves: ListPath gives the path and query, ResourceName the name passed
 * along with it, and the result of Get is returned unchanged.
 */
#include "kube/rest/dynamic_client.hpp"

#include "kube/rest/url.hpp"

namespace kube {
std::string ListPath(const GroupVersionResource& gvr, std::string_view namespace_,
                     const ListOptions& options) {
  // Segments are escaped one by one and the separating slashes added here, so the finished path
  // must not be escaped again.
  std::string path = gvr.group.empty()
                         ? "/api/" + PathEscape(gvr.version)
                         : "/apis/" + PathEscape(gvr.group) + "/" + PathEscape(gvr.version);
  if (!namespace_.empty()) path += "/namespaces/" + PathEscape(namespace_);
  path += "/" + PathEscape(gvr.resource);
  std::vector<std::pair<std::string, std::string>> params;
  if (!options.fieldSelector.empty()) params.emplace_back("fieldSelector", options.fieldSelector);
  // A negative limit is left out just like zero.
  if (options.limit > 0) params.emplace_back("limit", std::to_string(options.limit));
  if (!options.continueToken.empty()) params.emplace_back("continue", options.continueToken);
  if (!params.empty()) path += "?" + EncodeQuery(std::move(params));
  return path;
}

std::string ResourceName(const GroupVersionResource& gvr) {
  return gvr.group.empty() ? gvr.resource : gvr.resource + "." + gvr.group;
}

base::Result<std::unique_ptr<DynamicClient>> DynamicClient::New(const RestConfig& config,
                                                                RetryPolicy retry) {
  auto rest = RestClient::New(config, std::move(retry));
  // A failed RestClient::New ends here, so New never builds a DynamicClient around a missing
  // rest_.
  if (!rest) return base::Fail(rest.error());
  return std::make_unique<DynamicClient>(std::move(*rest));
}

base::Result<std::string> DynamicClient::ListRaw(const GroupVersionResource& gvr,
                                                 std::string_view namespace_,
                                                 const ListOptions& options) {
  return rest_->Get(ListPath(gvr, namespace_, options), ResourceName(gvr));
}

}  // namespace kube
