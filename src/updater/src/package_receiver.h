#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <span>
#include <thread>

#include "corvane/memory_file.h"
#include "corvane/minisign/minisign.h"
#include "corvane/result.h"

namespace corvane::updater {

// Collects a package as it arrives, in a memory file, and checks its signature on a second
// thread at the same time. Hashing 200 MiB with BLAKE2b takes about as long as receiving
// it over TLS; on one thread the two add up, on two they overlap. The hashing thread reads
// back from the memory file what the receiving thread has appended, so the bytes judged
// are the bytes the installer will read.
class PackageReceiver {
 public:
  // A verifier that is an error (an unreadable key or signature), or a memory file that
  // cannot be made, is reported by finish(), after the download, and nothing is hashed.
  explicit PackageReceiver(Result<minisign::StreamVerifier> verifier);
  ~PackageReceiver();
  PackageReceiver(const PackageReceiver&) = delete;
  PackageReceiver& operator=(const PackageReceiver&) = delete;

  std::size_t size() const { return package_ ? package_->size() : 0; }
  Status append(std::span<const std::byte> chunk);

  // The whole package, sealed, once its signature has passed.
  Result<MemoryFile> finish();

 private:
  void hash_what_arrives();
  // Lets the hashing thread hash what has arrived, and waits for it to end.
  void stop_hashing();

  Result<minisign::StreamVerifier> verifier_;
  Result<MemoryFile> package_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t received_ = 0;  // bytes published to the hashing thread
  std::size_t hashed_ = 0;
  Status hash_read_;    // a failure to read the memory file back, which fails the check
  bool done_ = false;   // the download has ended: hash what is left, then stop
  std::thread hasher_;  // last: started once the members above exist
};

}  // namespace corvane::updater
