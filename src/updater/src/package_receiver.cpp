#include "package_receiver.h"

#include <algorithm>
#include <vector>

namespace corvane::updater {

namespace {

// The hashing thread is woken once this much is waiting rather than for every piece the
// connection delivers (mostly a 16 KiB TLS record): each wake-up is two context switches,
// taken from the cores that the receiving thread needs.
constexpr std::size_t kHashBatch = std::size_t{1} << 20;

// What the hashing thread reads back at a time, into a buffer of its own that stays in the
// core's own cache between the copy and the hashing.
constexpr std::size_t kHashPiece = std::size_t{256} << 10;

}  // namespace

PackageReceiver::PackageReceiver(Result<minisign::StreamVerifier> verifier)
    : verifier_(std::move(verifier)), package_(MemoryFile::create("update package")) {
  if (verifier_ && package_) hasher_ = std::thread([this] { hash_what_arrives(); });
}

PackageReceiver::~PackageReceiver() {
  stop_hashing();
}

void PackageReceiver::stop_hashing() {
  {
    std::lock_guard lock(mutex_);
    done_ = true;
  }
  changed_.notify_all();
  if (hasher_.joinable()) hasher_.join();
}

Status PackageReceiver::append(std::span<const std::byte> chunk) {
  if (!package_) return {};  // reported by finish()
  if (auto appended = package_->append(chunk); !appended) return appended;
  if (!hasher_.joinable()) return {};
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    received_ = package_->size();
    wake = received_ - hashed_ >= kHashBatch;
  }
  if (wake) changed_.notify_all();
  return {};
}

void PackageReceiver::hash_what_arrives() {
  std::vector<std::byte> piece(kHashPiece);
  std::unique_lock lock(mutex_);
  const auto waiting = [this] { return received_ - hashed_; };
  for (;;) {
    changed_.wait(lock, [&] { return done_ || waiting() >= kHashBatch; });
    if (waiting() == 0 || !hash_read_) return;  // ended, and everything is hashed
    while (waiting() > 0 && hash_read_) {
      const std::size_t from = hashed_;
      const std::size_t length = std::min(waiting(), kHashPiece);
      lock.unlock();
      auto read = package_->read(from, std::span(piece).first(length));
      if (read && *read == length) verifier_->update(std::span(piece).first(length));
      lock.lock();
      if (!read) {
        hash_read_ = read.error();
      } else if (*read != length) {
        hash_read_ = make_error("The update package's memory file ended early");
      }
      hashed_ += length;
    }
  }
}

Result<MemoryFile> PackageReceiver::finish() {
  stop_hashing();
  if (!verifier_) return verifier_.error();
  if (!package_) return package_.error();
  if (!hash_read_) return hash_read_.error();
  if (Status verified = verifier_->finish(); !verified) return verified.error();
  if (Status sealed = package_->seal(); !sealed) return sealed.error();
  return std::move(*package_);
}

}  // namespace corvane::updater
