#include "namespaces/namespace_getter.hpp"

#include "namespaces/url.hpp"
#include "runtime/log/levelled_logger.hpp"

namespace namespaces {
namespace {

class httpNamespaceGetter : public NamespaceGetter {
 public:
  explicit httpNamespaceGetter(kube::HttpClient& client) : client_(client) {}

  base::Result<std::string> GetNamespaces(const runtime::Context& context,
                                          const std::string* port) override {
    auto url = ParseUrl(context.ClusterOpts ? context.ClusterOpts->Endpoint : "");
    if (!url) return base::Fail(url.error());
    const std::string requestUrl =
        "https://" + JoinHostPort(url->host, port ? *port : "443") + kWorkloadsPath;
    // The reply (and its body) is owned by this scope, so it is released on every path.
    auto reply = client_.Get(requestUrl);
    if (!reply) {
      runtime::GeneralLogger().Errorf("failed to lookup namespaces: %+v", {reply.error()});
      return base::Fail("failed to lookup namespaces: " + reply.error().Message());
    }
    if (reply->statusCode != 200) {
      runtime::GeneralLogger().Errorf("received non-200 response from server: %+v",
                                      {reply->statusCode});
      return base::Fail("received non-200 response from server: " + reply->status);
    }
    return std::move(reply->body);
  }

 private:
  kube::HttpClient& client_;
};

}  // namespace

std::unique_ptr<NamespaceGetter> NewNamespaceGetter(kube::HttpClient& client) {
  return std::make_unique<httpNamespaceGetter>(client);
}

}  // namespace namespaces
