// The check and the download against a real local HTTPS server: a Python stand-in on
// 127.0.0.1 with a certificate from a test CA made by openssl for this run.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>

#include "corvane/bundle/info_plist.h"
#include "corvane/minisign/minisign.h"
#include "corvane/updater/platform.h"
#include "corvane/updater/updater.h"
#include "support/test_process.h"

namespace corvane::updater {
namespace {

using corvane::testing::BackgroundProcess;
using corvane::testing::read_file;
using corvane::testing::run_process;
using corvane::testing::TempDir;
using corvane::testing::write_file;
using nlohmann::json;

const std::string kOpenssl = CORVANE_TEST_OPENSSL;
const std::string kPython = CORVANE_TEST_PYTHON;
const std::string kServerScript = CORVANE_TEST_SERVER_SCRIPT;
// Both keys come from the program's own platform_keys(), so the manifests built here fit whichever
// machine runs the tests. Their order matters: CheckOutcomes quotes the first and then the second
// in its expected message, and PlatformChoice expects the second to be accepted when the first has
// no entry.
const std::string kAppKey = platform_keys()[0];
const std::string kBareKey = platform_keys()[1];

// A fatal assertion ends just the function it stands in, and needs a void return type. A failing
// openssl command therefore marks the run as failed, but the caller goes on to its next step.
void openssl(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {kOpenssl};
  argv.insert(argv.end(), args.begin(), args.end());
  auto result = run_process(argv);
  ASSERT_EQ(result.exit_code, 0) << result.err;
}

// A certificate authority and a server certificate for `names` (subjectAltName entries).
void make_ca(const std::filesystem::path& dir, const std::string& name) {
  // The -nodes option leaves the key unencrypted, so no passphrase is asked for. CA:TRUE and
  // keyCertSign mark the certificate as one that may sign others; without them the chain from a
  // server certificate up to it would not verify.
  openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
           "-keyout", (dir / (name + ".key")).string(), "-out", (dir / (name + ".pem")).string(),
           "-days", "2", "-subj", "/CN=Corvane test " + name, "-addext",
           "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign"});
}

// Needs an earlier make_ca(dir, ca), because it reads that CA's .pem and .key files. The results
// are stored as name.pem and name.key, which is where StandIn looks when it is given the same
// name.
void make_server_cert(const std::filesystem::path& dir, const std::string& ca,
                      const std::string& name, const std::string& alt_names) {
  const auto key = (dir / (name + ".key")).string();
  const auto csr = (dir / (name + ".csr")).string();
  const auto ext = (dir / (name + ".ext")).string();
  write_file(ext,
             "basicConstraints=CA:FALSE\nkeyUsage=digitalSignature\n"
             "extendedKeyUsage=serverAuth\nsubjectAltName=" +
                 alt_names + "\n");
  openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout", key,
           "-out", csr, "-subj", "/CN=" + name});
  // Signs the request from the step before. The -CAcreateserial option creates the CA's serial
  // number file if there is none yet, so the first certificate of a new CA needs no preparation.
  openssl({"x509", "-req", "-in", csr, "-CA", (dir / (ca + ".pem")).string(), "-CAkey",
           (dir / (ca + ".key")).string(), "-CAcreateserial", "-days", "2", "-out",
           (dir / (name + ".pem")).string(), "-extfile", ext});
}

// One stand-in server process with its routes and request log.
class StandIn {
 public:
  // Both certificate files must exist already. The routes file is written before the process
  // starts, so that the server finds a valid, empty table. No port is passed in: the server picks
  // one and must print it as its first line, and std::stoi throws if that line does not begin with
  // a number.
  StandIn(const std::filesystem::path& dir, const std::string& cert_name) : dir_(dir) {
    // File names carry the certificate name, so two servers can live in one directory without
    // sharing a route table or a log, for example server-routes.json and elsewhere-routes.json.
    routes_ = dir / (cert_name + "-routes.json");
    log_ = dir / (cert_name + "-requests.log");
    write_file(routes_, "{}");
    process_ = std::make_unique<BackgroundProcess>(std::vector<std::string>{
        kPython, kServerScript, "--cert", (dir / (cert_name + ".pem")).string(), "--key",
        (dir / (cert_name + ".key")).string(), "--routes", routes_.string(), "--log",
        log_.string()});
    port_ = std::stoi(process_->read_line());
  }

  std::string origin(const std::string& host = "127.0.0.1") const {
    return "https://" + host + ":" + std::to_string(port_);
  }
  std::string url(const std::string& path) const { return origin() + path; }

  // The tests fill this by position, as in {200, body, {}, "auto", ""}, so a change in the order
  // of the fields changes the meaning of those lists.
  struct Route {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    // Kept as text so that a test can announce a length that no number type would produce, such as
    // "+1048593" or "lots". "omit" leaves the header out.
    std::string content_length = "auto";
    std::string stall;  // "before_head" or "mid_body": the server goes quiet there
  };
  // Replaces the whole route table and empties the request log. Paths from an earlier call are
  // gone afterwards, and requests() counts from the latest call, so a test that runs several
  // scenarios calls this before each of them.
  void serve(const std::map<std::string, Route>& routes) {
    json out = json::object();
    int n = 0;
    for (const auto& [path, route] : routes) {
      // Numbering starts at 0 again on each call, in the order of the map's paths, so the files of
      // an earlier call are overwritten.
      const auto body_file = dir_ / ("body-" + std::to_string(n++));
      // The body travels in a file and not inside the JSON, because the package is made of random
      // bytes and json::dump() throws on a string that is not valid UTF-8.
      write_file(body_file, route.body);
      json headers = json::array();
      for (const auto& [name, value] : route.headers) headers.push_back({name, value});
      out[path] = {{"status", route.status},
                   {"body_file", body_file.string()},
                   {"headers", headers},
                   {"content_length", route.content_length},
                   {"stall", route.stall}};
    }
    // The running server was given just the path of this file, so rewriting it is how a new table
    // reaches the server without a restart.
    write_file(routes_, out.dump());
    write_file(log_, "");
  }

