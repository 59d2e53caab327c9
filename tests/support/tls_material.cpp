/*
 * Builds a small certificate hierarchy in memory and can write it out as PEM files. Both kinds of
 * certificate start from newCert, which fills in the subject, validity and public key; the caller
 * then sets the issuer, adds extensions and signs last. PEM text is the form passed between steps,
 * so IssueCertificate decodes the CA pair again on each call. TlsMaterial::Generate makes the CA
 * first, because the server and client certificates are signed with its key.
 */
#include "support/tls_material.hpp"

#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <stdexcept>

namespace support {
namespace {

// The free function is a template argument, so the deleter holds no state and each OpenSSL type
// gets its own, released even when check throws.
template <typename T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("tls material: ") + what + " failed");
}

KeyPtr newKey() {
  KeyPtr key(EVP_EC_gen("P-256"));
  check(key != nullptr, "EC key generation");
  return key;
}

std::string toPem(EVP_PKEY* key) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
        "key PEM encoding");
  // data points into the buffer owned by bio, so the text is copied into the string before bio is
  // freed.
  char* data = nullptr;
  long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(size));
}

std::string toPem(X509* cert) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  check(PEM_write_bio_X509(bio.get(), cert) == 1, "certificate PEM encoding");
  char* data = nullptr;
  long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(size));
}

KeyPtr keyFromPem(const std::string& pem) {
  // The BIO reads pem in place without copying it, so pem has to outlive it.
  BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  KeyPtr key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
  check(key != nullptr, "CA key decoding");
  return key;
}

CertPtr certFromPem(const std::string& pem) {
  BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  CertPtr cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
  check(cert != nullptr, "CA certificate decoding");
  return cert;
}

// Builds an extension from OpenSSL's configuration syntax, such as "critical,CA:TRUE". The context
// supplies the certificates that values like "hash" and "keyid" are computed from, so the
// subject's public key must already be set.
void addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  check(ext != nullptr, "certificate extension");
  // Adds a copy at the end of the list, so ext is still owned here and must be freed.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// A certificate skeleton: random serial, validity, subject and public key.
CertPtr newCert(EVP_PKEY* key, const CertRequest& request) {
  CertPtr cert(X509_new());
  check(cert != nullptr, "X509_new");
  // Version numbers are stored from zero: 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert.get(), 2);
  unsigned char serial[16];
  check(RAND_bytes(serial, sizeof serial) == 1, "serial number");
  // Keeps the number below 2^127, so its DER integer needs no leading zero byte and fits in 16
  // bytes.
  serial[0] &= 0x7f;
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  // Writes into the certificate's own serial field, so bn can be freed straight after.
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
  BN_free(bn);
  long day = 24L * 3600L;
  if (request.validDays >= 0) {
    // Starting an hour back tolerates clocks that are slightly behind.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), request.validDays * day);
  } else {
    // The start must still precede the end: -1 gives a window from two days ago to one day ago.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), (request.validDays - 1) * day);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), request.validDays * day);
  }
  X509_NAME* name = X509_get_subject_name(cert.get());
  for (const auto& org : request.organizations) {
    // Length -1 means a null-terminated string; location -1 with set 0 appends a separate entry,
    // which keeps the request's order.
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(org.c_str()), -1, -1, 0);
  }
  if (!request.commonName.empty()) {
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(request.commonName.c_str()),
                               -1, -1, 0);
  }
  X509_set_pubkey(cert.get(), key);
  return cert;
}

}  // namespace

