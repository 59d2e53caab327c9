// The escape table and printable check of the block-YAML writers: kubectl's kubeconfig layout
// and the family's `-o yaml` layout differ only in the few rules their policy names.
#pragma once

#include <cstdint>
#include <string>

namespace base {

enum class YamlPolicy {
  // kubectl's writer (YAML 1.1): line feed printable, characters past U+FFFF escaped (\UNNNNNNNN),
  // U+0085, U+00A0, U+2028 and U+2029 escaped by name (\N \_ \L \P).
  Kubectl,
  // The family's writer: characters past U+FFFF printable, U+2028 and U+2029 not.
  Family,
};

// Whether `cp` is written as it is inside a double-quoted scalar.
bool YamlPrintable(std::uint32_t cp, YamlPolicy policy);

// Appends the double-quoted escape of `cp`: a one-letter escape (\0 \a \b \t \n \v \f \r \e \"
// \\) where there is one, else \xNN, \uNNNN or \UNNNNNNNN in upper-case hex.
void AppendYamlEscape(std::string& out, std::uint32_t cp, YamlPolicy policy);

}  // namespace base
