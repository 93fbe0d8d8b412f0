/*
 * Defines the stream that carries a signed update to the privileged helper: a line with the size,
 * a line with the signature, then exactly that many bytes. package_header writes the two lines for
 * the sender; read_signed_package reads them back and checks them before it takes a byte of the
 * package. Each piece then goes to both a memory file and the signature verifier, and the file is
 * returned only once the stream has ended and the signature has verified.
 */
#include "corvane/bundle/package_handover.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <vector>

#include "corvane/minisign/minisign.h"
#include "corvane/os_error.h"

namespace corvane::bundle {
namespace {

// Twenty digits hold any 64-bit size.
constexpr std::size_t kMaxSizeLine = 20;
constexpr std::size_t kReadPiece = std::size_t{256} << 10;

// Reads up to `into.size()` bytes, fewer only at the end of the input.
Result<std::size_t> read_some(int fd, std::span<std::byte> into) {
  for (;;) {
    const ssize_t got = ::read(fd, into.data(), into.size());
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return os_error("Could not read the update package", errno);
  }
}

// One header line, read a byte at a time so that nothing of the package is read with it.
Result<std::string> read_line(int fd, std::size_t max_length, std::string_view what) {
  std::string line;
  for (;;) {
    std::array<std::byte, 1> byte{};
    auto got = read_some(fd, byte);
    if (!got) return got.error();
    if (*got == 0) return make_error("The update package ended in its " + std::string(what));
    const char c = static_cast<char>(byte[0]);
    if (c == '\n') return line;
    // The newline is tested first and does not count: with a limit of 20, a line of 20 characters
    // passes and a 21st character is refused.
    if (line.size() == max_length) {
      return make_error("The update package's " + std::string(what) + " is too long");
    }
    line.push_back(c);
  }
}

Result<std::uint64_t> parse_size(std::string_view text, std::uint64_t max_size) {
  std::uint64_t size = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, size);
  // from_chars accepts no sign or leading space and reports a value beyond 64 bits as an error.
  // Comparing stop with end refuses a tail, so "12x" fails although 12 was read.
  if (text.empty() || error != std::errc() || stop != end) {
    return make_error("The update package's size is not a number");
  }
  if (size == 0) return make_error("The update package is empty");
  if (size > max_size) return make_error("The update package is larger than an update may be");
  return size;
}

}  // namespace

std::string package_header(std::uint64_t size, std::string_view signature_base64) {
  return std::to_string(size) + "\n" + std::string(signature_base64) + "\n";
}

Result<MemoryFile> read_signed_package(int fd, std::string_view public_key_base64,
                                       std::uint64_t max_size) {
  auto size_line = read_line(fd, kMaxSizeLine, "size");
  if (!size_line) return size_line.error();
  auto size = parse_size(*size_line, max_size);
  if (!size) return size.error();
  auto signature = read_line(fd, kMaxSignatureLine, "signature");
  if (!signature) return signature.error();
  auto verifier = minisign::StreamVerifier::from_base64(public_key_base64, *signature);
  if (!verifier) return verifier.error();
  auto package = MemoryFile::create("update package");
  if (!package) return package.error();

  std::vector<std::byte> piece(kReadPiece);
  std::uint64_t left = *size;
  while (left > 0) {
    // With full reads, 600000 bytes arrive as 262144, 262144 and 75712. A shorter read only adds
    // rounds, since left falls by what really came.
    const std::size_t want = left < piece.size() ? static_cast<std::size_t>(left) : piece.size();
    auto got = read_some(fd, std::span(piece).first(want));
    if (!got) return got.error();
    if (*got == 0) {
      return make_error("The update package ended after " + std::to_string(*size - left) + " of " +
                        std::to_string(*size) + " bytes");
    }
    const auto read = std::span<const std::byte>(piece).first(*got);
    if (auto appended = package->append(read); !appended) return appended.error();
    verifier->update(read);
    left -= *got;
  }
  // This read returns only when a byte comes or the sender closes its side, so the sender must
  // shut down its writing end after the last byte, as main_thread_command_step does.
  std::array<std::byte, 1> more{};
  auto after = read_some(fd, more);
  if (!after) return after.error();
  if (*after != 0) return make_error("More data follows the update package than its size says");

  if (auto verified = verifier->finish(); !verified) return verified.error();
  if (auto sealed = package->seal(); !sealed) return sealed.error();
  return std::move(*package);
}

}  // namespace corvane::bundle
