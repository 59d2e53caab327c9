// The transport calls OpenSSL on libcurl's TLS objects: a libcurl on any other TLS library, or on
// another major version of OpenSSL, is refused when it is loaded.
#include <gtest/gtest.h>

#include "kube/rest/curl_api.hpp"

namespace {

TEST(TlsLibrary, OnlyOpenSslOfTheOpenedMajorIsAccepted) {
  const std::string refused = "unable to use libcurl.so.4: it runs on ";
  const std::string wanted = ", not on OpenSSL 3 (libssl.so.3), the TLS library this program calls";
  struct Case {
    std::string sslVersion;
    std::string wantError;  // "" when accepted
  };
  const Case cases[] = {
      {"OpenSSL/3.0.11", ""},
      {"OpenSSL/3.2.1", ""},
      {"OpenSSL/3", ""},
      {"OpenSSL/1.1.1w", refused + "OpenSSL/1.1.1w" + wanted},
      {"OpenSSL/30.0.1", refused + "OpenSSL/30.0.1" + wanted},
      {"OpenSSL/3x", refused + "OpenSSL/3x" + wanted},
      {"OpenSSL/", refused + "OpenSSL/" + wanted},
      {"LibreSSL/3.8.2", refused + "LibreSSL/3.8.2" + wanted},
      {"GnuTLS/3.7.9", refused + "GnuTLS/3.7.9" + wanted},
      {"Schannel", refused + "Schannel" + wanted},
      {"", refused + "no TLS library" + wanted},
      // Several TLS libraries built in: the one in use is not in parentheses.
      {"(OpenSSL/3.0.11) Schannel", refused + "(OpenSSL/3.0.11) Schannel" + wanted},
      {"OpenSSL/3.0.11 (Schannel)", ""},
      {"(GnuTLS/3.7.9) OpenSSL/3.0.11", ""},
      {"(OpenSSL/3.0.11) (GnuTLS/3.7.9)", refused + "(OpenSSL/3.0.11) (GnuTLS/3.7.9)" + wanted},
      // Only the first name without parentheses counts.
      {"OpenSSL/3.0.11 GnuTLS/3.7.9", ""},
      {"GnuTLS/3.7.9 OpenSSL/3.0.11", refused + "GnuTLS/3.7.9 OpenSSL/3.0.11" + wanted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sslVersion);
    EXPECT_EQ(kube::curl::CheckTlsLibrary("libcurl.so.4", c.sslVersion, 3).Message(), c.wantError);
  }
}

TEST(TlsLibrary, LoaderRefusesALibcurlBuiltOnGnuTlsOrNoLibcurl) {
  kube::curl::Api api;
  base::Error error = kube::curl::Open("libcurl-gnutls.so.4", api);
  EXPECT_TRUE(error.Message().starts_with("unable to use libcurl-gnutls.so.4: it runs on GnuTLS/"))
      << error.Message();
  EXPECT_TRUE(
      error.Message().ends_with(", not on OpenSSL 3 (libssl.so.3), the TLS library this "
                                "program calls"))
      << error.Message();
  // A library that is no libcurl, and one that is not there, fail before anything is called.
  error = kube::curl::Open("libz.so.1", api);
  EXPECT_TRUE(error.Message().starts_with("unable to load libz.so.1: ")) << error.Message();
  error = kube::curl::Open("libcurl-none.so.4", api);
  EXPECT_TRUE(error.Message().starts_with("unable to load libcurl-none.so.4: ")) << error.Message();
  // The libcurl the transport uses passes the same check.
  const auto& loaded = kube::curl::Load();
  ASSERT_TRUE(loaded) << loaded.error().Message();
  EXPECT_NE((*loaded)->easy_perform, nullptr);
}

}  // namespace
