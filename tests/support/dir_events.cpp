/*
 * Turns the inotify event queue of one directory into readable strings. The constructor registers
 * the watch, the kernel queues events from then on, and Take drains and filters them; a failed
 * setup leaves the descriptor at -1, which turns the later calls into no-ops.
 */
#include "support/dir_events.hpp"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>

namespace support {

DirEvents::DirEvents(const std::filesystem::path& dir)
    : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  if (fd_ < 0) return;
  if (::inotify_add_watch(fd_, dir.c_str(), IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM) <
      0) {
    ::close(fd_);
    fd_ = -1;
  }
}

DirEvents::~DirEvents() {
  if (fd_ >= 0) ::close(fd_);
}

std::vector<std::string> DirEvents::Take(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  if (fd_ < 0) return out;
  // Aligned because the bytes are read in place as inotify_event records; one read can return
  // several of them, each of its own length.
  alignas(inotify_event) char buffer[16384];
  for (int round = 0; round < 1000; ++round) {  // bounded: the queue holds what is already done
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      const std::string name = event->len > 0 ? std::string(event->name) : std::string();
      // Advances before the name filter, whose "continue" would otherwise loop on the same record.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      // Comes before the filter because an overflow event carries no name.
      if (event->mask & IN_Q_OVERFLOW) out.push_back("overflow");
      if (!names.empty() && std::find(names.begin(), names.end(), name) == names.end()) continue;
      if (event->mask & IN_CREATE) out.push_back("create " + name);
      if (event->mask & IN_DELETE) out.push_back("delete " + name);
      if (event->mask & IN_MOVED_TO) out.push_back("moved-to " + name);
      if (event->mask & IN_MOVED_FROM) out.push_back("moved-from " + name);
    }
  }
  return out;
}

}  // namespace support
