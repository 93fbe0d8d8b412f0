#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "corvane/minisign/minisign.h"
#include "corvane/result.h"

namespace corvane::updater {

// Collects a package as it arrives and checks its signature on a second thread at the
// same time. Hashing 200 MiB with BLAKE2b takes about as long as receiving it over TLS;
// on one thread the two add up, on two they overlap. The hashing thread reads the bytes
// the receiving thread has appended and never writes the buffer; the buffer only moves
// (when a package comes without a length, or longer than announced) once the hashing
// thread has caught up.
class PackageReceiver {
 public:
  // A verifier that is an error (an unreadable key or signature) is reported by finish(),
  // after the download, and nothing is hashed.
  explicit PackageReceiver(Result<minisign::StreamVerifier> verifier);
  ~PackageReceiver();
  PackageReceiver(const PackageReceiver&) = delete;
  PackageReceiver& operator=(const PackageReceiver&) = delete;

  // Room for the announced length, so that the buffer never moves on the way.
  void reserve(std::size_t size);
  std::size_t size() const { return package_.size(); }
  void append(std::span<const std::byte> chunk);

  // The whole package, once its signature has passed.
  Result<std::vector<std::byte>> finish();

 private:
  void hash_what_arrives();
  void wait_until_hashed();
  // Lets the hashing thread hash what has arrived, and waits for it to end.
  void stop_hashing();

  Result<minisign::StreamVerifier> verifier_;
  std::vector<std::byte> package_;

  std::mutex mutex_;
  std::condition_variable changed_;
  const std::byte* received_data_ = nullptr;  // package_.data() as last published
  std::size_t received_ = 0;                  // bytes published to the hashing thread
  std::size_t hashed_ = 0;
  bool done_ = false;         // the download has ended: hash what is left, then stop
  bool catching_up_ = false;  // the receiving thread waits for everything to be hashed
  std::thread hasher_;        // last: started once the members above exist
};

}  // namespace corvane::updater
