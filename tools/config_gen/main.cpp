// config_gen: writes the C++ source of one corvane_config_<name> library from the declared
// configuration. It defines generated_app_config() (every value as a constant, the
// embedded pages Brotli-compressed with their inline-script hashes, the window icon as
// raw RGBA) and build_app_context(), which parses and checks those values at start-up.
//
//   corvane_config_gen --data-dir <config folder> --flavor standin|release
//                      --source-dir <project root> [--dev-dir <dev credentials>]
//                      --output <file.cpp> [--depfile <file.d>]
//
// Values are not validated here beyond their JSON types: the version and URLs are parsed
// by the program at start-up, so a data folder with a bad value still builds, and the
// program refuses to start with it.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "brotli_compress.h"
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
  std::string flavor;
};

Result<Options> parse_options(int argc, char** argv) {
  Options options;
  std::map<std::string, std::string> given;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--", 0) != 0 || i + 1 >= argc) return Error{"unexpected argument: " + arg};
    given[arg.substr(2)] = argv[++i];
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
  if (options.flavor != "standin" && options.flavor != "release") {
    return Error{"flavor must be standin or release, not " + options.flavor};
  }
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

struct GeneratedAsset {
  std::string key, mime;
  std::vector<std::uint8_t> brotli;
  std::vector<std::string> script_hashes;
};

// Every file of the web-asset folder, keyed "/<path inside the folder>". HTML pages are
// filled with the flavour values first; their hashes are computed from the page as built.
Result<std::vector<GeneratedAsset>> build_assets(const fs::path& folder, const FlavorValues& values,
                                                 bool hash_scripts,
                                                 std::vector<fs::path>& files_read) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file()) files.push_back(it->path());
  }
  if (ec) return Error{folder.string() + ": " + ec.message()};
  std::sort(files.begin(), files.end());
  files_read.push_back(folder);  // a file added to the folder changes its time stamp

  std::vector<GeneratedAsset> assets;
  for (const auto& file : files) {
    auto contents = read_file(file);
    if (!contents) return contents.error();
    files_read.push_back(file);
    GeneratedAsset asset;
    asset.key = "/" + fs::relative(file, folder).generic_string();
    asset.mime = mime_type_for(file);
    std::string body = std::move(*contents);
    const bool is_html = asset.mime == "text/html";
    if (is_html) {
      auto filled = fill_page_template(body, values);
      if (!filled) return Error{file.string() + ": " + filled.error().message};
      body = std::move(*filled);
      if (hash_scripts) {
        for (const auto script : inline_scripts(body)) {
          asset.script_hashes.push_back(csp_sha256_source(script));
        }
      }
    }
    const bool is_text = asset.mime.starts_with("text/") || asset.mime == "application/json" ||
                         asset.mime == "image/svg+xml";
    auto compressed = brotli_compress(body, is_text);
    if (!compressed) return compressed.error();
    asset.brotli = std::move(*compressed);
    assets.push_back(std::move(asset));
  }
  if (assets.empty()) return Error{folder.string() + ": no embedded assets"};
  return assets;
}

std::string title_bar_style(const std::string& text) {
  if (text == "visible") return "TitleBarStyle::Visible";
  if (text == "transparent") return "TitleBarStyle::Transparent";
  if (text == "overlay") return "TitleBarStyle::Overlay";
  return "";
}

// "#RRGGBB" or "#RRGGBBAA" -> "Rgba{r, g, b, a}".
Result<std::string> rgba_literal(const std::string& text) {
  const bool shape =
      (text.size() == 7 || text.size() == 9) && text[0] == '#' &&
      std::all_of(text.begin() + 1, text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
      });
  if (!shape) return Error{"background colour must be #RRGGBB or #RRGGBBAA, not " + text};
  std::string out = "Rgba{";
  for (std::size_t i = 1; i < 9; i += 2) {
    const std::string component = i < text.size() ? text.substr(i, 2) : "FF";
    out += std::to_string(std::stoi(component, nullptr, 16));
    out += i < 7 ? ", " : "}";
  }
  return out;
}

std::string bool_text(bool value) {
  return value ? "true" : "false";
}

std::string number_text(double value) {
  std::array<char, 32> buffer{};
  std::snprintf(buffer.data(), buffer.size(), "%.17g", value);
  std::string text = buffer.data();
  if (text.find_first_of(".en") == std::string::npos) text += ".0";
  return text;
}

std::string string_list(const json& list) {
  std::string out = "{";
  for (const auto& item : list) {
    if (out.size() > 1) out += ", ";
    out += cpp_string_literal(item.get<std::string>());
  }
  return out + "}";
}

Result<std::string> window_entry_code(const json& w) {
  const auto style = title_bar_style(w.at("titleBarStyle").get<std::string>());
  if (style.empty()) return Error{"titleBarStyle must be visible, transparent or overlay"};
  auto background = rgba_literal(w.at("backgroundColor").get<std::string>());
  if (!background) return background.error();
  std::string c = "  {\n    WindowEntry w{};\n";
  c += "    w.label = " + cpp_string_literal(w.at("label").get<std::string>()) + ";\n";
  c += "    w.url = " + cpp_string_literal(w.at("url").get<std::string>()) + ";\n";
  c += "    w.title = " + cpp_string_literal(w.at("title").get<std::string>()) + ";\n";
  for (const auto& [field, key] :
       std::vector<std::pair<std::string, std::string>>{{"width", "width"},
                                                        {"height", "height"},
                                                        {"min_width", "minWidth"},
                                                        {"min_height", "minHeight"}}) {
    c += "    w." + field + " = " + number_text(w.at(key).get<double>()) + ";\n";
  }
  for (const auto& [field, key] :
       std::vector<std::pair<std::string, std::string>>{{"resizable", "resizable"},
                                                        {"maximizable", "maximizable"},
                                                        {"minimizable", "minimizable"},
                                                        {"closable", "closable"},
                                                        {"fullscreen", "fullscreen"},
                                                        {"maximized", "maximized"},
                                                        {"focus", "focus"},
                                                        {"visible", "visible"},
                                                        {"decorations", "decorations"},
                                                        {"hidden_title", "hiddenTitle"},
                                                        {"shadow", "shadow"},
                                                        {"incognito", "incognito"},
                                                        {"zoom_hotkeys", "zoomHotkeys"},
                                                        {"devtools", "devtools"}}) {
    c += "    w." + field + " = " + bool_text(w.at(key).get<bool>()) + ";\n";
  }
  c += "    w.title_bar_style = " + style + ";\n";
  c += "    w.background = " + *background + ";\n";
  c += "    config.windows.push_back(std::move(w));\n  }\n";
  return c;
}

