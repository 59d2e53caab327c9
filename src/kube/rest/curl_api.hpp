// libcurl's entry points as a table of typed function pointers, filled when the library is
// opened at run time. Private to the transport (http_curl.cpp): linking libcurl would make
// every start of the program load its dependency chain (TLS, Kerberos, LDAP, SSH, ...), which
// costs several times the rest of a `--help` or a completion request, which make no requests.
#pragma once

#include <curl/curl.h>

#include "base/error.hpp"

namespace kube::curl {

struct Api {
  decltype(&::curl_global_init) global_init = nullptr;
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
// loader's reason when it cannot be loaded (the same answer every call).
const base::Result<const Api*>& Load();

}  // namespace kube::curl
