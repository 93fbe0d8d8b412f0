// Reading the declared data of config/: the application document (app.json), the
// permission catalogue (permissions/*.json) and the capabilities (capabilities/*.json),
// each with its "${name}" placeholders filled from the chosen flavour
// (flavors/<flavour>.json) by the rules of placeholders.h.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "corvane/result.h"
#include "placeholders.h"

namespace corvane::config_gen {

// One declared JSON file, resolved: placeholders filled, written out compactly.
struct ResolvedFile {
  std::string name;  // "window.json"
  std::string text;
};

struct DeclaredData {
  nlohmann::json app;   // the application document with every placeholder filled
  FlavorValues flavor;  // the resolved flavour values, for the embedded pages
  std::vector<ResolvedFile> permission_files, capability_files;  // in file-name order
  std::vector<std::filesystem::path> files_read;                 // for the build's dependency file
};

// A flavour value is either a text or {"devFile": "<name in the dev folder>", "as": "text" |
// "base64"}: the stand-in flavour takes its update key and CA from credentials made at build time.
Result<DeclaredData> read_declared_data(const std::filesystem::path& data_dir,
                                        const std::string& flavor,
                                        const std::filesystem::path& dev_dir);

Result<std::string> read_file(const std::filesystem::path& path);

}  // namespace corvane::config_gen
