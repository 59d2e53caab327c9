// Decoding the workload reply on a thread of its own while the reply is still arriving.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/error.hpp"
#include "namespaces/namespace_parser.hpp"

namespace namespaces {

// Takes the reply's pieces from the thread that receives them and feeds them to a
// NamespaceStreamDecoder on a second thread, so that reading the network (TLS included) and
// decoding run side by side. Pieces are gathered into blocks and at most a few MB wait at any
// time: a receiver that runs ahead waits for the decoder. Blocks are recycled. When no thread can be started, the
// pieces are decoded on the caller's thread as they come.
class BackgroundDecoder {
 public:
  BackgroundDecoder();
  // Stops and joins the decoding thread (discarding what was not decoded).
  ~BackgroundDecoder();
  BackgroundDecoder(const BackgroundDecoder&) = delete;
  BackgroundDecoder& operator=(const BackgroundDecoder&) = delete;

  // NamespaceStreamDecoder::ExpectBytes; call it, if at all, before the first Feed.
  void ExpectBytes(std::uint64_t bytes);
  // Queues the next bytes of the reply. Fails with the decoder's error once decoding failed
  // (the caller then stops the transfer).
  base::Error Feed(std::string_view chunk);
  // Waits for the decoder to take everything fed and returns NamespaceStreamDecoder::Finish.
  base::Result<std::vector<KrelsoSupervisorNamespace>> Finish();

 private:
  void run();
  base::Error push(bool last);

  static constexpr std::size_t kBlock = 64 * 1024;
  // Blocks waiting at most (1 MB): enough to ride out scheduling hiccups; more would only
  // touch fresh memory, which is what costs here.
  static constexpr std::size_t kMaxQueued = 16;

  NamespaceStreamDecoder decoder_;
  std::string filling_;  // receiver's block being gathered
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> queue_;
  std::vector<std::string> spare_;  // decoded blocks kept for reuse
  bool closed_ = false;             // no more blocks will come
  bool stop_ = false;               // the decoder must stop now
  bool done_ = false;               // the decoder thread has left its loop
  bool inline_ = false;             // no thread: decode in Feed
  base::Error error_;               // the decoder's failure
  std::thread thread_;
};

}  // namespace namespaces
