// Scalar styles of the kubeconfig emitter (see yaml_emit.hpp for why it exists).
#pragma once

#include <string>
#include <string_view>

namespace kube {

// Appends scalar `s` to `out`, whose current line already holds the key or "- " it belongs to.
// Chooses plain, single-quoted, double-quoted or "|" literal style as kubectl does and folds
// long plain/quoted text onto continuation lines indented by `indent`. `isKey` marks a
// mapping key (never folded, never a literal). Writes the separating space itself.
void AppendScalar(std::string& out, std::string_view s, int indent, bool isKey);

// Runes on the last line of `out` (the emitter's column).
int CurrentColumn(const std::string& out);

}  // namespace kube