Result<std::string> generate(const Options& options, std::vector<fs::path>& files_read) {
  auto data = read_declared_data(options.data_dir, options.flavor, options.dev_dir);
  if (!data) return data.error();
  files_read = data->files_read;
  const json& app = data->app;

  // The document's types are checked by nlohmann's accessors, which throw; this is the
  // one place that turns such a throw into an error value naming the problem.
  try {
    const fs::path assets_dir =
        options.source_dir / app.at("assets").at("folder").get<std::string>();
    const bool hash_scripts = app.at("security").at("addEmbeddedHashesToPolicy").get<bool>();
    auto assets = build_assets(assets_dir, data->flavor, hash_scripts, files_read);
    if (!assets) return assets.error();

    const fs::path icon_path =
        options.source_dir / app.at("bundle").at("windowIcon").get<std::string>();
    auto icon = read_png_rgba(icon_path);
    if (!icon) return icon.error();
    files_read.push_back(icon_path);
    if (icon->width != kWindowIconSize || icon->height != kWindowIconSize) {
      return Error{icon_path.string() + ": the window icon must be 512x512"};
    }

    std::string c;
    c += "// Generated by corvane_config_gen from the declared configuration (flavour " +
         options.flavor + "). Do not edit: change the data and rebuild.\n";
    c += "#include <cstdint>\n#include <utility>\n\n#include \"corvane/config/app_config.h\"\n\n";
    c += "namespace corvane::config {\nnamespace {\n\n";
    for (std::size_t i = 0; i < assets->size(); ++i) {
      c += "// " + (*assets)[i].key + "\n";
      c += cpp_byte_array("kAsset" + std::to_string(i), (*assets)[i].brotli);
    }
    c += "\n// The window icon, 512x512 RGBA.\n";
    c += cpp_byte_array("kWindowIconRgba", icon->pixels);
    c += "\n}  // namespace\n\n";

    c += "AppConfig generated_app_config() {\n  AppConfig config;\n";
    c += "  config.product_name = " + cpp_string_literal(app.at("productName").get<std::string>()) +
         ";\n";
    c += "  config.identifier = " + cpp_string_literal(app.at("identifier").get<std::string>()) +
         ";\n";
    c += "  config.package_name = " + cpp_string_literal(app.at("packageName").get<std::string>()) +
         ";\n";
    c += "  config.version_text = " + cpp_string_literal(app.at("version").get<std::string>()) +
         ";\n";
    for (const auto& window : app.at("windows")) {
      auto code = window_entry_code(window);
      if (!code) return code.error();
      c += *code;
    }
    const auto& security = app.at("security");
    c += "  config.content_security_policy = " +
         cpp_string_literal(security.at("contentSecurityPolicy").get<std::string>()) + ";\n";
    c += "  config.deep_link_schemes = " + string_list(app.at("deepLink").at("schemes")) + ";\n";
    const auto& updater = app.at("updater");
    c += "  config.updater.endpoints = " + string_list(updater.at("endpoints")) + ";\n";
    c +=
        "  config.updater.pubkey = " + cpp_string_literal(updater.at("pubkey").get<std::string>()) +
        ";\n";
    const auto& nav = app.at("navigation");
    for (const auto& [field, key] : std::vector<std::pair<std::string, std::string>>{
             {"service_domain", "serviceDomain"},
             {"apple_signin_host", "appleSigninHost"},
             {"apple_domain", "appleDomain"},
             {"supabase_project_host", "supabaseProjectHost"}}) {
      c += "  config.navigation." + field + " = " +
           cpp_string_literal(nav.at(key).get<std::string>()) + ";\n";
    }
    c += "  config.installer_download_url = " +
         cpp_string_literal(app.at("installerDownloadUrl").get<std::string>()) + ";\n";
    c += "  config.service_api_origin = " +
         cpp_string_literal(app.at("serviceApiOrigin").get<std::string>()) + ";\n";
    c += "  config.dev_ca_pem = " + cpp_string_literal(app.at("devCaPem").get<std::string>()) +
         ";\n";
    c += "  config.window_icon_rgba = kWindowIconRgba;\n";
    for (std::size_t i = 0; i < assets->size(); ++i) {
      const auto& asset = (*assets)[i];
      json hashes = asset.script_hashes;
      c += "  config.assets.push_back(EmbeddedAsset{" + cpp_string_literal(asset.key) + ", kAsset" +
           std::to_string(i) + ", " + cpp_string_literal(asset.mime) + ", " + string_list(hashes) +
           "});\n";
    }
    c += "  return config;\n}\n\n";
    c += "Result<AppContext> build_app_context() { return "
         "make_app_context(generated_app_config()); }\n\n";
    c += "}  // namespace corvane::config\n";
    return c;
  } catch (const json::exception& e) {
    return Error{(options.data_dir / "app.json").string() + ": " + e.what()};
  }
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
