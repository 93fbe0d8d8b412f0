/*
 * Compresses a buffer in one call into a vector allocated at the worst-case size, then trimmed.
 */
#include "brotli_compress.h"

#include <brotli/encode.h>

namespace corvane::config_gen {

Result<std::vector<std::uint8_t>> brotli_compress(std::string_view data, bool is_text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(data.size()));
  // Passed as the capacity, and set by the encoder to the bytes written.
  std::size_t out_size = out.size();
  const int ok = BrotliEncoderCompress(
      BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, is_text ? BROTLI_MODE_TEXT : BROTLI_MODE_GENERIC,
      data.size(), reinterpret_cast<const std::uint8_t*>(data.data()), &out_size, out.data());
  // The size bound is 0 when it would overflow, hence the check for empty.
  if (ok != BROTLI_TRUE || out.empty()) return Error{"Brotli compression failed"};
  out.resize(out_size);
  return out;
}

}  // namespace corvane::config_gen
