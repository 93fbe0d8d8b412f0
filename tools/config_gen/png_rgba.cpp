/*
 * Decodes with libpng's simplified API in two steps: the first reads the header for the size, the
 * second fills a buffer of that size, converted to RGBA.
 */
#include "png_rgba.h"

#include <png.h>

#include <cstring>

namespace corvane::config_gen {

Result<RgbaImage> read_png_rgba(const std::filesystem::path& path) {
  png_image image;
  // libpng expects a zeroed structure with its version set before the first call.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
    return Error{path.string() + ": " + image.message};
  }
  image.format = PNG_FORMAT_RGBA;
  RgbaImage out;
  out.width = image.width;
  out.height = image.height;
  out.pixels.resize(std::size_t{image.width} * image.height * 4);
  if (png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr) == 0) {
    const std::string message = image.message;
    png_image_free(&image);
    return Error{path.string() + ": " + message};
  }
  return out;
}

}  // namespace corvane::config_gen
