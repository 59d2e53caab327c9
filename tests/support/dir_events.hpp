// What happens to the entries of a directory, in order, as Linux inotify reports it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace support {

// Watches a directory (not its subdirectories) from construction on for entries created,
// deleted, moved in and moved out.
class DirEvents {
 public:
  explicit DirEvents(const std::filesystem::path& dir);
  ~DirEvents();
  DirEvents(const DirEvents&) = delete;
  DirEvents& operator=(const DirEvents&) = delete;

  // Whether the watch could be set up; Take returns nothing otherwise.
  bool Ok() const { return fd_ >= 0; }
  // The events queued since the last call about the entries `names` (all entries when empty),
  // oldest first, as "<what> <name>" with <what> one of "create", "delete", "moved-to" and
  // "moved-from". Returns at once: the caller has waited for whatever made them.
  std::vector<std::string> Take(const std::vector<std::string>& names = {});

 private:
  int fd_ = -1;
};

}  // namespace support
