// The cutting needs no more than a scan for strings, nesting and the commas between top-level
// elements; simdjson checks everything else when it decodes the batch.
//
// The scan reads 64 bytes at a time as bit masks (quotes, backslashes, brackets and commas),
// the way simdjson's own first stage does: which bytes lie inside strings follows from the
// quotes by a prefix XOR, and only the brackets and commas outside strings are visited, about
// one byte in ten of a reply. A block that holds a backslash (rare in replies) is read byte by
// byte. Counted on a reply of 100,000 namespaces: 138 million instructions a byte at a time,
// 82 million by blocks.
#include "kube/rest/json_batch_cutter.hpp"

#include <simdjson.h>

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kube/rest/json_decode.hpp"

namespace kube::json {
namespace {

// One 64-byte block as bit masks: bit k stands for byte k.
struct BlockMasks {
  std::uint64_t quote = 0;
  std::uint64_t backslash = 0;
  std::uint64_t structural = 0;  // [ ] { } ,
};

BlockMasks classify(const char* block) {
  BlockMasks m;
#if defined(__SSE2__)
  for (int part = 0; part < 4; ++part) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * part));
    const auto is = [&](char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); };
    const auto bits = [](__m128i v) {
      return static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(v)));
    };
    const __m128i brackets =
        _mm_or_si128(_mm_or_si128(is('['), is(']')), _mm_or_si128(is('{'), is('}')));
    m.quote |= bits(is('"')) << (16 * part);
    m.backslash |= bits(is('\\')) << (16 * part);
    m.structural |= bits(_mm_or_si128(brackets, is(','))) << (16 * part);
  }
#else
  for (int k = 0; k < 64; ++k) {
    const std::uint64_t bit = std::uint64_t{1} << k;
    switch (block[k]) {
      case '"': m.quote |= bit; break;
      case '\\': m.backslash |= bit; break;
      case '[':
      case ']':
      case '{':
      case '}':
      case ',': m.structural |= bit; break;
      default: break;
    }
  }
#endif
  return m;
}

// Bit k set when an odd number of bits 0..k of `bits` are set.
std::uint64_t prefixXor(std::uint64_t bits) {
  for (int shift = 1; shift < 64; shift *= 2) bits ^= bits << shift;
  return bits;
}

constexpr std::size_t kBlock = 64;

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

  base::Error syntaxError(simdjson::error_code code) const { return json::syntaxError(what, code); }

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
    base::Error e = batch(std::string_view(pending.data(), end + 1), pending.capacity());
    pending[end] = saved;
    pending[end + 1] = next;
    if (e) return fail(e);
    pending.erase(1, end);
    scanned -= end;
    lastCut = 0;
    return {};
  }

  // Scans the new bytes of an open array, cutting a batch at the last top-level comma once
  // enough has gathered. A backslash escapes the byte after it wherever it stands (outside a
  // string it makes the batch invalid anyway), so that blocks and single bytes read alike.
  base::Error scan() {
    const char* p = pending.data();
    const std::size_t size = pending.size();
    std::size_t i = scanned;
    bool closed = false;
    base::Error closing;
    // A bracket or comma outside strings at `at`; false once the array has closed.
    const auto structural = [&](std::size_t at) {
      switch (p[at]) {
        case '[':
        case '{': ++depth; return true;
        case '}':
          if (depth == 0) {
            closing = fail(syntaxError(simdjson::TAPE_ERROR));
            return false;
          }
          --depth;
          return true;
        case ']':
          if (depth > 0) {
            --depth;
            return true;
          }
          closing = close(at);
          return false;
        default:  // ','
          if (depth == 0) {
            lastCut = at;
            cutBefore = true;
          }
          return true;
      }
    };
    while (i < size && !closed) {
      if (size - i >= kBlock && !escaped) {
        const BlockMasks m = classify(p + i);
        if (m.backslash == 0) {
          const std::uint64_t inside = prefixXor(m.quote) ^ (inString ? ~std::uint64_t{0} : 0);
          inString = (inside >> 63) != 0;
          for (std::uint64_t bits = m.structural & ~inside; bits != 0; bits &= bits - 1) {
            if (!structural(i + static_cast<std::size_t>(std::countr_zero(bits)))) {
              closed = true;
              break;
            }
          }
          i += kBlock;
          continue;
        }
      }
      // Byte by byte to the end of this block (or of the bytes there are).
      for (const std::size_t stop = std::min(size, i + kBlock); i < stop; ++i) {
        const char c = p[i];
        if (escaped) {
          escaped = false;
        } else if (c == '\\') {
          escaped = true;
        } else if (c == '"') {
          inString = !inString;
        } else if (!inString && (c == '[' || c == ']' || c == '{' || c == '}' || c == ',') &&
                   !structural(i)) {
          closed = true;
          break;
        }
      }
    }
    if (closed) return closing;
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

  // Hands `pending` whole to `decode`, padded as simdjson reads it.
  base::Error decodePending(const Decode& decode) {
    pending.reserve(pending.size() + simdjson::SIMDJSON_PADDING);
    return decode(pending, pending.capacity());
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
      base::Error e = s.decodePending(s.batch);
      return e ? e : s.syntaxError(simdjson::TAPE_ERROR);
    }
    case State::Stage::Start:
    case State::Stage::Whole:
      if (auto e = s.decodePending(s.whole)) return e;
      break;
  }
  s.stage = State::Stage::Failed;
  s.error = base::Error(s.what + ": the reply was already decoded");
  return {};
}

}  // namespace kube::json
