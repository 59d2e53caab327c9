// Opening libcurl and the TLS library on first use (see curl_api.hpp and ssl_api.hpp for why
// they are not linked).
#include <dlfcn.h>

#include <algorithm>
#include <charconv>
#include <ranges>
#include <string>

#include "kube/rest/curl_api.hpp"
#include "kube/rest/ssl_api.hpp"

// The argument of # is stringified unexpanded, so the outer macro is needed: it expands
// OPENSSL_VERSION_MAJOR to its number before passing it on. With major 3, the adjacent literals
// "libssl.so." and "3" join into "libssl.so.3".
#define NAMESPACES_STRINGIFY(x) #x
#define NAMESPACES_SONAME(name, major) name NAMESPACES_STRINGIFY(major)

namespace kube {
namespace {

// `target` set to the symbol `name` of `library` (or of a library it depends on).
template <typename F>
base::Error bind(void* library, const char* soname, const char* name, F& target) {
  // F is deduced from the table field and the cast below accepts any function pointer type, so the
  // compiler can't notice a symbol name paired with the wrong field.
  void* symbol = ::dlsym(library, name);
  if (symbol == nullptr) {
    // dlerror hands out its message once and then clears it, so it is read straight after the
    // failed call; if it gives null, the symbol name stands in as the reason.
    const char* reason = ::dlerror();
    return base::Error(std::string("unable to load ") + soname + ": " + (reason ? reason : name));
  }
  target = reinterpret_cast<F>(symbol);
  return {};
}

// The TLS library the transport opens: the major version of the headers this file is built with,
// the library of the same ABI.
constexpr int kSslMajor = OPENSSL_VERSION_MAJOR;
constexpr const char* kSslLibrary = NAMESPACES_SONAME("libssl.so.", OPENSSL_VERSION_MAJOR);

base::Result<void*> openLibrary(const char* soname) {
  // RTLD_NOW resolves the library's undefined functions here, so an unusable library becomes an
  // error from this call instead of a crash at a later one. RTLD_LOCAL keeps its symbols out of
  // the lookups of libraries loaded afterwards. On success the handle stays open, because the
  // table's pointers lead into the library.
  void* library = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* reason = ::dlerror();
    return base::Fail(std::string("unable to load ") + soname + ": " +
                      (reason ? reason : "unknown"));
  }
  return library;
}

}  // namespace

namespace curl {

base::Error CheckTlsLibrary(const char* soname, std::string_view sslVersion, int major) {
  std::string_view inUse;  // the first library named without parentheses
  // For "(OpenSSL/3.0.11) Schannel" the first entry is skipped and "Schannel" is kept, which the
  // test below refuses. If each entry is in parentheses or the string is empty, inUse stays empty
  // and is refused too.
  for (auto entry : std::views::split(sslVersion, ' ')) {
    if (!entry.empty() && entry.front() != '(') {
      inUse = std::string_view(entry.begin(), entry.end());
      break;
    }
  }
  constexpr std::string_view kOpenSsl = "OpenSSL/";
  const char* end = inUse.data() + inUse.size();
  int found = 0;
  // The min keeps the start inside an entry shorter than the prefix, since parsing runs before
  // starts_with is tested. "OpenSSL/3.0.11" gives 3 and stops at the dot, which passes for major
  // 3; "OpenSSL/30.1" gives 30 and fails, and "OpenSSL/3x" fails on the character after the
  // number.
  auto [stop, ec] =
      std::from_chars(inUse.data() + std::min(inUse.size(), kOpenSsl.size()), end, found);
  if (inUse.starts_with(kOpenSsl) && ec == std::errc() && found == major &&
      (stop == end || *stop == '.')) {
    return {};
  }
  const std::string runsOn = sslVersion.empty() ? "no TLS library" : std::string(sslVersion);
  return base::Error(std::string("unable to use ") + soname + ": it runs on " + runsOn +
                     ", not on OpenSSL " + std::to_string(major) + " (libssl.so." +
                     std::to_string(major) + "), the TLS library this program calls");
}

// A returned error can leave `api` partly filled, so the table may be used only after success.
base::Error Open(const char* soname, Api& api) {
  auto opened = openLibrary(soname);
  if (!opened) return opened.error();
  void* library = *opened;
  const auto bind = [library, soname](const char* name, auto& target) {
    return kube::bind(library, soname, name, target);
  };
  // Each step runs only while no error is set, so the first missing symbol is the one reported and
  // nothing is called through a table with gaps.
  base::Error error = bind("curl_global_init", api.global_init);
  if (!error) error = bind("curl_global_sslset", api.global_sslset);
  if (!error) error = bind("curl_version_info", api.version_info);
  if (!error) error = bind("curl_easy_init", api.easy_init);
  if (!error) error = bind("curl_easy_cleanup", api.easy_cleanup);
  if (!error) error = bind("curl_easy_reset", api.easy_reset);
  if (!error) error = bind("curl_easy_perform", api.easy_perform);
  if (!error) error = bind("curl_easy_setopt", api.easy_setopt);
  if (!error) error = bind("curl_easy_getinfo", api.easy_getinfo);
  if (!error) error = bind("curl_easy_strerror", api.easy_strerror);
  if (!error) error = bind("curl_slist_append", api.slist_append);
  if (!error) error = bind("curl_slist_free_all", api.slist_free_all);
  if (error) return error;
  // The transport calls OpenSSL itself on libcurl's TLS objects, so libcurl must use that very
  // library. A libcurl built with several TLS libraries is asked for OpenSSL before it picks one
  // (a libcurl with one answers no when it is another, which the check below reports).
  api.global_sslset(CURLSSLBACKEND_OPENSSL, nullptr, nullptr);
  // The answer of global_sslset is dropped because the version string read here shows which
  // library is really in use. The request has to come before curl_global_init, after which
  // libcurl's choice is fixed.
  const curl_version_info_data* info = api.version_info(CURLVERSION_NOW);
  return CheckTlsLibrary(soname, info && info->ssl_version ? info->ssl_version : "", kSslMajor);
}

// The outcome is kept for the life of the process, failure included: a libcurl that could not be
// opened is not tried again. The table is static as well because the result holds a pointer to it.
const base::Result<const Api*>& Load() {
  // Thread-safe one-time initialisation of a local static.
  static Api api;
  static const base::Result<const Api*> loaded = []() -> base::Result<const Api*> {
    if (base::Error error = Open("libcurl.so.4", api)) return base::Fail(error);
    return &api;
  }();
  return loaded;
}

}  // namespace curl

