#include "kube/rest/dynamic_client.hpp"

#include <simdjson.h>

#include "base/text_escape.hpp"
#include "kube/rest/url.hpp"

namespace kube {
namespace {

base::Error decodeError(const std::string& why) {
  return base::Error("unable to decode list reply: " + why);
}

// The string member `key` of `object`, "" when absent or not a string.
std::string stringField(simdjson::dom::object object, std::string_view key) {
  std::string_view value;
  if (object[key].get_string().get(value) != simdjson::SUCCESS) return "";
  return std::string(value);
}

std::string quote(const std::string& text) {
  std::string out;
  base::AppendJsonString(out, text, {.letterEscapes = true, .escapeHtml = false});
  return out;
}

}  // namespace

std::string ListPath(const GroupVersionResource& gvr, std::string_view namespace_,
                     const ListOptions& options) {
  std::string path = gvr.group.empty()
                         ? "/api/" + PathEscape(gvr.version)
                         : "/apis/" + PathEscape(gvr.group) + "/" + PathEscape(gvr.version);
  if (!namespace_.empty()) path += "/namespaces/" + PathEscape(namespace_);
  path += "/" + PathEscape(gvr.resource);
  std::vector<std::pair<std::string, std::string>> params;
  if (!options.fieldSelector.empty()) params.emplace_back("fieldSelector", options.fieldSelector);
  if (!options.labelSelector.empty()) params.emplace_back("labelSelector", options.labelSelector);
  if (options.limit > 0) params.emplace_back("limit", std::to_string(options.limit));
  if (!options.continueToken.empty()) params.emplace_back("continue", options.continueToken);
  if (!params.empty()) path += "?" + EncodeQuery(std::move(params));
  return path;
}

std::string ResourceName(const GroupVersionResource& gvr) {
  return gvr.group.empty() ? gvr.resource : gvr.resource + "." + gvr.group;
}

std::string UnstructuredList::ToJson() const {
  std::string out = "{";
  if (!apiVersion.empty()) out += "\"apiVersion\":" + quote(apiVersion) + ",";
  if (!kind.empty()) out += "\"kind\":" + quote(kind) + ",";
  std::string meta;
  auto add = [&](const std::string& member) { meta += (meta.empty() ? "" : ",") + member; };
  if (!continueToken.empty()) add("\"continue\":" + quote(continueToken));
  if (remainingItemCount) add("\"remainingItemCount\":" + std::to_string(*remainingItemCount));
  if (!resourceVersion.empty()) add("\"resourceVersion\":" + quote(resourceVersion));
  out += "\"metadata\":{" + meta + "},\"items\":[";
  size_t size = out.size() + 2;
  for (const auto& item : items) size += item.json.size() + 1;
  out.reserve(size);
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    out += items[i].json;
  }
  out += "]}";
  return out;
}

base::Result<UnstructuredList> ParseUnstructuredList(std::string_view json) {
  // One parser per thread: it keeps its buffers between pages.
  thread_local simdjson::dom::parser parser;
  simdjson::padded_string padded(json);
  simdjson::dom::element root;
  if (auto err = parser.parse(padded).get(root))
    return base::Fail(decodeError(simdjson::error_message(err)));
  simdjson::dom::object object;
  if (root.get_object().get(object))
    return base::Fail(decodeError("the reply is not a JSON object"));
  UnstructuredList list;
  list.apiVersion = stringField(object, "apiVersion");
  list.kind = stringField(object, "kind");
  simdjson::dom::element metaValue;
  if (object["metadata"].get(metaValue) == simdjson::SUCCESS && !metaValue.is_null()) {
    simdjson::dom::object meta;
    if (metaValue.get_object().get(meta))
      return base::Fail(decodeError("metadata is not an object"));
    list.continueToken = stringField(meta, "continue");
    list.resourceVersion = stringField(meta, "resourceVersion");
    int64_t remaining = 0;
    if (meta["remainingItemCount"].get_int64().get(remaining) == simdjson::SUCCESS) {
      list.remainingItemCount = remaining;
    }
  }
  simdjson::dom::element itemsValue;
  if (object["items"].get(itemsValue) != simdjson::SUCCESS || itemsValue.is_null()) return list;
  simdjson::dom::array items;
  if (itemsValue.get_array().get(items)) return base::Fail(decodeError("items is not an array"));
  list.items.reserve(items.size());
  size_t index = 0;
  for (simdjson::dom::element item : items) {
    simdjson::dom::object itemObject;
    if (item.get_object().get(itemObject)) {
      return base::Fail(decodeError("item " + std::to_string(index) + " is not an object"));
    }
    UnstructuredItem out;
    out.json = simdjson::minify(item);
    simdjson::dom::object meta;
    if (itemObject["metadata"].get_object().get(meta) == simdjson::SUCCESS) {
      out.metadata.name = stringField(meta, "name");
      out.metadata.namespace_ = stringField(meta, "namespace");
    }
    list.items.push_back(std::move(out));
    ++index;
  }
  return list;
}

base::Result<std::unique_ptr<DynamicClient>> DynamicClient::New(const RestConfig& config,
                                                                RetryPolicy retry) {
  auto rest = RestClient::New(config, std::move(retry));
  if (!rest) return base::Fail(rest.error());
  return std::make_unique<DynamicClient>(std::move(*rest));
}

base::Result<std::string> DynamicClient::ListRaw(const GroupVersionResource& gvr,
                                                 std::string_view namespace_,
                                                 const ListOptions& options) {
  return rest_->Get(ListPath(gvr, namespace_, options), ResourceName(gvr));
}

base::Result<UnstructuredList> DynamicClient::List(const GroupVersionResource& gvr,
                                                   std::string_view namespace_,
                                                   const ListOptions& options) {
  auto body = ListRaw(gvr, namespace_, options);
  if (!body) return base::Fail(body.error());
  return ParseUnstructuredList(*body);
}

base::Error DynamicClient::ListStream(const GroupVersionResource& gvr, std::string_view namespace_,
                                      const ListOptions& options, const BodySink& sink) {
  return rest_->GetStream(ListPath(gvr, namespace_, options), sink, ResourceName(gvr));
}

}  // namespace kube
