// The dynamic resource client: lists any group/version/resource, cluster-wide or in one
// namespace, with selectors, a page size and a continue token.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "kube/rest/rest_client.hpp"

namespace kube {

struct GroupVersionResource {
  std::string group = {};     // "" = the core group ("/api/v1")
  std::string version = {};   // "v1alpha2"
  std::string resource = {};  // lower-case plural: "supervisornamespaces"
};

// List query parameters; empty or zero ones are not sent.
struct ListOptions {
  std::string fieldSelector = {};  // "status.phase=Created"
  int64_t limit = 0;               // page size
  std::string continueToken = {};  // "continue" of the previous page
};

// "/apis/G/V[/namespaces/NS]/RESOURCE?..." (core: "/api/V/..."), query form-encoded and sorted
// by key: ListPath({"example.com","v1","foos"}, "", {.fieldSelector="a=b", .limit=2})
// == "/apis/example.com/v1/foos?fieldSelector=a%3Db&limit=2".
std::string ListPath(const GroupVersionResource& gvr, std::string_view namespace_,
                     const ListOptions& options);

// "foos.example.com" (or "pods" for the core group), as API-server clients name a resource in
// errors.
std::string ResourceName(const GroupVersionResource& gvr);

class DynamicClient {
 public:
  // A client for `config`, listing any group, version and resource.
  static base::Result<std::unique_ptr<DynamicClient>> New(const RestConfig& config,
                                                          RetryPolicy retry = {});
  explicit DynamicClient(std::unique_ptr<RestClient> rest) : rest_(std::move(rest)) {}

  // One page of `gvr` in `namespace_` ("" = all namespaces / cluster-scoped), as the raw JSON
  // reply body. Errors as RestClient::Get.
  base::Result<std::string> ListRaw(const GroupVersionResource& gvr, std::string_view namespace_,
                                    const ListOptions& options);

 private:
  std::unique_ptr<RestClient> rest_;
};

}  // namespace kube