  // Reads the log as one JSON object per line, in the order the server wrote them. An empty log
  // gives an empty vector. The last line must end in a newline like the others, since the next
  // start is computed as the position of the newline plus one.
  std::vector<json> requests() const {
    std::vector<json> out;
    std::string text = read_file(log_);
    std::size_t start = 0;
    while (start < text.size()) {
      auto end = text.find('\n', start);
      out.push_back(json::parse(text.substr(start, end - start)));
      start = end + 1;
    }
    return out;
  }

 private:
  std::filesystem::path dir_, routes_, log_;
  std::unique_ptr<BackgroundProcess> process_;
  int port_ = 0;
};

// A port on 127.0.0.1 where nothing listens.
int closed_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  // Zero-initialising the address leaves the port at 0, which asks the kernel to choose a free
  // one. getsockname then tells which it was, and the socket is closed without having listened, so
  // a connection to that port is refused.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

std::string random_bytes(std::size_t size) {
  // The fixed seed gives the same bytes on each run, because the standard defines the output of
  // mt19937 exactly. A failure that depends on the content can thus be repeated.
  std::mt19937 gen(7);
  std::string out(size, '\0');
  for (auto& c : out) c = static_cast<char>(gen() & 0xFF);
  return out;
}

// Certificates, servers, keys and the package are static because they are costly to make, and are
// shared by the tests of a suite. UpdaterInstall inherits the two static functions, so its suite
// builds a fresh set. Routes and logs outlive a single test, hence a test calls serve() before it
// relies on them.
class UpdaterStandIn : public ::testing::Test {
 protected:
  // The order is fixed by what each step reads: the CAs sign the server certificates, the servers
  // load those certificates at start, and signature_of() uses key_ and package_, which must both
  // be set before it.
  static void SetUpTestSuite() {
    dir_ = std::make_unique<TempDir>();
    make_ca(dir_->path(), "ca");
    make_ca(dir_->path(), "other-ca");
    make_server_cert(dir_->path(), "ca", "server", "DNS:localhost,IP:127.0.0.1");
    make_server_cert(dir_->path(), "ca", "elsewhere", "DNS:elsewhere.test");
    server_ = std::make_unique<StandIn>(dir_->path(), "server");
    elsewhere_ = std::make_unique<StandIn>(dir_->path(), "elsewhere");
    key_ = std::make_unique<minisign::SecretKey>(minisign::SecretKey::generate());
    other_key_ = std::make_unique<minisign::SecretKey>(minisign::SecretKey::generate());
    // 1048593 bytes, 17 more than the 1048576 allowed for a manifest, so a successful download
    // also shows that the manifest limit does not apply to packages. The size also makes the body
    // arrive in more than one chunk, as DownloadFromACheckedUpdate expects.
    package_ = random_bytes(1024 * 1024 + 17);
    package_signature_ = signature_of(package_);
  }
  static void TearDownTestSuite() {
    // The servers go before the directory, because their routes, bodies and logs lie in it.
    server_.reset();
    elsewhere_.reset();
    dir_.reset();
  }

  // Signs with key_ unless another key is given. The signature text is base64-encoded once more as
  // a whole, which is the form the manifest's "signature" field carries. The check inside is an
  // EXPECT because a fatal assertion cannot be used in a function that returns a value.
  static std::string signature_of(const std::string& data,
                                  const minisign::SecretKey* key = nullptr) {
    auto text = minisign::sign(key ? *key : *key_, minisign::as_bytes(data));
    EXPECT_TRUE(text);
    return minisign::base64_encode(*text);
  }

  // Settings under which a check against server_ can succeed: the public key belongs to key_, and
  // the CA is the one that signed the server's certificate. Tests change single fields of the
  // result to provoke a failure. `running` must be a valid version, since the parse result is
  // dereferenced unchecked.
  UpdaterSettings settings(std::vector<std::string> endpoints,
                           const std::string& running = "7.0.2") {
    UpdaterSettings s;
    s.endpoints = std::move(endpoints);
    s.pubkey = minisign::base64_encode(key_->public_key().to_file_text());
    s.version = *Version::parse(running);
    s.ca_pem = read_file(dir_->path() / "ca.pem");
    // No such bundle is created in this directory. The path alone matters here, because the
    // bundle's location is derived from it; tests that install replace it in install_settings().
    s.executable_path = dir_->path() / "Corvane.app" / "Contents" / "MacOS" / "corvane";
    return s;
  }

  // Folds an error from create() and one from check() into a single result. Three outcomes remain
  // for the caller: an error, success with an empty optional for "no update", and success with an
  // update.
  static Result<std::optional<Update>> check(const UpdaterSettings& s) {
    auto updater = Updater::create(s);
    if (!updater) return updater.error();
    return updater->check();
  }

  // A manifest for version `version` whose package for this machine is /package.
  static json manifest(const std::string& version) {
    // The braces decide the JSON type: a list whose elements are all pairs beginning with a string
    // becomes an object, other lists become arrays. The value of "platforms" therefore needs its
    // extra pair of braces; with one pair fewer it would turn into an array of a string and an
    // object.
    return {{"version", version},
            {"notes", "Fixes"},
            {"pub_date", "2024-05-01T12:00:00Z"},
            {"platforms",
             {{kAppKey, {{"url", server_->url("/package")}, {"signature", package_signature_}}}}}};
  }

  // The body is sent whatever the status is, so a 500 can carry a perfectly good manifest. A test
  // can then tell that the status alone caused the refusal.
  static StandIn::Route json_route(const json& body, int status = 200) {
    return {status, body.dump(), {{"Content-Type", "application/json"}}, "auto", ""};
  }

  static std::unique_ptr<TempDir> dir_;
  static std::unique_ptr<StandIn> server_;
  static std::unique_ptr<StandIn> elsewhere_;
  static std::unique_ptr<minisign::SecretKey> key_;
  static std::unique_ptr<minisign::SecretKey> other_key_;
  static std::string package_;
  static std::string package_signature_;
};
std::unique_ptr<TempDir> UpdaterStandIn::dir_;
std::unique_ptr<StandIn> UpdaterStandIn::server_;
std::unique_ptr<StandIn> UpdaterStandIn::elsewhere_;
std::unique_ptr<minisign::SecretKey> UpdaterStandIn::key_;
std::unique_ptr<minisign::SecretKey> UpdaterStandIn::other_key_;
std::string UpdaterStandIn::package_;
std::string UpdaterStandIn::package_signature_;

