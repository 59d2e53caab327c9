/*
 * Builds JSON replies as text, along with the numbered records that fill them. The generators
 * return plain record vectors, the reply builders turn such vectors into bodies, and JsonResponse
 * wraps a body for the HTTPS server. The functions share no state and the same arguments give the
 * same bytes, so tests can compare replies and benchmarks can repeat them.
 */
#include "support/fake_supervisor.hpp"

#include <cstdio>

namespace support {
namespace {

// Puts a backslash before quotes and backslashes and copies the other bytes as they are, so the
// text a"b becomes "a\"b".
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string numbered(const char* prefix, int i) {
  char buffer[32];
  // Pads to six digits, which makes text order equal numeric order up to 999999: index 7 with
  // "ns-" gives "ns-000007".
  std::snprintf(buffer, sizeof buffer, "%s%06d", prefix, i);
  return buffer;
}

}  // namespace

std::string WorkloadsReply(const std::vector<FakeNamespace>& namespaces) {
  std::string out = "[";
  // An estimate of the size per record that saves regrowing large replies; a wrong guess costs
  // time, not correctness.
  out.reserve(namespaces.size() * 180 + 2);
  for (std::size_t i = 0; i < namespaces.size(); ++i) {
    const auto& ns = namespaces[i];
    if (i > 0) out += ",";
    out += "{\"namespace\":" + quoted(ns.name) + ",\"master_host\":" + quoted(ns.masterHost) +
           ",\"control_plane_api_server_port\":" + std::to_string(ns.port) +
           ",\"control_plane_DNS_names\":[";
    for (std::size_t j = 0; j < ns.dnsNames.size(); ++j) {
      if (j > 0) out += ",";
      out += quoted(ns.dnsNames[j]);
    }
    out += "],\"config_status\":\"RUNNING\"}";
  }
  return out + "]";
}

std::string PrettyWorkloadsReply(const std::vector<FakeNamespace>& namespaces) {
  std::string out = "[";
  out.reserve(namespaces.size() * 260 + 4);
  for (std::size_t i = 0; i < namespaces.size(); ++i) {
    const auto& ns = namespaces[i];
    out += i > 0 ? ",\n  {\n" : "\n  {\n";
    out += "    \"namespace\": " + quoted(ns.name) + ",\n";
    // Picks records 4, 9, 14 and so on. The value nests an array inside an object, so a client has
    // to skip a whole nested value to get past it.
    if (i % 5 == 4) {
      out +=
          "    \"labels\": {\n      \"team\": \"platform\",\n      \"tier\": [\n        2\n      "
          "]\n"
          "    },\n";
    }
    out += "    \"master_host\": " + quoted(ns.masterHost) +
           ",\n    \"control_plane_api_server_port\": " + std::to_string(ns.port) +
           ",\n    \"control_plane_DNS_names\": [";
    for (std::size_t j = 0; j < ns.dnsNames.size(); ++j) {
      out += j > 0 ? ",\n      " : "\n      ";
      out += quoted(ns.dnsNames[j]);
    }
    out += "\n    ],\n    \"config_status\": \"RUNNING\"\n  }";
  }
  return out + "\n]\n";
}

std::vector<FakeNamespace> NumberedNamespaces(int count, const std::string& masterHost) {
  std::vector<FakeNamespace> out;
  out.reserve(count);
  for (int i = 0; i < count; ++i) {
    out.push_back({numbered("ns-", i), masterHost, 6443, {masterHost, "alt." + masterHost}});
  }
  return out;
}

std::vector<FakeNamespace> InterleavedNamespaces(int count, const std::string& masterHost) {
  std::vector<FakeNamespace> out;
  out.reserve(count);
  // Starting at a tenth of the count is what makes the names cross a digit boundary: 100000
  // records run from "ns-10000" to "ns-109999".
  const int first = count / 10;
  for (int i = 0; i < count; ++i) {
    // The planes run 0 1 2 3, then 1 2 3 0, then 2 3 0 1. Without the i / 4 term, a plane would
    // sit at the same place in every group of four, and dropping each fourth record would remove
    // it entirely.
    const int plane = (i + i / 4) % 4;
    const std::string alt = "alt" + std::to_string(plane) + "." + masterHost;
    out.push_back({"ns-" + std::to_string(first + i),
                   plane % 2 == 0 ? masterHost : "10.0.0." + std::to_string(plane),
                   6443 + plane,
                   {masterHost, alt}});
  }
  return out;
}

std::vector<FakeSvns> NumberedSvns(int count) {
  std::vector<FakeSvns> out;
  out.reserve(count);
  for (int i = 0; i < count; ++i) {
    // Projects repeat every ten records, so item 12 belongs to "project-2" and neighbouring items
    // differ in project.
    out.push_back({numbered("svns-", i), "project-" + std::to_string(i % 10), "Created"});
  }
  return out;
}

std::string SvnsListPage(const std::string& group, const std::vector<FakeSvns>& items,
                         std::size_t first, std::size_t count, const std::string& continueToken) {
  const std::string apiVersion = group + "/v1alpha2";
  std::string out =
      "{\"apiVersion\":" + quoted(apiVersion) +
      ",\"kind\":\"SupervisorNamespaceList\",\"metadata\":{\"resourceVersion\":\"4711\"";
  // Leaves the member out on the last page, as its absence is how a client knows that the list is
  // complete.
  if (!continueToken.empty()) out += ",\"continue\":" + quoted(continueToken);
  out += "},\"items\":[";
  // Bounded by both the page and the list: the last page may be shorter than `count`, and a
  // `first` past the end or a zero `count` gives an empty "items".
  for (std::size_t i = first; i < first + count && i < items.size(); ++i) {
    const auto& item = items[i];
    if (i > first) out += ",";
    out += "{\"apiVersion\":" + quoted(apiVersion) +
           ",\"kind\":\"SupervisorNamespace\",\"metadata\":{\"name\":" + quoted(item.name) +
           ",\"namespace\":" + quoted(item.project) + ",\"uid\":\"8d0f6a34-1c51-4a8e-9d6c-" +
           std::to_string(100000000000 + i) +
           "\",\"resourceVersion\":\"4711\",\"creationTimestamp\":\"2026-01-01T00:00:00Z\","
           "\"labels\":{\"app.kubernetes.io/managed-by\":\"projects\"}},"
           "\"spec\":{\"className\":\"small\",\"description\":\"a namespace of the project\"},"
           "\"status\":{\"phase\":" +
           quoted(item.phase) + ",\"conditions\":[{\"type\":\"Ready\",\"status\":\"True\"}]}}";
  }
  return out + "]}";
}

// `code` goes into the body alone; the HTTP status is passed separately to JsonResponse, so
// callers give the same number to both.
std::string StatusBody(int code, const std::string& reason, const std::string& message) {
  return "{\"kind\":\"Status\",\"apiVersion\":\"v1\",\"metadata\":{},\"status\":\"Failure\","
         "\"message\":" +
         quoted(message) + ",\"reason\":" + quoted(reason) +
         ",\"details\":{},\"code\":" + std::to_string(code) + "}";
}

ServerResponse JsonResponse(std::string body, int status) {
  return ServerResponse{
      .status = status, .headers = {{"Content-Type", "application/json"}}, .body = std::move(body)};
}

}  // namespace support
