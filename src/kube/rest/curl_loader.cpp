// Opening libcurl on first use (see curl_api.hpp for why it is not linked).
#include <dlfcn.h>

#include <string>

#include "kube/rest/curl_api.hpp"

namespace kube::curl {
namespace {

constexpr const char* kLibrary = "libcurl.so.4";

// `target` set to the library's symbol `name`.
template <typename F>
base::Error bind(void* library, const char* name, F& target) {
  void* symbol = ::dlsym(library, name);
  if (symbol == nullptr) {
    const char* reason = ::dlerror();
    return base::Error(std::string("unable to load ") + kLibrary + ": " + (reason ? reason : name));
  }
  target = reinterpret_cast<F>(symbol);
  return {};
}

base::Result<const Api*> open() {
  static Api api;
  void* library = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* reason = ::dlerror();
    return base::Fail(std::string("unable to load ") + kLibrary + ": " +
                      (reason ? reason : "unknown"));
  }
  base::Error error = bind(library, "curl_global_init", api.global_init);
  if (!error) error = bind(library, "curl_easy_init", api.easy_init);
  if (!error) error = bind(library, "curl_easy_cleanup", api.easy_cleanup);
  if (!error) error = bind(library, "curl_easy_reset", api.easy_reset);
  if (!error) error = bind(library, "curl_easy_perform", api.easy_perform);
  if (!error) error = bind(library, "curl_easy_setopt", api.easy_setopt);
  if (!error) error = bind(library, "curl_easy_getinfo", api.easy_getinfo);
  if (!error) error = bind(library, "curl_easy_strerror", api.easy_strerror);
  if (!error) error = bind(library, "curl_slist_append", api.slist_append);
  if (!error) error = bind(library, "curl_slist_free_all", api.slist_free_all);
  if (error) return base::Fail(error);
  return &api;
}

}  // namespace

const base::Result<const Api*>& Load() {
  // Thread-safe one-time initialisation of a local static.
  static const base::Result<const Api*> loaded = open();
  return loaded;
}

}  // namespace kube::curl
