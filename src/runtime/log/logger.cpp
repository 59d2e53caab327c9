#include "runtime/log/logger.hpp"

#include <charconv>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <string>

#include "base/exit.hpp"
#include "base/file.hpp"
#include "runtime/log/log_entry.hpp"
#include "runtime/log/log_format.hpp"
#include "runtime/log/writer.hpp"

namespace runtime {

namespace {

constexpr const char* kLogLevelVariable = "ZARN_CLI_LOG_LEVEL";
constexpr std::int32_t kDefaultThreshold = 3;

// The start-up threshold: ZARN_CLI_LOG_LEVEL as an unsigned 32-bit decimal (stored as a signed
// 32-bit value, so 2147483648 and above come out negative), else 3.
std::int32_t getLogThreshold() {
  const std::string value = base::Getenv(kLogLevelVariable);
  if (value.empty()) return kDefaultThreshold;
  std::uint32_t parsed = 0;
  const char* end = value.data() + value.size();
  const bool digitsOnly = value.find_first_not_of("0123456789") == std::string::npos;
  auto [ptr, ec] = std::from_chars(value.data(), end, parsed);
  if (!digitsOnly || ec != std::errc() || ptr != end) {
    // Straight to the process's standard error: the shared writer is not the place for it.
    std::cerr << LogSprintf("invalid value %q for %s\n", {value, kLogLevelVariable});
    return kDefaultThreshold;
  }
  return static_cast<std::int32_t>(parsed);
}

// "2025-03-07T14:05:09+01:00 " (local time, "Z" for UTC).
std::string timestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r alone may keep a zone read earlier; tzset picks up the current TZ.
  ::tzset();
  if (::localtime_r(&now, &local) == nullptr) return "";
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local);
  std::string text = stamp;
  const long offset = local.tm_gmtoff;
  if (offset == 0) {
    text += 'Z';
  } else {
    const long minutes = (offset < 0 ? -offset : offset) / 60;
    char zone[48];
    std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", offset < 0 ? '-' : '+', minutes / 60,
                  minutes % 60);
    text += zone;
  }
  return text + " ";
}

class logger final : public LoggerImpl {
 public:
  explicit logger(ThresholdCell threshold) : threshold_(std::move(threshold)) {}

  Logger Clone() const override { return clone(); }
  Logger CloneWithLevel(std::int32_t level) const override {
    auto copy = clone();
    copy->level_ = level;
    return copy;
  }
  bool Enabled() const override { return threshold_ == nullptr || *threshold_ >= level_; }

  void Error(const base::Error& error, std::string_view message,
             const KeyValues& keysAndValues) const override {
    Print(message, error, "ERROR", keysAndValues);
  }
  void Errorf(std::string_view format, const FormatArgs& args) const override {
    Print(LogSprintf(format, args), {}, "ERROR", {});
  }
  [[noreturn]] void Fatal(const base::Error& error, std::string_view message,
                          const KeyValues& keysAndValues) const override {
    Print(message, error, "ERROR", keysAndValues);
    base::ExitFatal(base::kExitFailure);
  }
  void Info(std::string_view message, const KeyValues& keysAndValues) const override {
    Print(message, {}, "INFO", keysAndValues);
  }
  void Infof(std::string_view format, const FormatArgs& args) const override {
    Print(LogSprintf(format, args), {}, "INFO", {});
  }
  void Outputf(std::string_view format, const FormatArgs& args) const override {
    Print(LogSprintf(format, args), {}, "OUTPUT", {});
  }

  void Print(std::string_view message, const base::Error& error, std::string_view entryType,
             const KeyValues& keysAndValues) const override {
    const std::string text = GetLogTypeIndicator(entryType) + std::string(message);
    KeyValues items = values_;
    items.reserve(items.size() + keysAndValues.size() + 4);
    items.insert(items.end(), keysAndValues.begin(), keysAndValues.end());
    items.emplace_back("msg");
    items.emplace_back(text);
    if (error) {
      items.emplace_back("error");
      items.emplace_back(error);
    }
    const std::string head = header(callDepth_);
    const std::string body = getLogString(items);
    (void)SharedWriter().Write(head, body, Enabled(), level_, entryType);
  }

