/*
 * Passes reply bytes from a receiving thread to a decoding thread through a bounded queue. Feed
 * gathers bytes in filling_, which only the receiver touches, and push moves full blocks into the
 * queue under the mutex. One condition variable serves both directions: room for the receiver,
 * work or an end signal for the decoder. Finish flushes the last partial block and joins before
 * reading the result.
 */
#include "namespaces/background_decoder.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

namespace namespaces {

BackgroundDecoder::BackgroundDecoder() {
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    inline_ = true;
  }
}

BackgroundDecoder::~BackgroundDecoder() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  // The thread is not joinable after Finish or when it never started.
  if (thread_.joinable()) thread_.join();
}

void BackgroundDecoder::ExpectBytes(std::uint64_t bytes) {
  // Before the first block is queued the decoding thread has not touched the decoder; the
  // queue's lock orders this write before its first read.
  std::lock_guard lock(mutex_);
  decoder_.ExpectBytes(bytes);
}

base::Error BackgroundDecoder::Feed(std::string_view chunk) {
  if (inline_) return decoder_.Feed(chunk);
  while (!chunk.empty()) {
    if (filling_.capacity() < kBlock) filling_.reserve(kBlock);
    const std::size_t room = kBlock - std::min(kBlock, filling_.size());
    const std::size_t take = std::min(room, chunk.size());
    filling_.append(chunk.substr(0, take));
    chunk.remove_prefix(take);
    // A first chunk of 100,000 bytes queues one block of 65,536 and leaves 34,464 here for the
    // next call.
    if (filling_.size() >= kBlock) {
      if (auto error = push(false)) return error;
    }
  }
  return {};
}

base::Error BackgroundDecoder::push(bool last) {
  std::unique_lock lock(mutex_);
  // Waiting on error_ and done_ too keeps the receiver from blocking on a full queue that nobody
  // empties any more.
  changed_.wait(lock, [&] { return queue_.size() < kMaxQueued || error_ || done_; });
  if (error_) return error_;
  if (!filling_.empty()) queue_.push_back(std::move(filling_));
  filling_.clear();
  if (!spare_.empty()) {
    filling_ = std::move(spare_.back());
    spare_.pop_back();
    filling_.clear();
  }
  if (last) closed_ = true;
  lock.unlock();
  changed_.notify_all();
  return {};
}

void BackgroundDecoder::run() {
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(lock, [&] { return !queue_.empty() || closed_ || stop_; });
    // Closing alone does not end the loop: queued blocks are decoded first, whereas stop_ abandons
    // them.
    if (stop_ || queue_.empty()) break;
    std::string block = std::move(queue_.front());
    queue_.pop_front();
    // Decoding runs unlocked so that the receiver can keep queueing meanwhile.
    lock.unlock();
    changed_.notify_all();
    base::Error error = decoder_.Feed(block);
    lock.lock();
    if (error) {
      error_ = error;
      break;
    }
    if (spare_.size() <= kMaxQueued) spare_.push_back(std::move(block));
  }
  done_ = true;
  lock.unlock();
  changed_.notify_all();
}

base::Result<std::vector<KrelsoSupervisorNamespace>> BackgroundDecoder::Finish() {
  if (inline_) return decoder_.Finish();
  if (auto error = push(true)) return base::Fail(error);
  thread_.join();
  // After the join no other thread is left, so error_ and the decoder are read without the lock.
  if (error_) return base::Fail(error_);
  return decoder_.Finish();
}

}  // namespace namespaces