namespace ssl {
namespace {

// Same scheme as for libcurl, without a version check, as the soname already carries the major
// version. The loader returns a library already loaded under that soname, so these calls reach the
// copy that a libcurl linked to it uses.
base::Result<const Api*> open() {
  static Api api;
  auto opened = openLibrary(kSslLibrary);
  if (!opened) return base::Fail(opened.error());
  void* library = *opened;
  const auto bind = [library](const char* name, auto& target) {
    return kube::bind(library, kSslLibrary, name, target);
  };
  // The X509, BIO, PEM, EVP and similar functions live in libcrypto. They are found through the
  // libssl handle because dlsym also searches the libraries that the handle depends on.
  base::Error error = bind("OPENSSL_init_crypto", api.init_crypto);
  if (!error) error = bind("CRYPTO_get_ex_new_index", api.get_ex_new_index);
  if (!error) error = bind("SSL_CTX_set_ex_data", api.ctx_set_ex_data);
  if (!error) error = bind("SSL_CTX_get_ex_data", api.ctx_get_ex_data);
  if (!error) error = bind("SSL_CTX_set_verify", api.ctx_set_verify);
  if (!error) error = bind("SSL_CTX_get_verify_mode", api.ctx_get_verify_mode);
  if (!error) error = bind("SSL_get_SSL_CTX", api.get_ssl_ctx);
  if (!error) error = bind("SSL_get_ex_data_X509_STORE_CTX_idx", api.store_ctx_ssl_index);
  if (!error) error = bind("X509_STORE_CTX_get_ex_data", api.store_ctx_get_ex_data);
  if (!error) error = bind("X509_STORE_CTX_get_error", api.store_ctx_get_error);
  if (!error) error = bind("X509_STORE_CTX_get_error_depth", api.store_ctx_get_error_depth);
  if (!error) error = bind("X509_STORE_CTX_get_current_cert", api.store_ctx_get_current_cert);
  if (!error) error = bind("X509_get_ext_d2i", api.x509_get_ext_d2i);
  if (!error) error = bind("X509_verify_cert_error_string", api.x509_verify_cert_error_string);
  if (!error) error = bind("X509_check_private_key", api.x509_check_private_key);
  if (!error) error = bind("X509_free", api.x509_free);
  if (!error) error = bind("GENERAL_NAMES_free", api.general_names_free);
  if (!error) error = bind("OPENSSL_sk_num", api.sk_num);
  if (!error) error = bind("OPENSSL_sk_value", api.sk_value);
  if (!error) error = bind("ASN1_STRING_length", api.asn1_string_length);
  if (!error) error = bind("ASN1_STRING_get0_data", api.asn1_string_get0_data);
  if (!error) error = bind("BIO_new_mem_buf", api.bio_new_mem_buf);
  if (!error) error = bind("BIO_free", api.bio_free);
  if (!error) error = bind("PEM_read_bio_X509", api.pem_read_bio_x509);
  if (!error) error = bind("PEM_read_bio_PrivateKey", api.pem_read_bio_private_key);
  if (!error) error = bind("EVP_PKEY_free", api.evp_pkey_free);
  if (!error) error = bind("ERR_clear_error", api.err_clear_error);
  if (error) return base::Fail(error);
  return &api;
}

}  // namespace

// open() runs once, on the first call, and later or concurrent callers get its stored result.
const base::Result<const Api*>& Load() {
  static const base::Result<const Api*> loaded = open();
  return loaded;
}

}  // namespace ssl
}  // namespace kube
