// The dynamic resource client: lists any group/version/resource, cluster-wide or in one
// namespace, with selectors, a page size and a continue token.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
  std::string labelSelector = {};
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

// The metadata of one listed object that callers usually need.
struct ObjectMeta {
  std::string name = {};
  std::string namespace_ = {};
};

// One listed object: its JSON text (minified) and its name and namespace.
struct UnstructuredItem {
  std::string json = {};
  ObjectMeta metadata = {};
};

// One page of a list.
struct UnstructuredList {
  std::string apiVersion = {};
  std::string kind = {};
  std::string continueToken = {};    // metadata.continue; "" on the last page
  std::string resourceVersion = {};  // metadata.resourceVersion
  std::optional<int64_t> remainingItemCount = {};
  std::vector<UnstructuredItem> items = {};

  // The page as JSON: {"apiVersion","kind","metadata":{...},"items":[...]} (empty members left
  // out).
  std::string ToJson() const;
};

// Parses a list reply. Fails with "unable to decode list reply: <reason>" when `json` is not
// a JSON object, "items" is not an array, or an item or "metadata" is not an object.
base::Result<UnstructuredList> ParseUnstructuredList(std::string_view json);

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

  // The same page parsed.
  base::Result<UnstructuredList> List(const GroupVersionResource& gvr, std::string_view namespace_,
                                      const ListOptions& options);

  // The same page, its body handed to `sink` chunk by chunk (for incremental parsing).
  base::Error ListStream(const GroupVersionResource& gvr, std::string_view namespace_,
                         const ListOptions& options, const BodySink& sink);

  RestClient& Rest() { return *rest_; }

 private:
  std::unique_ptr<RestClient> rest_;
};

}  // namespace kube
