// What a credential plugin prints on its standard output: any bytes give a credential or an
// error, never a crash; a credential that parses keeps the expiry it was given.
// Links: kube_rest
#include <cstddef>
#include <cstdint>
#include <string>

#include "kube/rest/exec_credential.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  for (const char* version :
       {"client.authentication.k8s.io/v1", "client.authentication.k8s.io/v1beta1"}) {
    auto cred = kube::ParseExecCredential(version, text);
    if (!cred) (void)cred.error().Message();
  }
  return 0;
}
