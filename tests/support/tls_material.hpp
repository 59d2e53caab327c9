// Test TLS material made in memory with OpenSSL: a certificate authority, server certificates for
// chosen DNS names and IP addresses, and client certificates carrying a user name (CN) and groups
// (O), all with EC P-256 keys. No test framework is needed, so tools and benchmarks can use it.
// Failures of OpenSSL throw std::runtime_error (test setup, not behaviour under test).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace support {

// A certificate and its private key, both PEM text.
struct PemPair {
  std::string certPem = {};
  std::string keyPem = {};
};

// What a certificate says about its subject.
struct CertRequest {
  std::string commonName = {};                  // subject CN (user name for client certificates)
  std::vector<std::string> organizations = {};  // subject O entries (groups), in order
  std::vector<std::string> dnsNames = {};       // subjectAltName DNS entries (servers)
  std::vector<std::string> ipAddresses = {};    // subjectAltName IP entries, v4 or v6 text
  bool client = false;                          // extendedKeyUsage clientAuth instead of serverAuth
  int validDays = 365;  // validity from one hour ago; a negative value makes it expired
};

// A new self-signed certificate authority named `commonName`.
PemPair MakeCertificateAuthority(const std::string& commonName = "test-ca");

// A certificate for `request`, signed by `ca` (as made by MakeCertificateAuthority).
PemPair IssueCertificate(const PemPair& ca, const CertRequest& request);

// The usual set for one test: a CA, a server certificate valid for "localhost", 127.0.0.1 to
// 127.0.0.3 and ::1 (plus `extraDnsNames`), and a client certificate for user "alice" in the
// groups "devs" and "system:authenticated".
struct TlsMaterial {
  PemPair ca = {};
  PemPair server = {};
  PemPair client = {};

  static TlsMaterial Generate(const std::vector<std::string>& extraDnsNames = {});
};

// Where WriteTlsMaterial put the files.
struct TlsFiles {
  std::filesystem::path caCert;      // ca.crt
  std::filesystem::path serverCert;  // server.crt
  std::filesystem::path serverKey;   // server.key
  std::filesystem::path clientCert;  // client.crt
  std::filesystem::path clientKey;   // client.key
};

// Writes the PEM files of `material` into `dir` (created when missing), keys with mode 0600.
TlsFiles WriteTlsMaterial(const TlsMaterial& material, const std::filesystem::path& dir);

// Writes `text` to `path` (parents created); throws std::runtime_error when it cannot.
void WritePemFile(const std::filesystem::path& path, const std::string& text);

}  // namespace support
