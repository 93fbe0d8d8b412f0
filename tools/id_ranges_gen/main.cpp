// corvane_id_ranges_gen <output.cpp>: writes the ID_Start and ID_Continue code point ranges
// of the build machine's ICU as C++ tables for the URL Pattern tokenizer (see
// src/url/pattern/id_ranges.h). Runs at build time only; the program never links ICU.
#include <unicode/uchar.h>
#include <unicode/uversion.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

struct Range {
  UChar32 first;
  UChar32 last;
};

// The maximal runs of code points that have the property.
std::vector<Range> ranges_of(UProperty property) {
  std::vector<Range> ranges;
  for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
    if (!u_hasBinaryProperty(c, property)) continue;
    if (!ranges.empty() && ranges.back().last == c - 1) {
      ranges.back().last = c;
    } else {
      ranges.push_back({c, c});
    }
  }
  return ranges;
}

std::string hex(UChar32 c) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(c));
  return text;
}

void write_table(std::ostream& out, const char* name, const std::vector<Range>& ranges) {
  out << "constexpr CodePointRange k" << name << "[] = {\n";
  std::string line;
  for (const Range& r : ranges) {
    const std::string item = "{" + hex(r.first) + ", " + hex(r.last) + "},";
    if (!line.empty() && line.size() + 1 + item.size() > 96) {
      out << "    " << line << "\n";
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += item;
  }
  if (!line.empty()) out << "    " << line << "\n";
  out << "};\n\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: corvane_id_ranges_gen <output.cpp>\n";
    return 2;
  }
  const std::vector<Range> id_start = ranges_of(UCHAR_ID_START);
  const std::vector<Range> id_continue = ranges_of(UCHAR_ID_CONTINUE);
  if (id_start.empty() || id_continue.empty()) {
    std::cerr << "corvane_id_ranges_gen: ICU reports no ID_Start or ID_Continue code points\n";
    return 1;
  }

  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << "// Generated at build time by corvane_id_ranges_gen from ICU " << U_ICU_VERSION
      << " (Unicode " << U_UNICODE_VERSION << "). Do not edit.\n"
      << "#include \"pattern/id_ranges.h\"\n\n"
      << "namespace corvane::url::pattern {\n\n"
      << "namespace {\n\n";
  write_table(out, "IdStart", id_start);
  write_table(out, "IdContinue", id_continue);
  out << "}  // namespace\n\n"
      << "const char kIdRangesUnicodeVersion[] = \"" << U_UNICODE_VERSION << "\";\n\n"
      << "std::span<const CodePointRange> id_start_ranges() {\n  return kIdStart;\n}\n\n"
      << "std::span<const CodePointRange> id_continue_ranges() {\n  return kIdContinue;\n}\n\n"
      << "}  // namespace corvane::url::pattern\n";
  out.close();
  if (!out) {
    std::cerr << "corvane_id_ranges_gen: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