// The certificate is its own issuer: its subject is copied to the issuer name, it serves as both
// sides of the extension context, and its own key signs it.
PemPair MakeCertificateAuthority(const std::string& commonName) {
  KeyPtr key = newKey();
  CertRequest request{.commonName = commonName, .validDays = 3650};
  CertPtr cert = newCert(key.get(), request);
  X509_set_issuer_name(cert.get(), X509_get_subject_name(cert.get()));
  addExtension(cert.get(), cert.get(), NID_basic_constraints, "critical,CA:TRUE");
  addExtension(cert.get(), cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  // IssueCertificate relies on this identifier when it adds the authority key identifier.
  addExtension(cert.get(), cert.get(), NID_subject_key_identifier, "hash");
  // Signing comes last because the signature covers the names and extensions; on success the call
  // returns the signature size, hence the test for more than 0.
  check(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "CA signing");
  return {.certPem = toPem(cert.get()), .keyPem = toPem(key.get())};
}

PemPair IssueCertificate(const PemPair& ca, const CertRequest& request) {
  KeyPtr caKey = keyFromPem(ca.keyPem);
  CertPtr caCert = certFromPem(ca.certPem);
  KeyPtr key = newKey();
  CertPtr cert = newCert(key.get(), request);
  X509_set_issuer_name(cert.get(), X509_get_subject_name(caCert.get()));
  addExtension(cert.get(), caCert.get(), NID_basic_constraints, "critical,CA:FALSE");
  addExtension(cert.get(), caCert.get(), NID_key_usage, "critical,digitalSignature");
  addExtension(cert.get(), caCert.get(), NID_ext_key_usage,
               request.client ? "clientAuth" : "serverAuth");
  // Copies the CA's subject key identifier, and fails if the CA certificate has none.
  addExtension(cert.get(), caCert.get(), NID_authority_key_identifier, "keyid:always");
  std::string altNames;
  for (const auto& dns : request.dnsNames)
    altNames += (altNames.empty() ? "" : ",") + ("DNS:" + dns);
  for (const auto& ip : request.ipAddresses)
    altNames += (altNames.empty() ? "" : ",") + ("IP:" + ip);
  if (!altNames.empty()) {
    addExtension(cert.get(), caCert.get(), NID_subject_alt_name, altNames);
  }
  check(X509_sign(cert.get(), caKey.get(), EVP_sha256()) > 0, "certificate signing");
  return {.certPem = toPem(cert.get()), .keyPem = toPem(key.get())};
}

TlsMaterial TlsMaterial::Generate(const std::vector<std::string>& extraDnsNames) {
  TlsMaterial m;
  m.ca = MakeCertificateAuthority();
  CertRequest server{.commonName = "test-server",
                     .dnsNames = {"localhost"},
                     .ipAddresses = {"127.0.0.1", "127.0.0.2", "127.0.0.3", "::1"}};
  server.dnsNames.insert(server.dnsNames.end(), extraDnsNames.begin(), extraDnsNames.end());
  m.server = IssueCertificate(m.ca, server);
  m.client = IssueCertificate(
      m.ca,
      {.commonName = "alice", .organizations = {"devs", "system:authenticated"}, .client = true});
  return m;
}

void WritePemFile(const std::filesystem::path& path, const std::string& text) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Closed before the test, so that a failure to flush buffered data is noticed too.
  out.close();
  if (!out) throw std::runtime_error("tls material: cannot write " + path.string());
}

// The CA's private key is not written, so new certificates can be issued only from the material in
// memory.
TlsFiles WriteTlsMaterial(const TlsMaterial& material, const std::filesystem::path& dir) {
  TlsFiles files{.caCert = dir / "ca.crt",
                 .serverCert = dir / "server.crt",
                 .serverKey = dir / "server.key",
                 .clientCert = dir / "client.crt",
                 .clientKey = dir / "client.key"};
  WritePemFile(files.caCert, material.ca.certPem);
  WritePemFile(files.serverCert, material.server.certPem);
  WritePemFile(files.serverKey, material.server.keyPem);
  WritePemFile(files.clientCert, material.client.certPem);
  WritePemFile(files.clientKey, material.client.keyPem);
  ::chmod(files.serverKey.c_str(), 0600);
  ::chmod(files.clientKey.c_str(), 0600);
  return files;
}

}  // namespace support
