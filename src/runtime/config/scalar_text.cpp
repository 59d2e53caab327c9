/*
 * Classifies plain scalar text with the base resolver and wraps the outcome in the MetadataValue
 * constructor of the same kind.
 */
#include "runtime/config/scalar_text.hpp"

#include "base/yaml_plain_scalar.hpp"

namespace runtime::internal {

MetadataValue resolvePlainScalar(std::string_view text) {
  const base::PlainScalar value = base::ResolvePlainScalar(text, base::YamlSchema::Core12);
  switch (value.kind) {
    case base::PlainScalar::Kind::Null: return MetadataValue();
    case base::PlainScalar::Kind::Bool: return MetadataValue(value.boolean);
    case base::PlainScalar::Kind::Int: return MetadataValue(value.integer);
    case base::PlainScalar::Kind::Float: return MetadataValue(value.number);
    // Copies the original text, so the result can outlive the caller's view.
    default: return MetadataValue(std::string(text));
  }
}

}  // namespace runtime::internal
