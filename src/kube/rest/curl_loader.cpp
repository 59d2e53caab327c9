// Opening libcurl on first use (see curl_api.hpp for why it is not linked).
#include <dlfcn.h>

#include <mutex>

#include "kube/rest/curl_api.hpp"

namespace kube::curl {
namespace {

constexpr const char* kLibrary = "libcurl.so.4";

template <typename F>
bool bind(void* library, const char* name, F& target, std::string& why) {
  void* symbol = ::dlsym(library, name);
  if (symbol == nullptr) {
    const char* reason = ::dlerror();
    why = std::string("unable to load ") + kLibrary + ": " + (reason ? reason : name);
    return false;
  }
  target = reinterpret_cast<F>(symbol);
  return true;
}

}  // namespace

const Api* Load(std::string& why) {
  static Api api;
  static std::string failure;
  static bool loaded = false;
  static std::once_flag once;
  std::call_once(once, [] {
    void* library = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      const char* reason = ::dlerror();
      failure = std::string("unable to load ") + kLibrary + ": " + (reason ? reason : "unknown");
      return;
    }
    loaded = bind(library, "curl_global_init", api.global_init, failure) &&
             bind(library, "curl_easy_init", api.easy_init, failure) &&
             bind(library, "curl_easy_cleanup", api.easy_cleanup, failure) &&
             bind(library, "curl_easy_reset", api.easy_reset, failure) &&
             bind(library, "curl_easy_perform", api.easy_perform, failure) &&
             bind(library, "curl_easy_setopt", api.easy_setopt, failure) &&
             bind(library, "curl_easy_getinfo", api.easy_getinfo, failure) &&
             bind(library, "curl_easy_strerror", api.easy_strerror, failure) &&
             bind(library, "curl_slist_append", api.slist_append, failure) &&
             bind(library, "curl_slist_free_all", api.slist_free_all, failure);
  });
  if (!loaded) {
    why = failure;
    return nullptr;
  }
  return &api;
}

}  // namespace kube::curl