TEST_F(UpdaterStandIn, NewerVersionIsOfferedWithWhatItsDownloadNeeds) {
  server_->serve({{"/latest.json", json_route(manifest("7.1.0"))}});
  auto found = check(settings({server_->url("/latest.json")}));
  ASSERT_TRUE(found) << found.error().message;
  ASSERT_TRUE(found->has_value());
  const Update& update = **found;
  EXPECT_EQ(update.version, "7.1.0");
  EXPECT_EQ(update.download_url, server_->url("/package"));
  EXPECT_EQ(update.signature, package_signature_);
  EXPECT_EQ(update.current_version.to_string(), "7.0.2");
  // The executable lies at Corvane.app/Contents/MacOS/corvane, so the bundle is the folder three
  // levels above it.
  EXPECT_EQ(update.bundle_path, dir_->path() / "Corvane.app");

  // One request shows that a check fetches the manifest and leaves the package alone. The version
  // in User-Agent is the running one, 7.0.2, not the one on offer.
  auto requests = server_->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["headers"]["Accept"], "application/json");
  EXPECT_EQ(requests[0]["headers"]["User-Agent"], "corvane-updater/7.0.2");
}

// Which manifests offer an update to the running version, and which fail the check.
TEST_F(UpdaterStandIn, CheckOutcomes) {
  // One case expects this message although the manifest's version, 7.1.0, equals the running one.
  // The entry for this machine is thus required even where no update would be offered, and its
  // absence is an error, not "no update".
  const std::string none_found = "None of the fallback platforms `[\"" + kAppKey + "\", \"" +
                                 kBareKey + "\"]` were found in the response `platforms` object";
  // Takes the manifest by value, so the caller's copy stays as it was. An existing key is
  // overwritten and a new one added: with "name" the manifest ends up holding both "name" and
  // "version", which is the conflict that case is about.
  auto with = [](json m, const std::string& key, const json& value) {
    m[key] = value;
    return m;
  };
  // Versions are ordered by semantic-version rules, not as text: as text "7.10.0" would sort
  // before "7.9.0", because '1' is less than '9'. In the same way 2.0.0-beta.1 comes before 2.0.0,
  // so it is not offered to a running 2.0.0, while the reverse is an update. The error texts are
  // compared in full, so a change of wording in the updater has to be repeated here.
  const struct {
    const char* name;
    std::string running;
    std::map<std::string, StandIn::Route> routes;
    // Left empty in the cases that set `error`, because the loop looks at `error` first and then
    // skips the version.
    std::string expected_version;  // of the update; "none" for no update
    std::string error;             // when the check fails
  } cases[] = {
      {"204 whatever else is served",
       "7.0.2",
       {{"/latest.json", {204, "", {{"Content-Type", "application/json"}}, "auto", ""}}},
       "none",
       ""},
      {"only endpoint answers 500",
       "7.0.2",
       {{"/latest.json", json_route(manifest("7.1.0"), 500)}},
       "",
       "Could not fetch a valid release JSON from the remote"},
      {"404 manifest", "7.0.2", {}, "", "Could not fetch a valid release JSON from the remote"},
      {"same version", "7.1.0", {{"/latest.json", json_route(manifest("7.1.0"))}}, "none", ""},
      {"older version: never a downgrade",
       "7.2.0",
       {{"/latest.json", json_route(manifest("7.1.0"))}},
       "none",
       ""},
      {"pre-release of the running version",
       "2.0.0",
       {{"/latest.json", json_route(manifest("2.0.0-beta.1"))}},
       "none",
       ""},
      {"release of a running pre-release",
       "2.0.0-beta.1",
       {{"/latest.json", json_route(manifest("2.0.0"))}},
       "2.0.0",
       ""},
      {"leading v", "7.0.2", {{"/latest.json", json_route(manifest("v7.1.0"))}}, "7.1.0", ""},
      {"minor compared numerically",
       "7.9.0",
       {{"/latest.json", json_route(manifest("7.10.0"))}},
       "7.10.0",
       ""},
      {"name and version together",
       "7.0.2",
       {{"/latest.json", json_route(with(manifest("7.1.0"), "name", "7.1.0"))}},
       "",
       "duplicate field `version`"},
      {"calendar-only pub_date",
       "7.0.2",
       {{"/latest.json", json_route(with(manifest("7.1.0"), "pub_date", "2024-05-01"))}},
       "",
       "invalid value for `pub_date`: premature end of input"},
      {"pub_date with offset",
       "7.0.2",
       {{"/latest.json",
         json_route(with(manifest("7.1.0"), "pub_date", "2024-05-01T12:00:00.25+05:30"))}},
       "7.1.0",
       ""},
      {"no entry for this machine",
       "7.0.2",
       {{"/latest.json", json_route(with(manifest("7.1.0"), "platforms",
                                         {{"darwin-aarch64",
                                           {{"url", "https://x.test/p"}, {"signature", "s"}}}}))}},
       "",
       none_found},
      {"no entry for this machine, nothing newer either",
       "7.1.0",
       {{"/latest.json", json_route(with(manifest("7.1.0"), "platforms", json::object()))}},
       "",
       none_found},
      {"top level without signature",
       "7.0.2",
       {{"/latest.json", json_route({{"version", "7.1.0"}, {"url", "https://x.test/p"}})}},
       "",
       "the `signature` field was not set on the updater response"},
  };
  for (const auto& c : cases) {
    // The 404 case passes an empty table, which also removes the /latest.json of the case before
    // it.
    server_->serve(c.routes);
    auto found = check(settings({server_->url("/latest.json")}, c.running));
    if (!c.error.empty()) {
      ASSERT_FALSE(found) << c.name;
      EXPECT_EQ(found.error().message, c.error) << c.name;
      continue;
    }
    // A failed check must stop the case here, so that it cannot be mistaken for "no update" below,
    // where the optional is read.
    ASSERT_TRUE(found) << c.name << ": " << found.error().message;
    if (c.expected_version == "none") {
      EXPECT_FALSE(found->has_value()) << c.name;
    } else {
      ASSERT_TRUE(found->has_value()) << c.name;
      EXPECT_EQ((*found)->version, c.expected_version) << c.name;
    }
  }
}

