#include "runtime/output/render.hpp"

namespace runtime {

void OutputSink::Flush() {
  if (text_.empty()) return;
  try {
    out_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
  } catch (...) {
    // Write errors of the output stream are ignored, also when the stream throws them.
  }
  text_.clear();
}

}  // namespace runtime
