// libcurl is loaded on first use instead of being linked: its dependency chain (GnuTLS, Kerberos,
// LDAP, SSH, ...) costs about 20 ms of dynamic loading at every start, which every command would
// pay, `--help` included, although only the lookups make requests. This file defines the few
// libcurl entry points the transport uses and forwards each to the library, opened once.
#define CURL_DISABLE_TYPECHECK 1
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>
#include <mutex>
#include <string>

namespace {

struct CurlApi {
  CURLcode (*globalInit)(long) = nullptr;
  CURL* (*easyInit)() = nullptr;
  void (*easyCleanup)(CURL*) = nullptr;
  void (*easyReset)(CURL*) = nullptr;
  CURLcode (*easyPerform)(CURL*) = nullptr;
  CURLcode (*easySetopt)(CURL*, CURLoption, ...) = nullptr;
  CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...) = nullptr;
  const char* (*easyStrerror)(CURLcode) = nullptr;
  curl_slist* (*slistAppend)(curl_slist*, const char*) = nullptr;
  void (*slistFreeAll)(curl_slist*) = nullptr;
  bool ok = false;
};

template <typename F>
bool bind(void* lib, const char* name, F& target) {
  target = reinterpret_cast<F>(::dlsym(lib, name));
  return target != nullptr;
}

const CurlApi& api() {
  static CurlApi a;
  static std::once_flag once;
  std::call_once(once, [] {
    void* lib = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return;
    a.ok = bind(lib, "curl_global_init", a.globalInit) && bind(lib, "curl_easy_init", a.easyInit) &&
           bind(lib, "curl_easy_cleanup", a.easyCleanup) &&
           bind(lib, "curl_easy_reset", a.easyReset) &&
           bind(lib, "curl_easy_perform", a.easyPerform) &&
           bind(lib, "curl_easy_setopt", a.easySetopt) &&
           bind(lib, "curl_easy_getinfo", a.easyGetinfo) &&
           bind(lib, "curl_easy_strerror", a.easyStrerror) &&
           bind(lib, "curl_slist_append", a.slistAppend) &&
           bind(lib, "curl_slist_free_all", a.slistFreeAll);
  });
  return a;
}

}  // namespace

extern "C" {

CURLcode curl_global_init(long flags) {
  return api().ok ? api().globalInit(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init() { return api().ok ? api().easyInit() : nullptr; }

void curl_easy_cleanup(CURL* h) {
  if (api().ok) api().easyCleanup(h);
}

void curl_easy_reset(CURL* h) {
  if (api().ok) api().easyReset(h);
}

CURLcode curl_easy_perform(CURL* h) { return api().ok ? api().easyPerform(h) : CURLE_FAILED_INIT; }

// curl.h fixes these signatures: an enum as the last named parameter before "...". clang warns
// that the enum is promoted; va_start only needs that parameter's position, on every ABI.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wvarargs"
#endif

// The option number tells the type of the one argument that follows it.
CURLcode curl_easy_setopt(CURL* h, CURLoption option, ...) {
  if (!api().ok) return CURLE_FAILED_INIT;
  va_list ap;
  va_start(ap, option);
  CURLcode rc;
  if (option < CURLOPTTYPE_OBJECTPOINT) {
    rc = api().easySetopt(h, option, va_arg(ap, long));
  } else if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB) {
    rc = api().easySetopt(h, option, va_arg(ap, curl_off_t));
  } else {
    // Object, function and blob pointers travel alike.
    rc = api().easySetopt(h, option, va_arg(ap, void*));
  }
  va_end(ap);
  return rc;
}

CURLcode curl_easy_getinfo(CURL* h, CURLINFO info, ...) {
  if (!api().ok) return CURLE_FAILED_INIT;
  va_list ap;
  va_start(ap, info);
  CURLcode rc = api().easyGetinfo(h, info, va_arg(ap, void*));
  va_end(ap);
  return rc;
}

#if defined(__clang__)
#pragma clang diagnostic pop
#endif

const char* curl_easy_strerror(CURLcode code) {
  return api().ok ? api().easyStrerror(code) : "libcurl (libcurl.so.4) could not be loaded";
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
  return api().ok ? api().slistAppend(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
  if (api().ok) api().slistFreeAll(list);
}

}  // extern "C"

namespace kube {

// Why the transport cannot run: "" when libcurl is loaded.
std::string CurlLoadError() {
  if (api().ok) return {};
  const char* why = ::dlerror();
  return std::string("unable to load libcurl (libcurl.so.4)") + (why ? std::string(": ") + why : "");
}

}  // namespace kube
