// corvane-release: makes an update package from a built bundle folder, signs it in
// minisign form with the maker's secret key, and writes the update manifest.
//
// OUT/<package>.tar.gz, OUT/<package>.tar.gz.sig and OUT/latest.json; serve OUT at the
// base URL and the manifest URL is <base URL>/latest.json.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <span>
#include <sstream>
#include <string>

#include "bundle_archive.h"
#include "corvane/minisign/minisign.h"
#include "corvane/semver.h"
#include "release_manifest.h"
#include "release_options.h"

namespace corvane::release {
namespace {

// An empty file gives an empty string, not an error. Binary mode keeps the bytes as they are.
Result<std::string> read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return make_error("Could not read " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

Status write_file(const std::filesystem::path& path, std::span<const std::byte> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // Closing before the check matters: buffered bytes may reach the disk only now, and the
  // destructor would hide a failure.
  out.close();
  if (!out) return make_error("Could not write " + path.string());
  return {};
}

// The password is the file's first line.
Result<std::optional<std::string>> read_password(const ReleaseOptions& options) {
  // No password file gives an empty optional, while a file with an empty first line gives a
  // password that is present but empty; run() passes the two on differently.
  if (!options.password_file) return std::optional<std::string>{};
  auto text = read_text(*options.password_file);
  if (!text) return text.error();
  // Without a newline, find() returns npos and substr() takes the whole text.
  std::string password = text->substr(0, text->find('\n'));
  if (!password.empty() && password.back() == '\r') password.pop_back();
  return std::optional<std::string>(std::move(password));
}

// "Corvane.app" → "Corvane".
std::string product_stem(const std::filesystem::path& bundle) {
  // As in archive_bundle(), a trailing slash is dealt with by going to the parent path. stem()
  // removes just the last extension, so "My.App.app" gives "My.App".
  auto folder = std::filesystem::absolute(bundle).lexically_normal();
  if (!folder.has_filename()) folder = folder.parent_path();
  return folder.stem().string();
}

// Checks the version, key and password before the slower packing, and signs before it touches the
// output folder, so a failure up to there leaves no files behind. The manifest is written last,
// once the package and signature it refers to are in place. A failed write does not remove files
// written before it.
Status run(const ReleaseOptions& options) {
  auto version = Version::parse(options.version);
  if (!version) return make_error("--version: " + version.error().message);

  auto key_text = read_text(options.secret_key);
  if (!key_text) return key_text.error();
  auto password = read_password(options);
  if (!password) return password.error();
  // The view points into `password`, which stays alive until run() returns.
  auto key = minisign::SecretKey::from_file_text(
      *key_text, *password ? std::optional<std::string_view>(**password) : std::nullopt);
  if (!key) return make_error("--secret-key: " + key.error().message);

  auto package = archive_bundle(options.bundle);
  if (!package) return package.error();

  // Read once, so that the signature's timestamp and the manifest's date come from the same
  // moment.
  const auto now = std::chrono::system_clock::now();
  // The last platform key, with as many characters cut as "linux-" has, ends the name: a key
  // "linux-x86_64" and version 1.2.0 give "Corvane_1.2.0_x86_64.app.tar.gz". The list must not be
  // empty, and substr() throws if the key is shorter than that prefix.
  const std::string file_name = product_stem(options.bundle) + "_" + version->to_string() + "_" +
                                platform_keys().back().substr(std::string("linux-").size()) +
                                ".app.tar.gz";
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  minisign::SignOptions sign_options;
  // A minisign trusted comment is itself covered by the signature, so the file name and time in it
  // cannot be changed without breaking verification.
  sign_options.trusted_comment =
      "timestamp:" + std::to_string(seconds) + "\tfile:" + file_name + "\thashed";
  auto signature = minisign::sign(*key, *package, sign_options);
  if (!signature) return signature.error();

  std::error_code ec;
  // A folder that already exists is no error here, so a release can be written into the same
  // folder again.
  std::filesystem::create_directories(options.out, ec);
  if (ec) return make_error("Could not create " + options.out.string() + ": " + ec.message());
  if (auto written = write_file(options.out / file_name, *package); !written) return written;
  if (auto written = write_file(options.out / (file_name + ".sig"), minisign::as_bytes(*signature));
      !written) {
    return written;
  }

  Manifest manifest{version->to_string(), options.notes, now, {}};
  const std::string url = package_url(options.base_url, file_name);
  // The .sig file holds the signature text as it is; the manifest carries the same text in base64,
  // which turns its several lines into one string.
  const std::string signature_base64 = minisign::base64_encode(*signature);
  // There is one package, so the entries differ in their platform key alone and share the URL and
  // signature.
  for (const auto& platform : platform_keys()) {
    manifest.platforms.push_back({platform, url, signature_base64});
  }
  const std::string json = manifest_json(manifest);
  if (auto written = write_file(options.out / "latest.json", minisign::as_bytes(json)); !written) {
    return written;
  }
  // Reached only when the three files are written. The paths go to standard output, one a line,
  // while main() sends errors to standard error, so a script can read the list.
  std::printf("%s\n%s.sig\n%s\n", (options.out / file_name).c_str(),
              (options.out / file_name).c_str(), (options.out / "latest.json").c_str());
  return {};
}

}  // namespace
}  // namespace corvane::release

// Exit status 2 means the options were not accepted, and the usage text is shown; 1 means run()
// failed with accepted options; 0 means success.
int main(int argc, char** argv) {
  using namespace corvane::release;
  auto options = parse_options(std::vector<std::string>(argv + 1, argv + argc));
  if (!options) {
    std::fprintf(stderr, "corvane-release: %s\n%s", options.error().message.c_str(), kUsage);
    return 2;
  }
  if (auto done = run(*options); !done) {
    std::fprintf(stderr, "corvane-release: %s\n", done.error().message.c_str());
    return 1;
  }
  return 0;
}