// Pins the order of preference: an entry under the first platform key, then one under the second,
// with the top-level url used when there is no "platforms" object. The x.test addresses are
// compared as text and not contacted, since a check does not fetch the package.
TEST_F(UpdaterStandIn, PlatformChoice) {
  const struct {
    const char* name;
    json manifest;
    std::string expected_url;
  } cases[] = {
      {"fallback key only",
       {{"version", "7.1.0"},
        {"platforms",
         {{"darwin-aarch64-app", {{"url", "https://x.test/mac"}, {"signature", "s"}}},
          {kBareKey, {{"url", "https://x.test/bare"}, {"signature", "s"}}}}}},
       "https://x.test/bare"},
      {"top-level url and signature",
       {{"version", "7.1.0"}, {"url", "https://x.test/top"}, {"signature", "s"}},
       "https://x.test/top"},
      {"platforms beside a top-level url",
       {{"version", "7.1.0"},
        {"url", "https://x.test/top"},
        {"signature", "s"},
        {"platforms", {{kAppKey, {{"url", "https://x.test/app"}, {"signature", "s"}}}}}},
       "https://x.test/app"},
  };
  for (const auto& c : cases) {
    server_->serve({{"/latest.json", json_route(c.manifest)}});
    auto found = check(settings({server_->url("/latest.json")}));
    ASSERT_TRUE(found && found->has_value()) << c.name;
    EXPECT_EQ((*found)->download_url, c.expected_url) << c.name;
  }
}

TEST_F(UpdaterStandIn, EndpointLoop) {
  const std::string unreachable =
      "https://127.0.0.1:" + std::to_string(closed_port()) + "/latest.json";

  // An unreachable first endpoint is passed over for a good second one.
  server_->serve({{"/latest.json", json_route(manifest("7.1.0"))}});
  auto second = check(settings({unreachable, server_->url("/latest.json")}));
  ASSERT_TRUE(second) << second.error().message;
  ASSERT_TRUE(second->has_value());

  // With nothing else to try, the transport failure is the check's error.
  auto only = check(settings({unreachable}));
  ASSERT_FALSE(only);
  // The text must name the failing URL, so that a user with several endpoints can tell which one
  // was meant.
  EXPECT_NE(only.error().message.find("error sending request for url (" + unreachable + ")"),
            std::string::npos)
      << only.error().message;

  // A rejected manifest is remembered, but a later good one clears it.
  server_->serve({{"/bad.json", json_route({{"version", "7.1.0"}})},
                  {"/latest.json", json_route(manifest("7.1.0"))}});
  // The first manifest has a version but no url, so it can be decoded but not used. That is a
  // reason to try the next endpoint, unlike a body that is not JSON, which ends the check.
  auto after_bad = check(settings({server_->url("/bad.json"), server_->url("/latest.json")}));
  ASSERT_TRUE(after_bad) << after_bad.error().message;
  EXPECT_TRUE(after_bad->has_value());

  // A good manifest ends the loop; a 500 before it is passed over silently.
  server_->serve({{"/err.json", json_route(manifest("9.0.0"), 500)},
                  {"/latest.json", json_route(manifest("7.1.0"))},
                  {"/never.json", json_route(manifest("8.0.0"))}});
  // Both neighbours advertise a higher version than the middle one. A result of 7.1.0 therefore
  // shows that the updater takes the first usable manifest in list order and does not search for
  // the highest version.
  auto ordered = check(settings(
      {server_->url("/err.json"), server_->url("/latest.json"), server_->url("/never.json")}));
  ASSERT_TRUE(ordered && ordered->has_value());
  EXPECT_EQ((*ordered)->version, "7.1.0");
  // The two requests are /err.json and /latest.json; /never.json was not asked for.
  EXPECT_EQ(server_->requests().size(), 2u);

  // A rejected manifest after which only a 500 comes: the rejection is the error.
  server_->serve({{"/bad.json", json_route({{"version", "7.1.0"}})}});
  // /err.json has no route in this table. On its own such an endpoint gives the general "Could not
  // fetch" message, as CheckOutcomes shows, so the specific text below can come only from the
  // first endpoint.
  auto remembered = check(settings({server_->url("/bad.json"), server_->url("/err.json")}));
  ASSERT_FALSE(remembered);
  EXPECT_EQ(remembered.error().message, "the `url` field was not set on the updater response");
}

TEST_F(UpdaterStandIn, BodyThatIsNotJsonEndsTheCheckAtOnce) {
  server_->serve(
      {{"/html", {200, "<html>maintenance</html>", {{"Content-Type", "text/html"}}, "auto", ""}},
       {"/latest.json", json_route(manifest("7.1.0"))}});
  auto found = check(settings({server_->url("/html"), server_->url("/latest.json")}));
  ASSERT_FALSE(found);
  // rfind with position 0 can match only at the start, so this tests for a prefix. What follows
  // the prefix is the parser's own wording and is left open.
  EXPECT_EQ(found.error().message.rfind("error decoding response body: ", 0), 0u)
      << found.error().message;
  // The good second endpoint was not tried: a 200 whose body does not decode is final, whereas an
  // error status or an incomplete manifest lets the loop go on.
  EXPECT_EQ(server_->requests().size(), 1u);
}

TEST_F(UpdaterStandIn, PlaceholdersReachTheServer) {
  // The version 7.0.2-rc.1+b.7 appears as 7.0.2-rc.1%2Bb.7, because its plus sign is
  // percent-encoded when it is put into the URL. The bundle type is expected as "app".
  const std::string path =
      "/" + std::string(kTarget) + "/" + std::string(kArch) + "/app/7.0.2-rc.1%2Bb.7/latest.json";
  server_->serve({{path, json_route(manifest("7.1.0"))}});
  // One placeholder is written with its braces already percent-encoded, %7B%7Barch%7D%7D, and must
  // be replaced just like the plain ones.
  auto found = check(
      settings({server_->url(
                   "/{{target}}/%7B%7Barch%7D%7D/{{bundle_type}}/{{current_version}}/latest.json")},
               "7.0.2-rc.1+b.7"));
  ASSERT_TRUE(found) << found.error().message;
  ASSERT_TRUE(found->has_value());
  EXPECT_EQ(server_->requests().at(0)["path"], path);
}

