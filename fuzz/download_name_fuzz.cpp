// Download names from the server or the page, and their numbered variants. Properties:
// the safe name is UTF-8 without controls (C0, DEL, C1), without a folder, neither empty
// nor hidden, at most kMaxNameBytes long, and making it safe again changes nothing; its
// numbered variants stay safe.
#include "corvane/downloads/file_name.h"
#include "corvane/utf8.h"
#include "fuzz_check.h"

using namespace corvane;

namespace {

// Why `name` is not a safe file name, or nothing.
std::string fault(std::string_view name, std::size_t longest) {
  if (name.empty()) return "empty";
  if (name.size() > longest) return "too long";
  if (!is_valid_utf8(name)) return "not UTF-8";
  if (name.front() == '.') return "hidden";
  if (name.front() == ' ' || name.back() == ' ' || name.back() == '.') {
    return "starts or ends with white space or a dot";
  }
  if (name.find_first_of("/\\") != std::string_view::npos) return "holds a folder";
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c == 0x7F) return "holds a C0 control or DEL";
    // U+0080 to U+009F are C2 80 to C2 9F in UTF-8.
    if (c == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) <= 0x9F) {
      return "holds a C1 control";
    }
  }
  return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view suggested = fuzz::as_text(data, size);
  const std::string name = downloads::safe_file_name(suggested);
  const std::string input = fuzz::escaped(suggested) + " -> " + fuzz::escaped(name);
  const std::string why = fault(name, downloads::kMaxNameBytes);
  fuzz::check(why.empty(), "download_name.safe", input + ": " + why);
  fuzz::check(downloads::safe_file_name(name) == name, "download_name.idempotent", input);
  if (!why.empty()) return 0;
  const unsigned n = size == 0 ? 1 : data[0] % 16 + 1;
  const std::string numbered = downloads::numbered_file_name(name, n);
  const std::string numbered_why = fault(numbered, downloads::kMaxNameBytes + 7);
  fuzz::check(numbered_why.empty() && numbered != name, "download_name.numbered_safe",
              input + " -> " + fuzz::escaped(numbered) + ": " + numbered_why);
  return 0;
}
