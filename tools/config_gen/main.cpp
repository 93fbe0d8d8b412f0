// config_gen: the one build-time generator of the declared data. It reads config/ (the
// application document, the flavour, the permission catalogue and the capabilities), the
// web-asset folder and the window icon; fills every placeholder by the rules of
// placeholders.h; and writes the C++ source of one corvane_config_<name> library whose
// embedded files (corvane/config/app_config.h, EmbeddedFile) are:
//   app.json                 the application document, resolved, with "embeddedAssets"
//                            (key, media type, inline-script hashes) in place of "assets"
//   permissions/<file>       each permission file, resolved
//   capabilities/<file>      each capability file, resolved
//   assets/<path>            each file of the web-asset folder, Brotli-compressed
//   window_icon.rgba         the window icon as raw 512x512 RGBA
// Before writing, it reads them with the program's own reader (read_app_config), so data
// that the program would refuse fails the build instead.
//
//   corvane_config_gen --data-dir <config folder> --flavor standin|release
//                      --source-dir <project root> [--dev-dir <folder>]
//                      [--app-version <text>] [--symbol <function name>]
//                      --output <file.cpp> [--depfile <file.d>]
//
// --app-version replaces the document's version (a test's build of another version);
// --symbol names the function that returns the files (default embedded_files). Values are checked
// here for their types, not parsed: the version and URLs are parsed by the program at start-up, so
// a data folder with a bad value still builds, and the program refuses to start with it.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "brotli_compress.h"
#include "corvane/config/app_config.h"
#include "cpp_writer.h"
#include "declared_data.h"
#include "embedded_page.h"
#include "png_rgba.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace corvane::config_gen {
namespace {

constexpr std::uint32_t kWindowIconSize = 512;

struct Options {
  fs::path data_dir, source_dir, dev_dir, output, depfile;
  std::string flavor, symbol = "embedded_files";
  std::optional<std::string> app_version;
};

bool is_identifier(const std::string& text) {
  const auto word = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  };
  return !text.empty() && !(text[0] >= '0' && text[0] <= '9') &&
         std::all_of(text.begin(), text.end(), word);
}

Result<Options> parse_options(int argc, char** argv) {
  Options options;
  std::map<std::string, std::string> given;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--", 0) != 0 || i + 1 >= argc) return Error{"unexpected argument: " + arg};
    given[arg.substr(2)] = argv[++i];
  }
  for (const auto& option : given) {
    static const std::set<std::string> known = {"data-dir",    "flavor", "source-dir", "dev-dir",
                                                "app-version", "symbol", "output",     "depfile"};
    if (!known.contains(option.first)) return Error{"unknown option --" + option.first};
  }
  for (const char* required : {"data-dir", "flavor", "source-dir", "output"}) {
    if (!given.contains(required)) return Error{std::string("missing --") + required};
  }
  options.data_dir = given["data-dir"];
  options.flavor = given["flavor"];
  options.source_dir = given["source-dir"];
  options.output = given["output"];
  if (given.contains("dev-dir")) options.dev_dir = given["dev-dir"];
  if (given.contains("depfile")) options.depfile = given["depfile"];
  if (given.contains("symbol")) options.symbol = given["symbol"];
  if (given.contains("app-version")) options.app_version = given["app-version"];
  if (options.flavor != "standin" && options.flavor != "release") {
    return Error{"flavor must be standin or release, not " + options.flavor};
  }
  if (!is_identifier(options.symbol)) return Error{"--symbol must be a C++ name"};
  return options;
}

std::string mime_type_for(const fs::path& path) {
  static const std::map<std::string, std::string> types = {
      {".html", "text/html"},      {".htm", "text/html"},    {".js", "text/javascript"},
      {".mjs", "text/javascript"}, {".css", "text/css"},     {".json", "application/json"},
      {".svg", "image/svg+xml"},   {".png", "image/png"},    {".ico", "image/x-icon"},
      {".txt", "text/plain"},      {".woff2", "font/woff2"}, {".wasm", "application/wasm"},
  };
  const auto found = types.find(path.extension().string());
  return found == types.end() ? "application/octet-stream" : found->second;
}

