// The embedded assets stay Brotli-compressed in the binary; each request decompresses
// its own copy.
#include <brotli/decode.h>

#include <memory>

#include "corvane/config/assets.h"

namespace corvane::config {
namespace {

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

}  // namespace

Result<std::string> decompress(const EmbeddedAsset& asset) {
  const auto failure = [&] {
    return Error{"Failed to decompress embedded asset `" + asset.key + "`"};
  };
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return failure();

  std::string out;
  std::size_t available_in = asset.brotli.size();
  const std::uint8_t* next_in = asset.brotli.data();
  std::uint8_t buffer[16384];
  while (true) {
    std::size_t available_out = sizeof buffer;
    std::uint8_t* next_out = buffer;
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - available_out);
    if (result == BROTLI_DECODER_RESULT_SUCCESS) {
      // Bytes after the end of the stream mean the asset is not what was built.
      if (available_in != 0) return failure();
      return out;
    }
    if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) return failure();
  }
}

}  // namespace corvane::config