TEST_F(UpdaterStandIn, PeerVerificationStaysOn) {
  server_->serve({{"/latest.json", json_route(manifest("7.1.0"))}});
  // A CA that did not sign the server's certificate.
  auto s = settings({server_->url("/latest.json")});
  // This file holds a valid CA too, so the refusal comes from the missing chain between it and the
  // server's certificate and not from unreadable input.
  s.ca_pem = read_file(dir_->path() / "other-ca.pem");
  auto untrusted = check(s);
  ASSERT_FALSE(untrusted);
  EXPECT_NE(untrusted.error().message.find("SSL certificate problem"), std::string::npos)
      << untrusted.error().message;

  // The system's store alone does not know the test CA either.
  s.ca_pem.reset();
  EXPECT_FALSE(check(s));

  // A certificate issued by the trusted CA, but for another host name.
  elsewhere_->serve({{"/latest.json", json_route(manifest("7.1.0"))}});
  // settings() supplies the right CA here, so the chain verifies and the host name comparison is
  // what fails.
  auto wrong_host = check(settings({elsewhere_->url("/latest.json")}));
  ASSERT_FALSE(wrong_host);
  EXPECT_NE(wrong_host.error().message.find("subject name matches target host name '127.0.0.1'"),
            std::string::npos)
      << wrong_host.error().message;

  // The name that resolves to loopback and is in the certificate works.
  auto by_name = check(settings({server_->origin("localhost") + "/latest.json"}));
  ASSERT_TRUE(by_name) << by_name.error().message;
}

TEST_F(UpdaterStandIn, ManifestIsNotTakenFromPlainHttp) {
  server_->serve(
      {{"/moved.json", {302, "", {{"Location", "http://127.0.0.1:1/latest.json"}}, "auto", ""}}});
  auto found = check(settings({server_->url("/moved.json")}));
  ASSERT_FALSE(found);
  // The message is about the protocol and not about a failed connection, so the redirect is
  // refused before port 1 is contacted.
  EXPECT_NE(found.error().message.find("Protocol \"http\" not supported"), std::string::npos)
      << found.error().message;
}

// Records what the two download callbacks report. The lambdas hold a pointer to this object, so it
// must stay in place and outlive the download that uses them.
struct Progress {
  std::vector<std::size_t> chunks;
  // One entry per chunk. An empty optional means that the length was not known when the chunk
  // came.
  std::vector<std::optional<std::uint64_t>> totals;
  int finished = 0;
  ChunkCallback on_chunk() {
    return [this](std::size_t size, std::optional<std::uint64_t> total) {
      chunks.push_back(size);
      totals.push_back(total);
    };
  }
  FinishedCallback on_finished() {
    return [this] { ++finished; };
  }
  std::size_t received() const {
    std::size_t sum = 0;
    for (auto c : chunks) sum += c;
    return sum;
  }
};

// Builds an update by hand, so that a download can be tested without a check before it and with a
// URL or signature no check has produced. The limits are copied from the settings, which is how a
// test's time-outs and size cap reach the download. bundle_path is not set, so the result is not
// meant for install().
Update update_for(const std::string& url, const std::string& signature, const UpdaterSettings& s) {
  Update u;
  u.version = "7.1.0";
  u.download_url = url;
  u.signature = signature;
  u.current_version = s.version;
  u.pubkey = s.pubkey;
  u.ca_pem = s.ca_pem;
  u.limits = s.limits;
  return u;
}

// What a hostile or broken manifest server sends ends the check with a readable error:
// nothing it answers may crash the program or fill its memory.
TEST_F(UpdaterStandIn, HostileManifests) {
  auto nested = [](int depth) {
    return std::string(static_cast<std::size_t>(depth), '[') +
           std::string(static_cast<std::size_t>(depth), ']');
  };
  // Cuts off the final brace of the manifest's text and appends one more member, for example {...}
  // becomes {...,"extra":[[]]}. Working on text lets a case contain nesting of any depth without
  // building a json value for it.
  auto with_raw = [](const std::string& key, const std::string& raw_value) {
    std::string text = manifest("7.1.0").dump();
    return text.substr(0, text.size() - 1) + ",\"" + key + "\":" + raw_value + "}";
  };
  const std::string too_deep =
      "error decoding response body: arrays and objects nested deeper than 64 levels";
  // The manifest's own object counts as the first level. An extra value of nested(63) therefore
  // reaches level 64 and is accepted, while nested(64) reaches 65 and is refused, even under a key
  // the updater ignores. The string case has an escaped quote in its middle: a depth count that
  // took it for the end of the string would go on to count the 500 brackets behind it.
  const struct {
    const char* name;
    std::string body;
    std::string error;  // empty: the manifest is read and offers 7.1.0
  } cases[] = {
      {"deeply nested notes", with_raw("notes", nested(200000)), too_deep},
      {"one level too deep in an ignored key", with_raw("extra", nested(64)), too_deep},
      {"as deep as allowed", with_raw("extra", nested(63)), ""},
      {"brackets inside strings do not nest",
       with_raw("extra", "\"" + nested(500) + "\\\"" + nested(500) + "\""), ""},
      {"larger than 1 MiB", with_raw("extra", "\"" + std::string(kMaxManifestSize, 'x') + "\""),
       "The update manifest is larger than the allowed 1048576 bytes"},
  };
  for (const auto& c : cases) {
    server_->serve({{"/latest.json", {200, c.body, {}, "auto", ""}}});
    auto found = check(settings({server_->url("/latest.json")}));
    if (c.error.empty()) {
      ASSERT_TRUE(found) << c.name << ": " << found.error().message;
      ASSERT_TRUE(found->has_value()) << c.name;
      EXPECT_EQ((*found)->version, "7.1.0") << c.name;
    } else {
      ASSERT_FALSE(found) << c.name;
      EXPECT_EQ(found.error().message, c.error) << c.name;
    }
  }
}

// A port on 127.0.0.1 that accepts connections (the kernel completes them) but where no
// one ever reads or writes.
class SilentListener {
 public:
  // Port 0 lets the kernel choose a free port, read back after listen(). There is no accept(): a
  // client's TCP connection is completed from the queue of 8, but its TLS greeting stays
  // unanswered for as long as the object lives.
  SilentListener() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(fd_, 8);
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  ~SilentListener() { close(fd_); }
  // A copy would close the same descriptor a second time, so copying is ruled out.
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;