// One file embedded in the program (see the list at the top).
struct OutputFile {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

// Every file of the web-asset folder, keyed "/<path inside the folder>", Brotli-compressed
// into `files`; the returned list describes them for the application document. HTML pages
// are filled with the flavour values first; their hashes are computed from the page as
// built.
Result<json> build_assets(const fs::path& folder, const FlavorValues& values,
                          std::vector<OutputFile>& files, std::vector<fs::path>& files_read) {
  std::vector<fs::path> paths;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file()) paths.push_back(it->path());
  }
  if (ec) return Error{folder.string() + ": " + ec.message()};
  std::sort(paths.begin(), paths.end());
  files_read.push_back(folder);  // a file added to the folder changes its time stamp

  json assets = json::array();
  for (const auto& path : paths) {
    auto contents = read_file(path);
    if (!contents) return contents.error();
    files_read.push_back(path);
    const std::string key = "/" + fs::relative(path, folder).generic_string();
    const std::string mime = mime_type_for(path);
    std::string body = std::move(*contents);
    json hashes = json::array();
    if (mime == "text/html") {
      auto filled = fill_placeholders(body, values, PlaceholderRule::script_string);
      if (!filled) return Error{path.string() + ": " + filled.error().message};
      body = std::move(*filled);
      for (const auto script : inline_scripts(body)) hashes.push_back(csp_sha256_source(script));
    }
    const bool is_text =
        mime.starts_with("text/") || mime == "application/json" || mime == "image/svg+xml";
    auto compressed = brotli_compress(body, is_text);
    if (!compressed) return compressed.error();
    files.push_back({"assets" + key, std::move(*compressed)});
    assets.push_back({{"key", key}, {"mime", mime}, {"scriptHashes", std::move(hashes)}});
  }
  if (assets.empty()) return Error{folder.string() + ": no embedded assets"};
  return assets;
}

fs::path app_path(const Options& options) {
  return options.data_dir / "app.json";
}

// The source path that a setting of the application document names ("web", "icons/x.png").
Result<fs::path> source_path(const Options& options, const json& app, const char* section,
                             const char* key) {
  const auto it = app.find(section);
  if (it == app.end() || !it->is_object() || !it->contains(key) || !(*it)[key].is_string()) {
    return Error{app_path(options).string() + ": `" + section + "." + key + "` must be a path"};
  }
  return options.source_dir / (*it)[key].get<std::string>();
}

Result<std::vector<OutputFile>> build_files(const Options& options,
                                            std::vector<fs::path>& files_read) {
  auto data = read_declared_data(options.data_dir, options.flavor, options.dev_dir);
  if (!data) return data.error();
  files_read = data->files_read;
  json app = std::move(data->app);
  if (options.app_version) app["version"] = *options.app_version;
  std::vector<OutputFile> files;

  auto assets_dir = source_path(options, app, "assets", "folder");
  if (!assets_dir) return assets_dir.error();
  auto assets = build_assets(*assets_dir, data->flavor, files, files_read);
  if (!assets) return assets.error();
  app["embeddedAssets"] = std::move(*assets);

  auto icon_path = source_path(options, app, "bundle", "windowIcon");
  if (!icon_path) return icon_path.error();
  auto icon = read_png_rgba(*icon_path);
  if (!icon) return icon.error();
  files_read.push_back(*icon_path);
  if (icon->width != kWindowIconSize || icon->height != kWindowIconSize) {
    return Error{icon_path->string() + ": the window icon must be 512x512"};
  }
  files.push_back({"window_icon.rgba", std::move(icon->pixels)});

  files.insert(files.begin(), OutputFile{"app.json", bytes_of(app.dump())});
  for (const auto& file : data->permission_files) {
    files.push_back({"permissions/" + file.name, bytes_of(file.text)});
  }
  for (const auto& file : data->capability_files) {
    files.push_back({"capabilities/" + file.name, bytes_of(file.text)});
  }
  return files;
}

