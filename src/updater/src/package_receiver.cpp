#include "package_receiver.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace corvane::updater {

namespace {

// The hashing thread is woken once this much is waiting rather than for every piece the
// connection delivers (mostly a 16 KiB TLS record): each wake-up is two context switches,
// taken from the cores that the receiving thread needs.
constexpr std::size_t kHashBatch = std::size_t{1} << 20;

// Asks the system to back the bulk of a large buffer with transparent huge pages (which
// distributions commonly give on request): filled 4 KiB page by page, the first touch of
// 200 MiB of fresh memory cost about as much as the download itself, one page fault every
// 4 KiB; with 2 MiB pages it is a hundred faults. Memory is still taken only as the bytes
// arrive, 2 MiB at a time. The advice is a hint; where it is not followed the buffer works
// the same.
void advise_huge_pages(const std::vector<std::byte>& buffer) {
  constexpr std::size_t kWorthAdvising = std::size_t{8} << 20;
  if (buffer.capacity() < kWorthAdvising) return;
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  if (page == 0 || (page & (page - 1)) != 0) return;
  // Only whole pages inside the buffer: the allocator's own bytes around it are left alone.
  const auto start = reinterpret_cast<std::uintptr_t>(buffer.data());
  const std::uintptr_t first = (start + page - 1) & ~(page - 1);
  const std::uintptr_t end = (start + buffer.capacity()) & ~(page - 1);
  if (end > first) (void)::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

}  // namespace

PackageReceiver::PackageReceiver(Result<minisign::StreamVerifier> verifier)
    : verifier_(std::move(verifier)) {
  if (verifier_) hasher_ = std::thread([this] { hash_what_arrives(); });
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

void PackageReceiver::reserve(std::size_t size) {
  wait_until_hashed();
  package_.reserve(size);
  advise_huge_pages(package_);
}

void PackageReceiver::append(std::span<const std::byte> chunk) {
  if (package_.size() + chunk.size() > package_.capacity()) wait_until_hashed();
  package_.insert(package_.end(), chunk.begin(), chunk.end());
  if (!hasher_.joinable()) return;
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    received_data_ = package_.data();
    received_ = package_.size();
    wake = received_ - hashed_ >= kHashBatch;
  }
  if (wake) changed_.notify_all();
}

void PackageReceiver::wait_until_hashed() {
  std::unique_lock lock(mutex_);
  catching_up_ = true;
  changed_.notify_all();
  changed_.wait(lock, [this] { return hashed_ == received_; });
  catching_up_ = false;
}

void PackageReceiver::hash_what_arrives() {
  std::unique_lock lock(mutex_);
  for (;;) {
    const auto waiting = [this] { return received_ - hashed_; };
    changed_.wait(
        lock, [&] { return done_ || waiting() >= kHashBatch || (catching_up_ && waiting() > 0); });
    if (waiting() == 0) return;  // the download has ended and everything is hashed
    // The bytes up to received_ stay where they are until hashed_ reaches received_.
    const std::span piece(received_data_ + hashed_, received_ - hashed_);
    lock.unlock();
    verifier_->update(piece);
    lock.lock();
    hashed_ += piece.size();
    changed_.notify_all();
  }
}

Result<std::vector<std::byte>> PackageReceiver::finish() {
  stop_hashing();
  if (!verifier_) return verifier_.error();
  Status verified = verifier_->finish(package_);
  if (!verified) return verified.error();
  return std::move(package_);
}

}  // namespace corvane::updater