  std::string url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// libcurl words a time-out by the phase it ended: "SSL connection timeout", "Connection
// timed out after 1001 milliseconds", "Operation too slow. ...".
bool says_timed_out(const std::string& message) {
  // The third wording contains neither of these words, so a request ended by the stall limit does
  // not pass for one ended by the connection limit.
  return message.find("timeout") != std::string::npos ||
         message.find("timed out") != std::string::npos;
}

// A listener that never answers, not even the TLS handshake, ends the request after the
// connection limit; the run does not hang. Nothing else can end it: the stall limit is
// longer.
TEST_F(UpdaterStandIn, TheConnectionLimitEndsAHandshakeThatNeverComes) {
  SilentListener silent;
  auto s = settings({silent.url("/latest.json")});
  s.limits.connect_timeout = std::chrono::seconds(1);
  s.limits.stall_timeout = std::chrono::seconds(60);

  auto unanswered = check(s);
  ASSERT_FALSE(unanswered);
  EXPECT_TRUE(says_timed_out(unanswered.error().message)) << unanswered.error().message;
  EXPECT_NE(unanswered.error().message.find(silent.url("/latest.json")), std::string::npos)
      << unanswered.error().message;
  // Uses the same settings, so the one-second limit holds for the download as well. Null callbacks
  // are accepted; a caller that does not show progress need not supply any.
  auto download =
      update_for(silent.url("/package"), package_signature_, s).download(nullptr, nullptr);
  ASSERT_FALSE(download);
  EXPECT_TRUE(says_timed_out(download.error().message)) << download.error().message;
}

// A server that has taken the request and then says nothing, by design (the stand-in's
// "stall" routes), ends the request after the stall limit. The connection limit is long
// enough for a handshake on a busy machine, so that the stall limit is what ends it.
TEST_F(UpdaterStandIn, TheStallLimitEndsAnAnswerThatStops) {
  auto s = settings({server_->url("/latest.json")});
  // The two limits are the reverse of those in the test before, so that each test leaves one of
  // them as the possible cause.
  s.limits.connect_timeout = std::chrono::seconds(60);
  s.limits.stall_timeout = std::chrono::seconds(1);

  // The connection is made and the request read, but no answer follows.
  server_->serve({{"/latest.json", {200, manifest("7.1.0").dump(), {}, "auto", "before_head"}},
                  {"/package", {200, package_, {}, "auto", "mid_body"}}});
  auto quiet = check(s);
  ASSERT_FALSE(quiet);
  EXPECT_NE(quiet.error().message.find("Operation too slow"), std::string::npos)
      << quiet.error().message;

  // Half the package comes, then nothing.
  Progress progress;
  auto halted = update_for(server_->url("/package"), package_signature_, s)
                    .download(progress.on_chunk(), progress.on_finished());
  ASSERT_FALSE(halted);
  EXPECT_NE(halted.error().message.find("Operation too slow"), std::string::npos)
      << halted.error().message;
  // The finished callback belongs to a completed transfer. Chunks may have been reported by now,
  // but a halted download must not announce its end.
  EXPECT_EQ(progress.finished, 0);
}

// ---------------------------------------------------------------------------------------
// Download.

TEST_F(UpdaterStandIn, DownloadFromACheckedUpdate) {
  server_->serve(
      {{"/latest.json", json_route(manifest("7.1.0"))},
       {"/package", {200, package_, {{"Content-Type", "application/gzip"}}, "auto", ""}}});
  auto found = check(settings({server_->url("/latest.json")}));
  ASSERT_TRUE(found && found->has_value());
  Progress progress;
  auto bytes = (*found)->download(progress.on_chunk(), progress.on_finished());
  ASSERT_TRUE(bytes) << bytes.error().message;
  ASSERT_EQ(bytes->size(), package_.size());
  // The buffer has to have its full size before the call, since read() fills the span it is given
  // and returns the number of bytes written. The bytes are read back to compare the content, not
  // just the size.
  std::string held(package_.size(), '\0');
  auto read = bytes->read(0, std::as_writable_bytes(std::span(held)));
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(*read, package_.size());
  EXPECT_EQ(held, package_);
  // More than one chunk shows that progress is reported while the body arrives and not once at the
  // end; the sizes must still add up to the whole package.
  EXPECT_GT(progress.chunks.size(), 1u);
  EXPECT_EQ(progress.received(), package_.size());
  for (const auto& total : progress.totals) EXPECT_EQ(total, package_.size());
  EXPECT_EQ(progress.finished, 1);

  auto requests = server_->requests();
  // The first request is the manifest and the second the package, which asks for another content
  // type but identifies itself in the same way.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1]["path"], "/package");
  EXPECT_EQ(requests[1]["headers"]["Accept"], "application/octet-stream");
  EXPECT_EQ(requests[1]["headers"]["User-Agent"], "corvane-updater/7.0.2");
}

// The announced total is the Content-Length when it reads as a plain number. A value that
// is no number at all breaks the message framing; the HTTP client refuses such a response.
TEST_F(UpdaterStandIn, DownloadContentLength) {
  // With the 1048593-byte package the variants become "0001048593" and "+1048593"; both must be
  // read as the same number.
  const std::string size = std::to_string(package_.size());
  const struct {
    const char* name;
    std::string header;  // "omit": none sent
    // For an omitted header the total stays empty while the download itself succeeds, so a caller
    // has to cope with progress of unknown length.
    std::optional<std::uint64_t> total;
    std::string error;  // when the download fails
  } cases[] = {
      {"no Content-Length", "omit", std::nullopt, ""},
      {"plain", size, package_.size(), ""},
      {"leading zeros", "000" + size, package_.size(), ""},
      {"leading plus", "+" + size, package_.size(), ""},
      {"not a number", "lots", std::nullopt, "Invalid Content-Length"},
      {"negative", "-1", std::nullopt, "Invalid Content-Length"},
  };
  const auto s = settings({server_->url("/latest.json")});
  for (const auto& c : cases) {
    server_->serve({{"/package", {200, package_, {}, c.header, ""}}});
    Progress progress;
    auto bytes = update_for(server_->url("/package"), package_signature_, s)
                     .download(progress.on_chunk(), progress.on_finished());
    if (!c.error.empty()) {
      ASSERT_FALSE(bytes) << c.name;
      EXPECT_NE(bytes.error().message.find(c.error), std::string::npos)
          << c.name << ": " << bytes.error().message;
      EXPECT_EQ(progress.finished, 0) << c.name;
      continue;
    }
    ASSERT_TRUE(bytes) << c.name << ": " << bytes.error().message;
    EXPECT_EQ(bytes->size(), package_.size()) << c.name;
    // Without this, the loop below would pass on an empty list and prove nothing.
    ASSERT_FALSE(progress.totals.empty()) << c.name;
    for (const auto& total : progress.totals) EXPECT_EQ(total, c.total) << c.name;
    EXPECT_EQ(progress.finished, 1) << c.name;
  }
}

TEST_F(UpdaterStandIn, DownloadFailures) {
  const auto s = settings({server_->url("/latest.json")});
  const std::string good = package_signature_;
  // The two signature cases differ in which step refuses them. A signature by other_key_ over the
  // right bytes is reported as a different key; one by the right key over a body with an extra "x"
  // passes that step and fails on the content. The last case announces 10 bytes more than it
  // sends, so the transfer ends too early.
  const struct {
    const char* name;
    StandIn::Route route;
    std::string signature;
    std::string error;
  } cases[] = {
      {"404",
       {404, "gone", {}, "auto", ""},
       good,
       "`Download request failed with status: 404 Not Found`"},
      {"503",
       {503, "", {}, "auto", ""},
       good,
       "`Download request failed with status: 503 Service Unavailable`"},
      {"signed by another key",
       {200, package_, {}, "auto", ""},
       signature_of(package_, other_key_.get()),
       std::string(minisign::errors::kDifferentKey)},
      {"signature of other data",
       {200, package_ + "x", {}, "auto", ""},
       good,
       std::string(minisign::errors::kVerificationFailed)},
      {"body shorter than announced",
       {200, package_, {}, std::to_string(package_.size() + 10), ""},
       good,
       "error reading the response body"},
  };
  for (const auto& c : cases) {
    server_->serve({{"/package", c.route}});
    Progress progress;
    auto bytes = update_for(server_->url("/package"), c.signature, s)
                     .download(progress.on_chunk(), progress.on_finished());
    ASSERT_FALSE(bytes) << c.name;
    // Compares the beginning only, because the error for the short body may go on with details
    // from the HTTP client.
    EXPECT_EQ(bytes.error().message.substr(0, c.error.size()), c.error) << c.name;
  }
}

// The package runs with the user's rights once installed: it comes over HTTPS or not at
// all, and no larger than the cap, whatever the server announces.
TEST_F(UpdaterStandIn, PackageTransportRules) {
  const std::string size = std::to_string(package_.size());
  // With a cap one byte below the package size this reads "1048592 bytes", so together with the
  // case "exactly the cap" it pins the limit as inclusive.
  const std::string too_large = "The update package is larger than the allowed " +
                                std::to_string(package_.size() - 1) + " bytes";
  // An announced length can be refused from the header. With the header omitted, the excess can be
  // noticed only by counting the bytes as they come, so both ways are tested and must give the
  // same message.
  const struct {
    const char* name;
    std::string path;  // on the stand-in, or a full URL
    std::map<std::string, StandIn::Route> routes;
    std::uint64_t cap;
    std::string error;  // empty: the download succeeds
  } cases[] = {
      {"plain http",
       "http://127.0.0.1:1/package",
       {},
       package_.size(),
       "Protocol \"http\" not supported"},
      {"redirect to plain http",
       "/moved",
       {{"/moved", {302, "", {{"Location", "http://127.0.0.1:1/package"}}, "auto", ""}}},
       package_.size(),
       "Protocol \"http\" not supported"},
      {"exactly the cap",
       "/package",
       {{"/package", {200, package_, {}, "auto", ""}}},
       package_.size(),
       ""},
      {"over the cap, announced",
       "/package",
       {{"/package", {200, package_, {}, "auto", ""}}},
       package_.size() - 1,
       too_large},
      {"over the cap, unannounced",
       "/package",
       {{"/package", {200, package_, {}, "omit", ""}}},
       package_.size() - 1,
       too_large},
      // A length far beyond the cap is refused before a byte is kept.
      {"huge length announced",
       "/package",
       {{"/package", {200, package_, {}, "999999999999", ""}}},
       package_.size(),
       "The update package is larger than the allowed " + size + " bytes"},
  };
  for (const auto& c : cases) {
    server_->serve(c.routes);
    auto s = settings({server_->url("/latest.json")});
    s.limits.max_package_size = c.cap;
    const std::string url = c.path.rfind("/", 0) == 0 ? server_->url(c.path) : c.path;
    Progress progress;
    auto bytes = update_for(url, package_signature_, s)
                     .download(progress.on_chunk(), progress.on_finished());
    if (c.error.empty()) {
      ASSERT_TRUE(bytes) << c.name << ": " << bytes.error().message;
      EXPECT_EQ(bytes->size(), package_.size()) << c.name;
      continue;
    }
    ASSERT_FALSE(bytes) << c.name;
    EXPECT_NE(bytes.error().message.find(c.error), std::string::npos)
        << c.name << ": " << bytes.error().message;
    // The chunk that would cross the cap must not be reported, so the sum stays within it even
    // where no length was announced.
    EXPECT_LE(progress.received(), c.cap) << c.name;
    EXPECT_EQ(progress.finished, 0) << c.name;
  }
}

TEST_F(UpdaterStandIn, PackageUrlMayNotNameALocalFile) {
  const auto s = settings({server_->url("/latest.json")});
  // The file holds the genuine package and the signature below matches it. Only the rule about the
  // protocol can make this download fail.
  write_file(dir_->path() / "local.pkg", package_);
  Progress progress;
  auto bytes = update_for("file://" + (dir_->path() / "local.pkg").string(), package_signature_, s)
                   .download(progress.on_chunk(), progress.on_finished());
  ASSERT_FALSE(bytes);
  EXPECT_NE(bytes.error().message.find("Protocol \"file\" not supported"), std::string::npos)
      << bytes.error().message;
  EXPECT_TRUE(progress.chunks.empty());
}

// ---------------------------------------------------------------------------------------
// The whole road: check, download, install over a bundle folder.

// Every path below `root` with the contents of its regular files.
std::map<std::string, std::string> snapshot(const std::filesystem::path& root) {
  // Keys are paths relative to root, so snapshots can be compared with literal names. Hidden
  // entries are included, which makes leftovers of an installation visible. An entry that is not a
  // regular file is recorded as "<folder>".
  std::map<std::string, std::string> out;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    auto relative = std::filesystem::relative(entry.path(), root).string();
    out[relative] = entry.is_regular_file() ? read_file(entry.path()) : "<folder>";
  }
  return out;
}

