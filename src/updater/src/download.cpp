#include <algorithm>

#include "corvane/minisign/minisign.h"
#include "corvane/updater/updater.h"
#include "http_client.h"
#include "http_status.h"

namespace corvane::updater {

Result<std::vector<std::byte>> Update::download(const ChunkCallback& on_chunk,
                                                const FinishedCallback& on_finished) const {
  HttpRequest request;
  request.url = download_url;
  request.headers = {{"Accept", "application/octet-stream"}, {"User-Agent", user_agent()}};
  // The signature protects the package, so plain HTTP may serve it; other schemes (files,
  // FTP, ...) are not for a URL that the network supplies.
  request.protocols = "http,https";
  request.ca_pem = ca_pem;

  std::vector<std::byte> package;
  std::optional<std::optional<std::uint64_t>> total;  // read once, with the first chunk
  auto head = http_get(request, [&](const HttpHead& h, std::span<const std::byte> chunk) {
    if (!total) {
      auto length = h.header("Content-Length");
      total = length ? announced_length(*length) : std::nullopt;
      // Room for the announced size at once, so that a large package is not copied while
      // the buffer grows; a length that only a server's word backs gets no more than a
      // real package could need.
      constexpr std::uint64_t kMaxReserve = std::uint64_t{1} << 30;
      if (*total) package.reserve(static_cast<std::size_t>(std::min(**total, kMaxReserve)));
    }
    package.insert(package.end(), chunk.begin(), chunk.end());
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
  Status verified = minisign::verify_base64(pubkey, signature, package);
  if (!verified) return verified.error();
  return package;
}

Status Update::install(std::span<const std::byte> package,
                       const bundle::PrivilegedStep& step) const {
  return bundle::install_package(bundle_path, package, step);
}

}  // namespace corvane::updater
