// List pages of the supervisor-namespace listing, through the pager. Input: pages separated by
// NUL bytes (a NUL can never be part of valid JSON text). The pager must ask with the fixed
// selector and limit and each page's continue token, stop at the first error, an empty token or
// an empty page, and return exactly the items of the pages it read, in order.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"
#include "namespaces/project_namespaces.hpp"
#include "namespaces/project_pager.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> pages;
  for (std::size_t start = 0;;) {
    std::size_t end = input.find('\0', start);
    pages.emplace_back(input.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }

  // What the pager should return, page by page, from decoding each page alone.
  std::vector<namespaces::Svns> expected;
  std::string expectedError;
  std::size_t expectedRequests = 0;
  std::string token;
  std::vector<std::string> expectedTokens;
  for (std::size_t i = 0;; ++i) {
    ++expectedRequests;
    expectedTokens.push_back(token);
    if (i == pages.size()) {
      expectedError = "no more pages";
      break;
    }
    std::string body = pages[i];
    auto page = namespaces::DecodeSvnsList(body);
    if (!page) {
      expectedError = page.error().Message();
      break;
    }
    expected.insert(expected.end(), page->Items.begin(), page->Items.end());
    if (page->Continue.empty() || page->Items.empty()) break;
    token = page->Continue;
  }

  std::size_t requests = 0;
  auto lister = [&](const kube::ListOptions& options) -> base::Result<std::string> {
    if (options.fieldSelector != namespaces::kCreatedFieldSelector ||
        options.limit != namespaces::kPageLimit) {
      fuzz::Mismatch("the pager changed the selector or the limit");
    }
    if (requests >= expectedTokens.size() || options.continueToken != expectedTokens[requests]) {
      fuzz::Mismatch("the pager asked with the wrong continue token", options.continueToken);
    }
    if (requests == pages.size()) {
      ++requests;
      return base::Fail("no more pages");
    }
    return pages[requests++];
  };
  auto all = namespaces::ListCreatedSvns(lister);
  if (requests != expectedRequests) fuzz::Mismatch("the pager made the wrong number of requests");
  if (all.has_value() != expectedError.empty()) {
    fuzz::Mismatch("the pager's success differs from its pages'",
                   all ? std::string() : all.error().Message());
  }
  if (all ? all->Items != expected : all.error().Message() != expectedError) {
    fuzz::Mismatch("the pager's result differs from its pages'");
  }
  return 0;
}
