#include <cstdint>

#include "corvane/minisign/minisign.h"
#include "corvane/updater/updater.h"
#include "http_client.h"
#include "http_status.h"
#include "package_receiver.h"
#include "updater_request.h"

namespace corvane::updater {

namespace {

Error too_large(std::uint64_t cap) {
  return make_error("The update package is larger than the allowed " + std::to_string(cap) +
                    " bytes");
}

}  // namespace

Result<MemoryFile> Update::download(const ChunkCallback& on_chunk,
                                    const FinishedCallback& on_finished) const {
  const HttpRequest request =
      updater_request(download_url, "application/octet-stream", current_version, ca_pem, limits);

  // The signature is checked as the bytes arrive rather than in a second pass over the
  // whole package. A key or signature that cannot be read is reported where the check
  // would fail, after the download.
  PackageReceiver package(minisign::StreamVerifier::from_base64(pubkey, signature));
  std::optional<std::optional<std::uint64_t>> total;  // read once, with the first chunk
  auto head = http_get(request, [&](const HttpHead& h, std::span<const std::byte> chunk) {
    if (!total) {
      auto length = h.header("Content-Length");
      total = length ? announced_length(*length) : std::nullopt;
      if (*total && **total > limits.max_package_size) {
        return Status(too_large(limits.max_package_size));
      }
    }
    if (chunk.size() > limits.max_package_size - package.size()) {
      return Status(too_large(limits.max_package_size));
    }
    if (Status kept = package.append(chunk); !kept) return kept;
    if (on_chunk) on_chunk(chunk.size(), *total);
    return Status{};
  });
  if (!head) return head.error();
  if (head->status < 200 || head->status > 299) {
    return make_error("`Download request failed with status: " + status_with_reason(head->status) +
                      "`");
  }
  if (on_finished) on_finished();

  // Nothing of the package reaches the disk before this has passed.
  return package.finish();
}

Status Update::install(const MemoryFile& package, const bundle::PrivilegedStep& step) const {
  return bundle::install_package(bundle_path, package, step);
}

}  // namespace corvane::updater
