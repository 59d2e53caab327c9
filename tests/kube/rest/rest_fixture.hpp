// Shared pieces of the REST client tests: TLS material made once, kubeconfig files pointing at
// the test servers, and shell scripts standing in for credential plugins.
#pragma once

#include <sys/stat.h>

#include <string>

#include "kube/rest/http_client.hpp"
#include "kube/rest/rest_config.hpp"
#include "support/https_server.hpp"
#include "support/temp_dir.hpp"
#include "support/tls_material.hpp"

namespace resttest {

// One set of CA, server and client certificates for the whole test binary (the server
// certificate also names api.good.test).
inline const support::TlsMaterial& Tls() {
  static const support::TlsMaterial material = support::TlsMaterial::Generate({"api.good.test"});
  return material;
}

// A CA the servers do not use.
inline const support::PemPair& OtherCa() {
  static const support::PemPair ca = support::MakeCertificateAuthority("other-ca");
  return ca;
}

// Server options with the shared server certificate; client certificates signed by the shared
// CA are checked (required when `requireClientCert`).
inline support::HttpsServerOptions ServerOptions(std::string address = "127.0.0.1",
                                                 bool requireClientCert = false) {
  return {.address = std::move(address),
          .certPem = Tls().server.certPem,
          .keyPem = Tls().server.keyPem,
          .clientCaPem = Tls().ca.certPem,
          .requireClientCert = requireClientCert};
}

// A temporary directory holding ca.crt, client.crt and client.key, where kubeconfig files and
// plugin scripts are written.
class Workspace {
 public:
  Workspace() { support::WriteTlsMaterial(Tls(), dir_.Path()); }

  const support::TempDir& Dir() const { return dir_; }

  // Writes a kubeconfig with one context "ctx" (current) for cluster "c1" and user "u1".
  // `clusterYaml` and `userYaml` are the stanzas' keys, each line indented by 4 spaces.
  std::filesystem::path Kubeconfig(const std::string& clusterYaml, const std::string& userYaml,
                                   const std::string& name = "config") const {
    std::string text =
        "apiVersion: v1\nkind: Config\ncurrent-context: ctx\n"
        "clusters:\n- name: c1\n  cluster:\n" +
        clusterYaml +
        "contexts:\n- name: ctx\n  context:\n    cluster: c1\n    user: u1\n"
        "users:\n- name: u1\n  user:\n" +
        (userYaml.empty() ? "    {}\n" : userYaml);
    return dir_.Write(name, text);
  }

  // "    server: <url>\n    certificate-authority: ca.crt\n"
  static std::string Cluster(const std::string& server) {
    return "    server: " + server + "\n    certificate-authority: ca.crt\n";
  }

  // Writes an executable shell script.
  std::filesystem::path Script(const std::string& name, const std::string& body) const {
    auto path = dir_.Write(name, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
    return path;
  }

 private:
  support::TempDir dir_;
};

// Standard padded base64 of `bytes`, for "-data" fields.
inline std::string Base64(const std::string& bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[v & 63] : '=';
  }
  return out;
}

// An HTTP client for the kubeconfig at `path`; fails the test when it cannot be built.
inline std::unique_ptr<kube::HttpClient> ClientFor(const std::filesystem::path& path) {
  auto config = kube::RestConfigFromKubeconfig(path);
  if (!config) throw std::runtime_error("rest config: " + config.error().Message());
  auto client = kube::HttpClient::New(*config);
  if (!client) throw std::runtime_error("http client: " + client.error().Message());
  return std::move(*client);
}

}  // namespace resttest
