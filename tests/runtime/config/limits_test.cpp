// Hostile configuration files under the size cap: each loads or is refused with a message naming
// the limit it hit, without taking memory in proportion to what aliases or long lists expand to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config_yaml.hpp"
#include "runtime/config/store_internal.hpp"

namespace runtime {
namespace {

constexpr const char* kLimitMessage = "MiB (the limit of the configuration decode";

std::string repeated(const std::string& line, size_t times) {
  std::string out;
  out.reserve(line.size() * times);
  for (size_t i = 0; i < times; ++i) out += line;
  return out;
}

std::string aliasedString(size_t bytes, int uses) {
  std::string refs;
  for (int i = 0; i < uses; ++i) refs += i ? ", *s" : "*s";
  return "big: &s " + std::string(bytes, 'x') + "\ncontexts:\n- additionalMetadata:\n    l: [" +
         refs + "]\n";
}

TEST(ConfigLimits, ExpansionsPastTheMemoryBoundAreRefusedNamingIt) {
  constexpr const char* kFullReaderLimit = "larger than 1 MiB (the limit of the full YAML reader)";
  struct Case {
    std::string name;
    std::string text;
    std::string want;  // the limit, and where it was hit
  };
  const std::vector<Case> cases = {
      // A long string used 2,000 times: few nodes, gigabytes of copies.
      {"aliases of a 512 KiB string", aliasedString(512u << 10, 2000),
       "document expands to too much text (excessive aliasing?)"},
      {"aliases of a 4 MiB string", aliasedString(4u << 20, 2000), kFullReaderLimit},
      // 8.4 MB of null contexts: millions of entries, each a whole context once decoded.
      {"null contexts", "contexts:\n" + repeated("- ~\n", 2'100'000), kLimitMessage},
      {"null contexts, CRLF", "contexts:\r\n" + repeated("- ~\r\n", 1'700'000), kFullReaderLimit},
      // 15.6 MB: a million small contexts.
      {"a million contexts",
       "contexts:\n" +
           [] {
             std::string out;
             for (int i = 0; i < 1'000'000; ++i) out += "- name: c" + std::to_string(i) + "\n";
             return out;
           }(),
       kLimitMessage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_LE(c.text.size(), internal::kMaxConfigFileBytes);
    auto got = DecodeClientConfigText(c.text);
    ASSERT_FALSE(got);
    const std::string& message = got.error().Message();
    EXPECT_NE(message.find(c.want), std::string::npos) << message.substr(0, 300);
  }
}

// A decode error deep in a large file names its line and column, taken from the fast tree (the
// file is not parsed a second time for them).
TEST(ConfigLimits, DecodeErrorsInLargeFilesCarryTheirPosition) {
  const size_t contexts = 50'000;
  struct Case {
    std::string tail;
    size_t lineInTail;  // 0 = the tail's first line
    std::string want;   // from the column on
  };
  const std::vector<Case> cases = {
      {"- name: [x]\n", 0, "column 9: contexts[50000].name: expected a string, found a sequence"},
      {"- name: ok\n  globalOpts: \"text\"\n", 1,
       "column 15: contexts[50000].globalOpts: expected a mapping, found a scalar"},
      {"- - a\n", 0, "column 3: contexts[50000]: expected a mapping, found a sequence"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    std::string text =
        "contexts:\n" + repeated("- name: a\n  contextType: kubernetes\n", contexts) + c.tail;
    auto document = internal::parseConfigText(text);
    ASSERT_TRUE(document);
    ASSERT_TRUE(document->Fast());
    auto got = internal::convertNodeToClientConfig(
        internal::prepareClientConfigNode(std::move(*document)).value());
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().Message(), "failed to convert node to ClientConfig: line " +
                                         std::to_string(2 + 2 * contexts + c.lineInTail) + ", " +
                                         c.want);
  }
}

}  // namespace
}  // namespace runtime
