// The configuration file: any text under the size cap gives a configuration or an error, never a
// crash or unbounded memory; a configuration that decodes encodes to YAML that decodes back to
// the same configuration (its encoding is stable: encoding it again gives the same bytes).
// Links: runtime_config config_json
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "base/utf8.hpp"
#include "config/config_json.hpp"
#include "config/config_yaml.hpp"
#include "fuzz_support.hpp"
#include "runtime/config/scalar_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  // The file reader refuses empty files' content and bytes that are not UTF-8 before decoding.
  if (text.empty() || base::FirstInvalidUtf8(text)) return 0;
  auto config = runtime::DecodeClientConfigText(text);
  if (!config) return 0;
  (void)runtime::ToJson(*config).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);

  auto encoded = runtime::EncodeClientConfigYaml(*config);
  if (!encoded) return 0;  // e.g. text the YAML writer cannot represent
  auto again = runtime::DecodeClientConfigText(*encoded);
  if (!again) fuzz::Mismatch("the encoded configuration does not decode", again.error().Message());
  auto reencoded = runtime::EncodeClientConfigYaml(*again);
  if (!reencoded)
    fuzz::Mismatch("the decoded encoding does not encode", reencoded.error().Message());
  if (*reencoded != *encoded)
    fuzz::Mismatch("the encoding is not stable", *encoded + "\n---\n" + *reencoded);
  return 0;
}