// The program's reader over the files as they will be embedded.
Status check_with_program_reader(const Options& options, const std::vector<OutputFile>& files) {
  std::vector<config::EmbeddedFile> embedded;
  for (const auto& file : files) embedded.push_back({file.name, file.bytes});
  auto config = config::read_app_config(embedded);
  if (!config) return Error{app_path(options).string() + ": " + config.error().message};
  return {};
}

std::string source_text(const Options& options, const std::vector<OutputFile>& files) {
  std::string c;
  c += "// Generated by corvane_config_gen from the declared configuration (flavour " +
       options.flavor + "). Do not edit: change the data and rebuild.\n";
  c += "#include <cstdint>\n\n#include \"corvane/config/app_config.h\"\n\n";
  c += "namespace corvane::config {\nnamespace {\n\n";
  for (std::size_t i = 0; i < files.size(); ++i) {
    c += "// " + files[i].name + "\n";
    c += cpp_byte_array("kFile" + std::to_string(i), files[i].bytes);
  }
  c += "\nconst EmbeddedFile kFiles[] = {\n";
  for (std::size_t i = 0; i < files.size(); ++i) {
    c += "    {" + cpp_string_literal(files[i].name) + ", {kFile" + std::to_string(i) + ", " +
         std::to_string(files[i].bytes.size()) + "}},\n";
  }
  c += "};\n\n}  // namespace\n\n";
  c += "std::span<const EmbeddedFile> " + options.symbol + "() { return kFiles; }\n\n";
  c += "}  // namespace corvane::config\n";
  return c;
}

Result<std::string> generate(const Options& options, std::vector<fs::path>& files_read) {
  auto files = build_files(options, files_read);
  if (!files) return files.error();
  if (auto status = check_with_program_reader(options, *files); !status) return status.error();
  return source_text(options, *files);
}

// Make-style dependency file: the output depends on every file that was read.
std::string depfile_text(const fs::path& output, const std::vector<fs::path>& inputs) {
  auto escape = [](const std::string& path) {
    std::string out;
    for (const char c : path) {
      if (c == ' ' || c == '#' || c == '\\') out += '\\';
      if (c == '$') out += '$';
      out += c;
    }
    return out;
  };
  std::string text = escape(output.string()) + ":";
  for (const auto& input : inputs) text += " \\\n  " + escape(fs::absolute(input).string());
  return text + "\n";
}

// Written through a temporary file and a rename, so an interrupted build never leaves a
// half-written source behind that looks up to date.
Status write_file(const fs::path& path, const std::string& text) {
  const fs::path temporary = path.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) return Error{"cannot write " + temporary.string()};
  }
  std::error_code ec;
  fs::rename(temporary, path, ec);
  if (ec) return Error{"cannot write " + path.string() + ": " + ec.message()};
  return {};
}

}  // namespace
}  // namespace corvane::config_gen

int main(int argc, char** argv) {
  using namespace corvane::config_gen;
  auto options = parse_options(argc, argv);
  if (!options) {
    std::fprintf(stderr, "corvane_config_gen: %s\n", options.error().message.c_str());
    return 2;
  }
  std::vector<fs::path> files_read;
  auto source = generate(*options, files_read);
  if (!source) {
    std::fprintf(stderr, "corvane_config_gen: %s\n", source.error().message.c_str());
    return 1;
  }
  auto status = write_file(options->output, *source);
  if (status && !options->depfile.empty()) {
    status = write_file(options->depfile, depfile_text(options->output, files_read));
  }
  if (!status) {
    std::fprintf(stderr, "corvane_config_gen: %s\n", status.error().message.c_str());
    return 1;
  }
  return 0;
}
