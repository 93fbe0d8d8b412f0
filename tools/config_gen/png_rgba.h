// Decoding the window icon: a PNG file to raw 8-bit RGBA pixels, row by row.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "corvane/result.h"

namespace corvane::config_gen {

struct RgbaImage {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4 bytes
};

Result<RgbaImage> read_png_rgba(const std::filesystem::path& path);

}  // namespace corvane::config_gen
