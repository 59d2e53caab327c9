/*
 * Collects all pages into one list by feeding each page's continue token into the next request.
 */
#include "namespaces/project_pager.hpp"

namespace namespaces {

base::Result<SvnsList> ListCreatedSvns(const PageLister& list) {
  kube::ListOptions options{.fieldSelector = kCreatedFieldSelector, .limit = kPageLimit};
  SvnsList all;
  while (true) {
    auto body = list(options);
    if (!body) return base::Fail(body.error());
    auto page = DecodeSvnsList(*body);
    if (!page) return base::Fail(page.error());
    // Must be worked out before the items are moved away below, because a moved-from page could
    // look empty and end the listing early.
    const bool last = page->Continue.empty() || page->Items.empty();
    if (all.Items.empty()) {
      all.Items = std::move(page->Items);
    } else {
      all.Items.insert(all.Items.end(), std::make_move_iterator(page->Items.begin()),
                       std::make_move_iterator(page->Items.end()));
    }
    if (last) break;
    options.continueToken = std::move(page->Continue);
  }
  return all;
}

}  // namespace namespaces
