// libcurl's entry points as a table of typed function pointers, filled when the library is
// opened at run time. Private to the transport (http_curl.cpp): linking libcurl would make
// every start of the program load its dependency chain (TLS, Kerberos, LDAP, SSH, ...), which
// costs several times the rest of a `--help` or a completion request, which make no requests.
#pragma once

#include <curl/curl.h>

#include <string_view>

#include "base/error.hpp"

namespace kube::curl {

struct Api {
  decltype(&::curl_global_init) global_init = nullptr;
  decltype(&::curl_global_sslset) global_sslset = nullptr;
  decltype(&::curl_version_info) version_info = nullptr;
  decltype(&::curl_easy_init) easy_init = nullptr;
  decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&::curl_easy_reset) easy_reset = nullptr;
  decltype(&::curl_easy_perform) easy_perform = nullptr;
  decltype(&::curl_easy_setopt) easy_setopt = nullptr;
  decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&::curl_easy_strerror) easy_strerror = nullptr;
  decltype(&::curl_slist_append) slist_append = nullptr;
  decltype(&::curl_slist_free_all) slist_free_all = nullptr;
};

// Opens libcurl once and returns its table, or the error that names the library and the
// loader's reason when it cannot be loaded or runs on another TLS library than the one the
// transport calls (the same answer every call).
const base::Result<const Api*>& Load();

// Fills `api` from the libcurl of `soname`, asks it to use OpenSSL and checks that it does (what
// Load does once with libcurl.so.4; tests open other builds of libcurl with it).
base::Error Open(const char* soname, Api& api);

// An error naming both libraries unless the libcurl `soname` runs on OpenSSL of major `major`, by
// its ssl_version `sslVersion` ("OpenSSL/3.0.11"; several: "(OpenSSL/3.0.11) Schannel", the
// libraries not in use in parentheses).
base::Error CheckTlsLibrary(const char* soname, std::string_view sslVersion, int major);

}  // namespace kube::curl
