/*
 * Checks base64 decoding in its strict default and lenient modes, and the encoder, mostly through
 * tables of inputs and results. Strict failures are compared by their full message, including the
 * byte offset; lenient ones only by the fact that decoding failed. The last test ties both
 * decoders to the encoder by round trips.
 */
#include "base/base64.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(Base64, FollowsTheReferenceDecoder) {
  struct Case {
    std::string in;
    std::string want;  // decoded bytes, or the error
  };
  // The offset depends on the fault. An unfinished group without padding is reported at its start
  // (`QUJDQQ`: 4), missing padding at the end of the input (`QQ=`: 3), and a misplaced character
  // or data after padding at that byte (`Q===`: 1). Line breaks are skipped, but a space is an
  // error.
  const Case cases[] = {
      {"", ""},
      {"QQ==", "A"},
      {"QUI=", "AB"},
      {"QUJD", "ABC"},
      {"QU\r\nJD\n", "ABC"},
      {"QQ", "illegal base64 data at input byte 0"},
      {"QUJDQQ", "illegal base64 data at input byte 4"},
      {"QQ=", "illegal base64 data at input byte 3"},
      {"Q===", "illegal base64 data at input byte 1"},
      {"QQ==QQ==", "illegal base64 data at input byte 4"},
      {"QU JD", "illegal base64 data at input byte 2"},
      {"QUJD-_", "illegal base64 data at input byte 4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    auto got = base::DecodeBase64(c.in);
    EXPECT_EQ(got ? *got : got.error().Message(), c.want);
  }
  EXPECT_EQ(base::EncodeBase64("ABCDE"), "QUJDREU=");
}

// The !!binary reading: blanks skipped, padding optional, but no data after padding, no more
// than two "=", and no final group of one character.
TEST(Base64, LenientInputSkipsBlanksAndForgivesPadding) {
  struct Case {
    std::string in;
    std::optional<std::string> want;
  };
  // `QUJDR` leaves one character, which carries 6 bits and cannot make a byte, while the two left
  // in `QQ` carry 12 and give one.
  const Case cases[] = {
      {"", ""},
      {"==", ""},
      {"QQ", "A"},
      {"QQ=", "A"},
      {"QUJD==", "ABC"},
      {" QU\tJD\r\nRA = = ", "ABCD"},
      {"QUJDREU", "ABCDE"},
      {"Q", std::nullopt},
      {"QUJDR", std::nullopt},
      {"QQ===", std::nullopt},
      {"QQ==QQ", std::nullopt},
      {"QQ@@", std::nullopt},
      {"QUJD-_", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    auto got = base::DecodeBase64(c.in, base::Base64Input::Lenient);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << (got ? *got : got.error().Message());
    if (got) {
      EXPECT_EQ(*got, *c.want);
    }
  }
}

TEST(Base64, EncodingRoundTripsEveryByteAndLength) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  for (std::size_t n = 0; n <= 5; ++n) {
    SCOPED_TRACE(n);
    // Takes the last n bytes, so lengths 0 to 5 meet each remainder modulo 3 twice. For n = 0 the
    // start equals the size, which substr allows and answers with an empty string.
    const std::string text = base::EncodeBase64(bytes.substr(256 - n));
    EXPECT_EQ(text.size() % 4, 0u);
    EXPECT_EQ(base::DecodeBase64(text).value_or("fail"), bytes.substr(256 - n));
  }
  const std::string all = base::EncodeBase64(bytes);
  EXPECT_EQ(
      all.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
      std::string::npos);
  EXPECT_EQ(base::DecodeBase64(all).value_or("fail"), bytes);
  EXPECT_EQ(base::DecodeBase64(all, base::Base64Input::Lenient).value_or("fail"), bytes);
}

}  // namespace