class UpdaterInstall : public UpdaterStandIn {
 protected:
  // Runs before each test, unlike the shared set-up of the base class, because an installation
  // changes the bundle folder.
  void SetUp() override {
    apps_ = std::make_unique<TempDir>();
    const auto macos = apps_->path() / "Corvane.app" / "Contents" / "MacOS";
    std::filesystem::create_directories(macos);
    write_file(macos / "corvane", "old program");
    write_file(apps_->path() / "Corvane.app" / "Contents" / "Info.plist", plist("7.0.2"));

    // The new bundle, packed under a top-level folder of another name.
    TempDir staging;
    const auto new_macos = staging.path() / "Corvane-7.1.0.app" / "Contents" / "MacOS";
    std::filesystem::create_directories(new_macos);
    write_file(new_macos / "corvane", "new program");
    // tar stores the mode of the file, so the program has to be executable before it is packed.
    std::filesystem::permissions(new_macos / "corvane", std::filesystem::perms(0755));
    write_file(staging.path() / "Corvane-7.1.0.app" / "Contents" / "Info.plist", plist("7.1.0"));
    const auto archive = staging.path() / "package.tar.gz";
    // The -C option makes the paths in the archive start at Corvane-7.1.0.app and not at the
    // temporary directory. The archive is read into memory below, since `staging` is a local of
    // this function.
    auto packed = run_process({CORVANE_TEST_TAR, "-czf", archive.string(), "-C",
                               staging.path().string(), "Corvane-7.1.0.app"});
    ASSERT_EQ(packed.exit_code, 0) << packed.err;
    tar_gz_ = read_file(archive);
  }