  void SetThreshold(ThresholdCell threshold) override { threshold_ = std::move(threshold); }

  void Success(std::string_view message, const KeyValues& keysAndValues) const override {
    Print(message, {}, "SUCCESS", keysAndValues);
  }
  void Successf(std::string_view format, const FormatArgs& args) const override {
    Print(LogSprintf(format, args), {}, "SUCCESS", {});
  }
  Logger V(std::int32_t level) const override { return CloneWithLevel(level); }
  void Warning(std::string_view message, const KeyValues& keysAndValues) const override {
    Print(message, {}, "WARN", keysAndValues);
  }
  void Warningf(std::string_view format, const FormatArgs& args) const override {
    Print(LogSprintf(format, args), {}, "WARN", {});
  }
  Logger WithCallDepth(int depth) const override {
    auto copy = clone();
    copy->callDepth_ = depth;
    return copy;
  }
  Logger WithName(std::string_view name) const override {
    auto copy = clone();
    if (!copy->prefix_.empty()) copy->prefix_ += "/";
    copy->prefix_ += name;
    return copy;
  }
  Logger WithValues(const KeyValues& keysAndValues) const override {
    auto copy = clone();
    copy->values_.insert(copy->values_.end(), keysAndValues.begin(), keysAndValues.end());
    return copy;
  }

  ThresholdCell Threshold() const override { return threshold_; }
  std::int32_t Level() const override { return level_; }

 private:
  // A copy sharing the threshold cell, with its own copy of the values.
  std::shared_ptr<logger> clone() const { return std::make_shared<logger>(*this); }

  // The timestamp header. No operation turns showCaller on, so the caller's file and line are
  // never looked up; `callDepth` is kept for hosts that would.
  std::string header(int /*callDepth*/) const {
    std::string head = timestamp();
    if (showCaller_) head += "[???:1] ";
    return head;
  }

  // The entry text, or "" after writing the rendering failure as a "WARN" entry of its own.
  std::string getLogString(const KeyValues& items) const {
    auto text = logentry::flatten(prefix_, items);
    if (text) return *std::move(text);
    (void)SharedWriter().Write("", text.error().Message(), Enabled(), 0, "WARN");
    return "";
  }

  ThresholdCell threshold_;
  std::int32_t level_ = 0;
  std::string prefix_;
  KeyValues values_;
  int callDepth_ = 0;
  bool showCaller_ = false;
};

// The module initialises with the program, before main(), like the other module-level state.
[[maybe_unused]] const bool kLoggingInitialised = ((void)DefaultLogger(), true);

}  // namespace

Logger NewLogger() {
  return std::make_shared<logger>(std::make_shared<std::int32_t>(getLogThreshold()));
}

LoggerImpl& DefaultLogger() {
  // The shared writer first, then the logger; never destroyed, so that a fatal exit during
  // static destruction still finds both.
  static const Logger* const defaultLogger = [] {
    (void)SharedWriter();
    return new Logger(NewLogger());
  }();
  return **defaultLogger;
}

void Errorf(std::string_view format, const FormatArgs& args) {
  DefaultLogger().Print(LogSprintf(format, args), {}, "ERROR", {});
}

void Fatal(const base::Error& error, std::string_view message, const KeyValues& keysAndValues) {
  DefaultLogger().Print(message, error, "ERROR", keysAndValues);
  base::ExitFatal(base::kExitFailure);
}

std::string GetLogTypeIndicator(std::string_view entryType) {
  if (entryType == "INFO") return "[i] ";
  if (entryType == "WARN") return "[!] ";
  if (entryType == "ERROR") return "[x] ";
  if (entryType == "SUCCESS") return "[ok] ";
  return "";
}

}  // namespace runtime
