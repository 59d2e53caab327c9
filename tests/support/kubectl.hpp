// kubectl as a peer of the tests: the one on the PATH, and whether it is new enough for a test.
#pragma once

#include <string>

namespace support {

// The kubectl on the PATH, or "" when there is none.
std::string KubectlPath();

// Why a test that needs kubectl 1.`minMinor` or newer cannot use the one here (none on the
// PATH, a version that cannot be read, or an older one), or "" when it can. Tests skip with it.
std::string KubectlUnusable(int minMinor);

}  // namespace support
