// Listing every supervisor-namespace resource in phase Created, page by page.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/error.hpp"
#include "kube/rest/dynamic_client.hpp"
#include "namespaces/project_namespaces.hpp"

namespace namespaces {

// The options every listing starts with.
inline constexpr const char* kCreatedFieldSelector = "status.phase=Created";
inline constexpr std::int64_t kPageLimit = 500;

// Sends one list request and returns the raw JSON body of the page, or the request's error.
using PageLister = std::function<base::Result<std::string>(const kube::ListOptions&)>;

// Requests pages with field selector "status.phase=Created" and limit 500, each with the
// continue token of the page before, until a page has an empty token or no items; returns the
// items of all pages in order. The first failing request or undecodable page ends the listing
// with its error unchanged.
base::Result<SvnsList> ListCreatedSvns(const PageLister& list);

}  // namespace namespaces
