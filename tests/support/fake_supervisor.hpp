// The Supervisor's workload endpoint and a Kubernetes API server serving supervisor-namespace
// resources, as request handlers for HttpsServer (fake_cluster.hpp puts them together).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/https_server.hpp"

namespace support {

// One namespace of a workload reply.
struct FakeNamespace {
  std::string name = {};
  std::string masterHost = {};
  std::int64_t port = 6443;
  std::vector<std::string> dnsNames = {};
};

// The workload reply: a JSON array of the four members per namespace.
std::string WorkloadsReply(const std::vector<FakeNamespace>& namespaces);

// The same reply pretty-printed (two-space indents, as Go's MarshalIndent writes it), with an
// extra member "labels" in every fifth record, which clients ignore.
std::string PrettyWorkloadsReply(const std::vector<FakeNamespace>& namespaces);

// `count` namespaces "ns-000000", "ns-000001", ... on `masterHost` with the DNS names
// "<masterHost>" and "alt.<masterHost>".
std::vector<FakeNamespace> NumberedNamespaces(int count, const std::string& masterHost);

// `count` namespaces that make a sorted list costly: "ns-<n>" for n from count/10 on, unpadded
// and in numeric order, so that the names fall into two sorted runs ("ns-99999", then
// "ns-100000"). Their control plane changes at every record, between four planes, each one a
// host filter for `masterHost` keeps: ports 6443 to 6446, DNS names "<masterHost>" and
// "alt<k>.<masterHost>", and master host `masterHost` (planes 0 and 2) or "10.0.0.<k>" (1 and 3,
// kept through their first DNS name). The planes turn by one every four records, so that the
// records left when every fourth one is dropped still use all four and change at each record.
std::vector<FakeNamespace> InterleavedNamespaces(int count, const std::string& masterHost);

// One supervisor-namespace resource of the fake API server.
struct FakeSvns {
  std::string name = {};
  std::string project = {};       // its Kubernetes namespace
  std::string phase = "Created";  // status.phase
};

// `count` resources "svns-000000"... in the projects "project-0".."project-9", phase Created.
std::vector<FakeSvns> NumberedSvns(int count);

// A Kubernetes list page of supervisor-namespace resources: full objects (metadata, spec,
// status) and metadata.continue when `continueToken` is not empty.
std::string SvnsListPage(const std::string& group, const std::vector<FakeSvns>& items,
                         std::size_t first, std::size_t count, const std::string& continueToken);

// A Kubernetes Status failure body.
std::string StatusBody(int code, const std::string& reason, const std::string& message);

// A JSON reply with `status` and `body`.
ServerResponse JsonResponse(std::string body, int status = 200);

}  // namespace support
