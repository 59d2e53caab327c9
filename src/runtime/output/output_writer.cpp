/*
 * Makes both kinds of writer and implements the one that prints a single value. An objectwriter
 * keeps its value until Render, which picks JSON or YAML and sends the text through an OutputSink.
 * Its row and key calls leave the value alone and print a message at once, so that message comes
 * before anything rendered later.
 */
#include "runtime/output/output_writer.hpp"

#include "runtime/output/render.hpp"
#include "runtime/output/row_writer.hpp"

namespace runtime {

namespace {

// The object writer: one whole value, printed as JSON or YAML only.
class objectwriter : public OutputWriter {
 public:
  objectwriter(std::ostream& out, OutputType outputFormat, Value data)
      : out_(out), data_(std::move(data)), outputFormat_(std::move(outputFormat)) {}

  using OutputWriter::AddRow;
  void AddRow(std::span<const Value>) override {
    write("Programming error, attempt to add rows to object output\n");
  }
  void MarkDynamicKeys(std::vector<std::string>) override {
    write("Programming error, attempt to mark dynamic headers to object output\n");
  }
  void SetKeys(std::vector<std::string>) override {
    write("Programming error, attempt to add headers to object output\n");
  }

  void Render() override {
    try {
      OutputSink sink(out_);
      if (outputFormat_ == kOutputJSON) {
        // Checked before anything is rendered, so an unencodable value prints only the error text
        // and no partial JSON.
        if (std::string error = JSONEncodingError(data_); !error.empty()) {
          sink.Text() = error;
        } else {
          RenderJSON(sink, data_);
        }
      } else if (outputFormat_ == kOutputYAML) {
        RenderYAML(sink, data_);
      } else {
        sink.Text() = "Invalid output format: " + outputFormat_ + "\n";
      }
      // The sink must be emptied before the stream is flushed; its destructor would do so only
      // afterwards, leaving the last piece in the stream's own buffer.
      sink.Flush();
      out_.flush();
    } catch (...) {
      // Rendering reports nothing to its caller; see outputwriter::Render.
    }
  }

 private:
  void write(std::string_view text) {
    try {
      out_.write(text.data(), static_cast<std::streamsize>(text.size()));
      out_.flush();
    } catch (...) {
      // Write errors of the output stream are ignored.
    }
  }

  std::ostream& out_;
  Value data_;
  OutputType outputFormat_;
};

}  // namespace

WriterOption WithAutoStringify() {
  return [](outputwriter& writer) { writer.SetAutoStringify(true); };
}

// Options run here, while the writer is still known by its concrete type; callers get only the
// OutputWriter interface.
std::unique_ptr<OutputWriter> NewOutputWriterWithOptions(std::ostream& out, OutputType outputFormat,
                                                         std::vector<WriterOption> options,
                                                         std::vector<std::string> keys) {
  auto writer = std::make_unique<outputwriter>(out, std::move(outputFormat), std::move(keys));
  for (const WriterOption& option : options) {
    // An empty std::function is skipped, because calling it would throw.
    if (option) option(*writer);
  }
  return writer;
}

std::unique_ptr<OutputWriter> NewObjectWriter(std::ostream& out, OutputType outputFormat,
                                              Value data) {
  return std::make_unique<objectwriter>(out, std::move(outputFormat), std::move(data));
}

}  // namespace runtime
