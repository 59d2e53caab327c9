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
    auto reply = request(context, port, nullptr);
    if (!reply) return base::Fail(reply.error());
    return std::move(reply->body);
  }

  base::Error StreamNamespaces(const runtime::Context& context, const std::string* port,
                               const kube::BodySink& sink,
                               const kube::SizeSink* sizeSink) override {
    // A failure of the sink stops the transfer; it is the sink's to report, not a lookup one.
    base::Error sinkError;
    const kube::BodySink checked = [&](std::string_view chunk) {
      sinkError = sink(chunk);
      return sinkError;
    };
    auto reply = request(context, port, &checked, &sinkError, sizeSink);
    return reply ? base::Error() : reply.error();
  }

 private:
  // The GET with every check but the decoding; a 200 body goes to `sink` when given.
  base::Result<kube::HttpResponse> request(const runtime::Context& context,
                                           const std::string* port, const kube::BodySink* sink,
                                           const base::Error* sinkError = nullptr,
                                           const kube::SizeSink* sizeSink = nullptr) {
    auto url = ParseUrl(context.ClusterOpts ? context.ClusterOpts->Endpoint : "");
    if (!url) return base::Fail(url.error());
    const std::string requestUrl =
        "https://" + JoinHostPort(url->host, port ? *port : "443") + kWorkloadsPath;
    // The reply (and its body) is owned by this scope, so it is released on every path.
    auto reply = client_.Do("GET", requestUrl, {}, sink, nullptr, sizeSink);
    if (!reply) {
      if (sinkError && *sinkError) return base::Fail(*sinkError);
      runtime::GeneralLogger().Errorf("failed to lookup namespaces: %+v", {reply.error()});
      return base::Fail("failed to lookup namespaces: " + reply.error().Message());
    }
    if (reply->statusCode != 200) {
      runtime::GeneralLogger().Errorf("received non-200 response from server: %+v",
                                      {reply->statusCode});
      return base::Fail("received non-200 response from server: " + reply->status);
    }
    return reply;
  }

  kube::HttpClient& client_;
};

}  // namespace

std::unique_ptr<NamespaceGetter> NewNamespaceGetter(kube::HttpClient& client) {
  return std::make_unique<httpNamespaceGetter>(client);
}

}  // namespace namespaces
