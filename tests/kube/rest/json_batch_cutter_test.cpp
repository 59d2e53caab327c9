// The reply cutter: however a valid reply is cut into the chunks that arrive, and wherever its
// escapes fall in the 64-byte blocks the scan reads, the batches hold the elements that
// decoding the reply whole gives.
#include "kube/rest/json_batch_cutter.hpp"

#include <gtest/gtest.h>
#include <simdjson.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/text_diff.hpp"

namespace {

// Each element of a JSON array, minified, one per line.
class Elements {
 public:
  // `text` read in place, with the padding the cutter promises.
  base::Error Add(std::string_view text, std::size_t capacity) {
    if (capacity < text.size() + simdjson::SIMDJSON_PADDING) return base::Error("not padded");
    simdjson::dom::element doc;
    if (auto code = parser_.parse(text.data(), text.size(), false).get(doc)) {
      return base::Error(simdjson::error_message(code));
    }
    simdjson::dom::array array;
    if (auto code = doc.get_array().get(array)) return base::Error(simdjson::error_message(code));
    for (auto element : array) text_ += simdjson::minify(element) + "\n";
    ++batches_;
    return {};
  }
  const std::string& Text() const { return text_; }
  int Batches() const { return batches_; }

 private:
  simdjson::dom::parser parser_;
  std::string text_;
  int batches_ = 0;
};

// The elements of `body` decoded whole.
std::string wholeElements(const std::string& body) {
  Elements all;
  const simdjson::padded_string padded(body);
  const base::Error e = all.Add(padded, padded.size() + simdjson::SIMDJSON_PADDING);
  EXPECT_FALSE(e) << e.Message();
  return all.Text();
}

// The elements the cutter hands over when `body` arrives in pieces ending at `cuts` (offsets in
// ascending order), then in chunks of `chunk` bytes.
std::string cutElements(std::string_view body, const std::vector<std::size_t>& cuts,
                        std::size_t chunk, int* batches = nullptr) {
  Elements got;
  kube::json::JsonBatchCutter cutter(
      "test", [&](std::string_view text, std::size_t capacity) { return got.Add(text, capacity); },
      [](std::string_view, std::size_t) { return base::Error("not an array"); });
  std::size_t at = 0;
  for (std::size_t cut : cuts) {
    if (auto e = cutter.Feed(body.substr(at, cut - at))) return "feed: " + e.Message();
    at = cut;
  }
  for (; at < body.size(); at += chunk) {
    if (auto e = cutter.Feed(body.substr(at, chunk))) return "feed: " + e.Message();
  }
  if (auto e = cutter.Finish()) return "finish: " + e.Message();
  if (batches) *batches = got.Batches();
  return got.Text();
}

// Strings whose escapes the scan must step over: an escaped quote followed by what would be
// structure outside a string, an escaped backslash right before the closing quote, runs of
// backslashes, and a long stretch with no backslash (read a block at a time).
const std::string kTail = R"(, "\\", "x\\\"]\\", {"k\"}": ["\\\\", "],{,[}"]}, "\/\u005c\"", ")" +
                          std::string(150, 'y') + R"(],{", 7])";

// A short reply with an escape at every offset of a 64-byte block (the `shift` spaces move it),
// cut into two pieces at every position: the backslash ends a piece or a block, the escaped
// byte starts the next, and the blocks after it hold no backslash at all.
TEST(JsonBatchCutter, EveryCutOfAnEscapeGivesTheWholeDecode) {
  for (std::size_t shift = 0; shift < 64; ++shift) {
    SCOPED_TRACE("shift " + std::to_string(shift));
    const std::string body = "[" + std::string(shift, ' ') + R"("a\"],{b")" + kTail;
    const std::string want = wholeElements(body);
    ASSERT_EQ(std::count(want.begin(), want.end(), '\n'), 7);
    for (std::size_t cut = 0; cut <= body.size(); ++cut) {
      ASSERT_TRUE(support::SameText(cutElements(body, {cut}, body.size()), want))
          << "cut at " << cut;
    }
    ASSERT_TRUE(support::SameText(cutElements(body, {}, 1), want)) << "byte by byte";
  }
}

// A reply of several batches whose elements, of every length modulo 64, put escapes at every
// position of a block, fed in chunks of many sizes: the same elements, whatever the cuts.
TEST(JsonBatchCutter, AnyChunkingOfALargeReplyGivesTheWholeDecode) {
  std::string body = "[";
  for (int i = 0; i < 8500; ++i) {
    if (i > 0) body += i % 3 ? "," : ",\n ";
    const std::string filler(static_cast<std::size_t>(i % 67), 'a' + i % 26);
    switch (i % 4) {
      case 0: body += R"(")" + filler + R"(\")" + filler + R"(\\")"; break;
      case 1:
        body += R"({"n": ")" + filler + R"(\\\"]}", "l": [")" + filler + R"(\"", {}]})";
        break;
      case 2: body += R"(["\\", ")" + filler + R"("])"; break;
      default: body += R"(")" + filler + R"(\u0041\/\b\n")"; break;
    }
  }
  body += "]";
  ASSERT_GT(body.size(), std::size_t{2 * 256 * 1024});  // three batches at least
  const std::string want = wholeElements(body);
  for (std::size_t chunk :
       {std::size_t{1}, std::size_t{7}, std::size_t{63}, std::size_t{64}, std::size_t{65},
        std::size_t{4096}, std::size_t{16384 + 3}, body.size()}) {
    SCOPED_TRACE("chunks of " + std::to_string(chunk));
    int batches = 0;
    EXPECT_TRUE(support::SameText(cutElements(body, {}, chunk, &batches), want));
    // Fed whole, the reply is one batch: a cut is made only between arrivals.
    EXPECT_GE(batches, chunk < body.size() ? 3 : 1);
  }
}

}  // namespace
