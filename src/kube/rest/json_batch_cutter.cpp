// The cutting needs no more than a scan for strings, nesting and the commas between top-level
// elements; simdjson checks everything else when it decodes the batch.
#include "kube/rest/json_batch_cutter.hpp"

#include <array>

namespace kube::json {
namespace {

// Byte classes of the scan.
constexpr auto kStringStop = [] {
  std::array<bool, 256> table{};
  table['"'] = table['\\'] = true;
  return table;
}();
constexpr auto kStructural = [] {
  std::array<bool, 256> table{};
  for (unsigned char c : std::string_view("\"[]{},")) table[c] = true;
  return table;
}();

}  // namespace

struct JsonBatchCutter::State {
  static constexpr std::size_t kBatchBytes = 256 * 1024;

  enum class Stage { Start, Array, After, Whole, Failed };
  Stage stage = Stage::Start;
  // Start/Whole: the bytes so far. Array: "[" followed by the elements not yet decoded.
  std::string pending;
  std::size_t scanned = 0;  // bytes of `pending` already scanned
  std::size_t lastCut = 0;  // offset in `pending` of the last top-level comma, 0 if none
  bool cutBefore = false;   // a comma was met since the array opened
  int depth = 0;            // nesting inside the top-level array
  bool inString = false;
  bool escaped = false;
  base::Error error;
  std::string what;
  Decode batch;
  Decode whole;

  base::Error syntaxError(simdjson::error_code code) const {
    return base::Error(what + ": " + simdjson::error_message(code));
  }

  base::Error fail(base::Error e) {
    stage = Stage::Failed;
    error = e;
    return e;
  }

  // Decodes pending[1, end) as an array and keeps pending[end + 1, ...) after the "[".
  base::Error decodeUpTo(std::size_t end) {
    if (pending.capacity() < end + 1 + simdjson::SIMDJSON_PADDING) {
      pending.reserve(end + 1 + simdjson::SIMDJSON_PADDING);
    }
    // simdjson reads the byte just past the text as its end marker: it must be the NUL a padded
    // string has there, not the next element's first byte, or malformed text can decode
    // differently depending on what follows the batch.
    const char saved = pending[end];
    const char next = pending[end + 1];  // the string's own NUL when `end` is its last byte
    pending[end] = ']';
    pending[end + 1] = '\0';
    base::Error e =
        batch(simdjson::padded_string_view(pending.data(), end + 1, pending.capacity()));
    pending[end] = saved;
    pending[end + 1] = next;
    if (e) return fail(e);
    pending.erase(1, end);
    scanned -= end;
    lastCut = 0;
    return {};
  }

  // Scans the new bytes of an open array, cutting a batch at the last top-level comma once
  // enough has gathered.
  base::Error scan() {
    const char* p = pending.data();
    const std::size_t size = pending.size();
    std::size_t i = scanned;
    for (; i < size; ++i) {
      if (inString) {
        if (escaped) {
          escaped = false;
          continue;
        }
        // Skip to the next quote or backslash.
        while (i < size && !kStringStop[static_cast<unsigned char>(p[i])]) ++i;
        if (i == size) break;
        if (p[i] == '\\') {
          escaped = true;
        } else {
          inString = false;
        }
        continue;
      }
      // Skip to the next character that opens, closes or separates something.
      while (i < size && !kStructural[static_cast<unsigned char>(p[i])]) ++i;
      if (i == size) break;
      const char c = p[i];
      switch (c) {
        case '"': inString = true; break;
        case '[':
        case '{': ++depth; break;
        case '}':
          if (depth == 0) return fail(syntaxError(simdjson::TAPE_ERROR));
          --depth;
          break;
        case ']':
          if (depth > 0) {
            --depth;
            break;
          }
          return close(i);
        case ',':
          if (depth == 0) {
            lastCut = i;
            cutBefore = true;
          }
          break;
        default: break;
      }
    }
    scanned = i;
    if (lastCut > 0 && lastCut >= kBatchBytes) return decodeUpTo(lastCut);
    return {};
  }

  // The top-level "]" at `end`: decode what is left and check that only white space follows.
  base::Error close(std::size_t end) {
    const std::string_view rest(pending.data() + 1, end - 1);
    const bool blank = rest.find_first_not_of(" \t\r\n") == std::string_view::npos;
    // "[a, ]": a comma with nothing after it.
    if (blank && cutBefore && lastCut == 0) return fail(syntaxError(simdjson::TAPE_ERROR));
    if (!blank || lastCut > 0) {
      if (auto e = decodeUpTo(end)) return e;
      end = 0;  // the "]" is gone: what followed it now starts after the "["
    }
    stage = Stage::After;
    return trailing(std::string_view(pending).substr(end + 1));
  }

  base::Error trailing(std::string_view bytes) {
    if (bytes.find_first_not_of(" \t\r\n") != std::string_view::npos) {
      return fail(base::Error(what + ": unexpected data after the JSON value"));
    }
    pending.clear();
    return {};
  }

  // `pending` as simdjson reads it whole.
  simdjson::padded_string_view padded() {
    pending.reserve(pending.size() + simdjson::SIMDJSON_PADDING);
    return simdjson::padded_string_view(pending);
  }
};

JsonBatchCutter::JsonBatchCutter(std::string what, Decode batch, Decode whole)
    : state_(std::make_unique<State>()) {
  state_->what = std::move(what);
  state_->batch = std::move(batch);
  state_->whole = std::move(whole);
}

JsonBatchCutter::~JsonBatchCutter() = default;

base::Error JsonBatchCutter::Feed(std::string_view chunk) {
  State& s = *state_;
  switch (s.stage) {
    case State::Stage::Failed: return s.error;
    case State::Stage::After: return s.trailing(chunk);
    case State::Stage::Whole: s.pending.append(chunk); return {};
    case State::Stage::Start: {
      s.pending.append(chunk);
      const std::size_t first = s.pending.find_first_not_of(" \t\r\n");
      if (first == std::string::npos) return {};
      if (s.pending[first] != '[') {
        // `null` or something that is no array: decoded (or refused) whole at the end.
        s.stage = State::Stage::Whole;
        return {};
      }
      s.pending.erase(0, first);
      s.scanned = 1;
      s.stage = State::Stage::Array;
      return s.scan();
    }
    case State::Stage::Array: s.pending.append(chunk); return s.scan();
  }
  return {};
}

base::Error JsonBatchCutter::Finish() {
  State& s = *state_;
  switch (s.stage) {
    case State::Stage::Failed: return s.error;
    case State::Stage::After: break;
    case State::Stage::Array: {
      // The array was cut short: simdjson names what is wrong with the rest.
      base::Error e = s.batch(s.padded());
      return e ? e : s.syntaxError(simdjson::TAPE_ERROR);
    }
    case State::Stage::Start:
    case State::Stage::Whole:
      if (auto e = s.whole(s.padded())) return e;
      break;
  }
  s.stage = State::Stage::Failed;
  s.error = base::Error(s.what + ": the reply was already decoded");
  return {};
}

}  // namespace kube::json
