#include "runtime/log/writer.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <iostream>

#include "base/exit.hpp"
#include "base/file.hpp"

namespace runtime {

namespace {

// Entries reach the log file only at or below this level; shared by every writer, only grows.
// Atomic only so that a host that logs from several threads stays well defined.
std::atomic<std::int32_t>& fileVerbosity() {
  static std::atomic<std::int32_t> value{4};
  return value;
}

class writer final : public Writer {
 public:
  void QuietMode(bool quiet) override { quiet_ = quiet; }
  void SetAuditLog(std::string path) override { auditFile_ = std::move(path); }
  void SetFile(std::string path) override { logFile_ = std::move(path); }
  void SetStderr(std::ostream* stream) override { stderr_ = stream; }
  void SetStdout(std::ostream* stream) override { stdout_ = stream; }
  void SetVerbosity(std::int32_t verbosity) override {
    verbosity_ = verbosity;
    auto& shared = fileVerbosity();
    std::int32_t current = shared.load();
    while (verbosity > current && !shared.compare_exchange_weak(current, verbosity)) {
    }
  }
  void ShowTimestamp(bool show) override { showTimestamp_ = show; }
  std::int32_t Verbosity() const override { return verbosity_; }

  base::Result<std::size_t> Write(std::string_view header, std::string_view message, bool enabled,
                                  std::int32_t level, std::string_view entryType) override {
    std::string line;
    line.reserve(header.size() + message.size());
    line.append(header).append(message);
    if (!auditFile_.empty()) fileWriter(auditFile_, line);
    if (fileVerbosity().load() >= level && !logFile_.empty()) fileWriter(logFile_, line);

    const bool output = entryType == "OUTPUT";
    const std::string_view payload = showTimestamp_ && !output ? std::string_view(line) : message;
    if (!quiet_ && enabled) {
      if (output) {
        stdoutWriter(payload);
      } else {
        stderrWriter(payload);
      }
    }
    return payload.size();
  }

 private:
  // Console write failures are ignored: the entry counts as written.
  void stdoutWriter(std::string_view bytes) const {
    std::ostream& out = stdout_ != nullptr ? *stdout_ : std::cout;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    out.clear();
  }
  void stderrWriter(std::string_view bytes) const {
    std::ostream& out = stderr_ != nullptr ? *stderr_ : std::cerr;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    out.clear();
  }

  [[noreturn]] void die(std::string_view message) const {
    base::ExitFatal(base::kExitFailure, message, stderr_ != nullptr ? *stderr_ : std::cerr);
  }

  // Appends `bytes` to the file at `path`, opened and closed for this one entry so that other
  // processes can append to the same file. Any failure ends the process with status 1.
  void fileWriter(const std::string& path, std::string_view bytes) const {
    const std::filesystem::path full(path);
    std::filesystem::path dir = full.parent_path();
    if (dir.empty()) dir = ".";
    if (base::MakeDirectories(dir, 0700)) die("Unable to create log directory: " + dir.string());

    const std::filesystem::path file = dir / full.filename();
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) die(base::SystemError("open " + file.string(), errno).Message());
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        const std::string what = "write " + file.string();
        const base::Error error =
            n < 0 ? base::SystemError(what, errno) : base::Error(what + ": short write");
        ::close(fd);
        die(error.Message());
      }
      done += static_cast<std::size_t>(n);
    }
    ::close(fd);
  }

  std::string logFile_;
  std::int32_t verbosity_ = 0;
  bool quiet_ = false;
  std::string auditFile_;
  bool showTimestamp_ = false;
  std::ostream* stdout_ = nullptr;
  std::ostream* stderr_ = nullptr;
};

}  // namespace

std::unique_ptr<Writer> NewWriter() { return std::make_unique<writer>(); }

Writer& SharedWriter() {
  // Never destroyed: a fatal exit may run static destructors while an entry is being written.
  static Writer* const shared = new writer();
  return *shared;
}

std::int32_t FileVerbosity() { return fileVerbosity().load(); }

}  // namespace runtime
