// Points in time of the configuration file: the RFC 3339 primitive of base.
#pragma once

#include "base/timestamp.hpp"

namespace runtime {

using base::FormatRfc3339;
using base::ParseRfc3339;
using base::Timestamp;

}  // namespace runtime