  // Old and new bundle differ in this file by the version alone. The identifier is taken from the
  // program itself, so the two cannot drift apart.
  static std::string plist(const std::string& version) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
           "  <key>CFBundleExecutable</key>\n  <string>corvane</string>\n"
           "  <key>CFBundleIdentifier</key>\n  <string>" +
           std::string(bundle::program_bundle_identifier()) +
           "</string>\n"
           "  <key>CFBundleVersion</key>\n  <string>" +
           version + "</string>\n</dict>\n</plist>\n";
  }

  UpdaterSettings install_settings() {
    auto s = settings({server_->url("/latest.json")});
    // Points at the bundle in apps_, a directory apart from the certificates and server files, so
    // a snapshot of it shows what the installation did and nothing else.
    s.executable_path = apps_->path() / "Corvane.app" / "Contents" / "MacOS" / "corvane";
    return s;
  }

  // The signature is a parameter so that a test can publish one made with the wrong key. "notes"
  // and "pub_date" are left out, which shows that an update is offered without them.
  json manifest_for(const std::string& signature) {
    return {
        {"version", "7.1.0"},
        {"platforms",
         {{kAppKey, {{"url", server_->url("/Corvane.app.tar.gz")}, {"signature", signature}}}}}};
  }

  std::unique_ptr<TempDir> apps_;
  std::string tar_gz_;
};

TEST_F(UpdaterInstall, CheckDownloadInstall) {
  server_->serve({{"/latest.json", json_route(manifest_for(signature_of(tar_gz_)))},
                  {"/Corvane.app.tar.gz", {200, tar_gz_, {}, "auto", ""}}});
  auto found = check(install_settings());
  ASSERT_TRUE(found && found->has_value());
  auto bytes = (*found)->download(nullptr, nullptr);
  ASSERT_TRUE(bytes) << bytes.error().message;
  bool privileged = false;
  // The callback records that it was called and returns an error. In a folder the test can write
  // to, the installation must succeed without it.
  Status installed = (*found)->install(*bytes, [&](const MemoryFile&) {
    privileged = true;
    return Status{make_error("not expected")};
  });
  ASSERT_TRUE(installed) << installed.error().message;
  EXPECT_FALSE(privileged);
  // The new bundle in place, the previous one kept beside it.
  EXPECT_EQ(snapshot(apps_->path()),
            (std::map<std::string, std::string>{
                {".Corvane.app.kept", "<folder>"},
                {".Corvane.app.kept/Contents", "<folder>"},
                {".Corvane.app.kept/Contents/Info.plist", plist("7.0.2")},
                {".Corvane.app.kept/Contents/MacOS", "<folder>"},
                {".Corvane.app.kept/Contents/MacOS/corvane", "old program"},
                {"Corvane.app", "<folder>"},
                {"Corvane.app/Contents", "<folder>"},
                {"Corvane.app/Contents/Info.plist", plist("7.1.0")},
                {"Corvane.app/Contents/MacOS", "<folder>"},
                {"Corvane.app/Contents/MacOS/corvane", "new program"}}));
}

TEST_F(UpdaterInstall, BadSignatureWritesNothing) {
  server_->serve(
      {{"/latest.json", json_route(manifest_for(signature_of(tar_gz_, other_key_.get())))},
       {"/Corvane.app.tar.gz", {200, tar_gz_, {}, "auto", ""}}});
  const auto before = snapshot(apps_->path());
  auto found = check(install_settings());
  // The check still offers the update: the signature is passed on from the manifest and is
  // verified against the package during the download.
  ASSERT_TRUE(found && found->has_value());
  auto bytes = (*found)->download(nullptr, nullptr);
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error().message, minisign::errors::kDifferentKey);
  // The download hands out no bytes, so there is nothing to install, and the folder must be the
  // same down to the content of its files.
  EXPECT_EQ(snapshot(apps_->path()), before);
}

}  // namespace
}  // namespace corvane::updater
