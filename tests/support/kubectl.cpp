/*
 * Looks for a kubectl on the PATH and asks it for its client version, so that a test can skip with
 * a readable reason. The search and the child process run once per test process: the first call of
 * either public function fills a function-local static, and later calls read it. A PATH changed
 * after that first call therefore goes unnoticed.
 */
#include "support/kubectl.hpp"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "support/process.hpp"

namespace support {
namespace {

struct Found {
  std::string path;
  int minor = -1;     // the client's minor version (major is 1), -1 when unreadable
  std::string shown;  // its version as kubectl prints it, or why it could not be read
};

Found find() {
  Found found;
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // An empty PATH entry means the current directory, as in a shell.
    std::filesystem::path candidate = std::filesystem::path(dir.empty() ? "." : dir) / "kubectl";
    if (::access(candidate.c_str(), X_OK) == 0) {
      found.path = candidate.string();
      break;
    }
  }
  if (found.path.empty()) return found;
  ProcessResult r = RunProcess({found.path, "version", "--client", "-o", "json"});
  // With exceptions off, malformed output gives a discarded value, which is_object() rejects
  // below.
  auto doc = nlohmann::json::parse(r.out, nullptr, false);
  if (r.exitCode != 0 || !doc.is_object() || !doc.contains("clientVersion") ||
      !doc["clientVersion"].is_object()) {
    found.shown =
        "unreadable (`kubectl version --client -o json` exited " + std::to_string(r.exitCode) + ")";
    return found;
  }
  const auto& client = doc["clientVersion"];
  found.shown = client.value("gitVersion", std::string("?"));
  // Some builds write the minor version with a suffix, as in "20+".
  std::string major = client.value("major", std::string());
  std::string minor = client.value("minor", std::string());
  if (major == "1" && !minor.empty() && std::isdigit(static_cast<unsigned char>(minor[0]))) {
    // atoi stops at the first non-digit, so "20+" gives 20.
    found.minor = std::atoi(minor.c_str());
  }
  return found;
}

const Found& kubectl() {
  static const Found found = find();
  return found;
}

}  // namespace

std::string KubectlPath() { return kubectl().path; }

std::string KubectlUnusable(int minMinor) {
  const Found& k = kubectl();
  const std::string needed = "kubectl 1." + std::to_string(minMinor) + " or newer";
  if (k.path.empty()) return "this test needs " + needed + ", and there is no kubectl on the PATH";
  // An unreadable version left `minor` at -1, so it fails here for a minMinor of 0 or more.
  if (k.minor < minMinor) {
    return "this test needs " + needed + "; " + k.path + " is " + k.shown;
  }
  return "";
}

}  // namespace support
