// Reading the declared configuration: the application data (app.json) with its
// "${name}" placeholders filled from the chosen flavour (flavors/<flavour>.json).
#pragma once

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "corvane/result.h"

namespace corvane::config_gen {

// Flavour values by name ("webAppUrl" -> "https://corvane.test/app"). A flavour value is
// either a text or {"devFile": "<name in the dev folder>", "as": "text" | "base64"}: the
// stand-in flavour takes its update key and CA from credentials made at build time.
using FlavorValues = std::map<std::string, std::string>;

struct DeclaredData {
  nlohmann::json app;                             // app.json with every placeholder filled
  FlavorValues flavor;                            // the resolved flavour values
  std::vector<std::filesystem::path> files_read;  // for the build's dependency file
};

Result<DeclaredData> read_declared_data(const std::filesystem::path& data_dir,
                                        const std::string& flavor,
                                        const std::filesystem::path& dev_dir);

// Replaces every "${name}" in `text` by escape(value of name). Unknown names fail, so a
// misspelt placeholder never reaches the program as literal text.
template <typename Escape>
Result<std::string> fill_placeholders(std::string_view text, const FlavorValues& values,
                                      Escape escape) {
  std::string out;
  std::size_t pos = 0;
  while (true) {
    const std::size_t start = text.find("${", pos);
    if (start == std::string_view::npos) break;
    const std::size_t end = text.find('}', start + 2);
    if (end == std::string_view::npos)
      return Error{"unterminated placeholder in: " + std::string(text)};
    const std::string name(text.substr(start + 2, end - start - 2));
    const auto found = values.find(name);
    if (found == values.end()) return Error{"unknown placeholder ${" + name + "}"};
    out.append(text.substr(pos, start - pos));
    out += escape(found->second);
    pos = end + 1;
  }
  out.append(text.substr(pos));
  return out;
}

Result<std::string> read_file(const std::filesystem::path& path);

}  // namespace corvane::config_gen
