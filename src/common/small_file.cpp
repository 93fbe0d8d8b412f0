/*
 * Tells three outcomes apart: no file (an empty optional), a file within the limit (its text), and
 * an error for all else. The size is checked before the file is opened, so an oversized one is
 * refused without reading it.
 */
#include "corvane/small_file.h"

#include <cerrno>
#include <fstream>
#include <iterator>

#include "corvane/os_error.h"

namespace corvane {

Result<std::optional<std::string>> read_small_file(const std::filesystem::path& file,
                                                   std::uintmax_t limit) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  if (error == std::errc::no_such_file_or_directory) return std::optional<std::string>();
  if (error) return make_error(file.string() + ": " + error.message());
  // A file of exactly `limit` bytes is still accepted.
  if (size > limit) return make_error(file.string() + ": larger than such a file can be");
  std::ifstream stream(file, std::ios::binary);
  if (!stream) return os_error(file.string(), errno);
  std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  // Reaching the end sets only eofbit and failbit; badbit means that reading itself failed, and
  // the partial text is dropped.
  if (stream.bad()) return make_error(file.string() + ": could not be read");
  return std::optional<std::string>(std::move(text));
}

}  // namespace corvane
