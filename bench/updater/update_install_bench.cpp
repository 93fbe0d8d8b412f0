// update_install_bench: times a whole update of a ~200 MB bundle with the program's own
// updater (manifest check, download into memory, signature check, installation) against
// a local HTTPS server, and beside it `curl` + `minisign -V` + `tar xzf` on the same
// files in the same run. Prints wall times and peak memory: for the updater, VmHWM of this
// process plus the package, which the updater holds in a memory file that VmHWM does not
// count; for the tools, ru_maxrss of each.
//
// The setup's files are synced to the disk before the update is timed, so that the
// installer's sync flushes only what the update wrote.
//
// usage: update_install_bench [WORK_FOLDER] [MEBIBYTES]
// Needs python3, openssl, curl, minisign and tar on PATH. Not a test: it only prints.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "corvane/bundle/info_plist.h"
#include "corvane/bundle/install.h"
#include "corvane/minisign/base64.h"
#include "corvane/updater/updater.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The HTTPS server, once started: a failure ends it too, or it would hold the bench's
// output open and outlive it.
pid_t server_pid = -1;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "update_install_bench: %s\n", what.c_str());
  if (server_pid > 0) {
    ::kill(server_pid, SIGTERM);
    ::waitpid(server_pid, nullptr, 0);
  }
  std::exit(1);
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

long vm_hwm_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

struct ChildRun {
  double seconds = 0;
  long max_rss_kib = 0;
};

// Runs a tool found on PATH, its output discarded, and waits for it; fails the bench
// when it does not exit 0.
ChildRun run_tool(const std::vector<std::string>& argv) {
  std::vector<char*> pointers;
  for (const auto& argument : argv) pointers.push_back(const_cast<char*>(argument.c_str()));
  pointers.push_back(nullptr);
  const auto start = Clock::now();
  std::fflush(stdout);  // or the child would print our buffered lines again
  const pid_t child = ::fork();
  if (child == 0) {
    // Tools chatter (openssl draws progress on stderr); the exit status is what counts.
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::execvp(pointers[0], pointers.data());
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage {};
  ::wait4(child, &status, 0, &usage);
  ChildRun run{seconds_since(start), usage.ru_maxrss};
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("failed: " + argv.front());
  return run;
}

// Fills `path` with `size` pseudo-random bytes that gzip cannot shrink.
void write_random_file(const fs::path& path, std::size_t size, std::uint64_t seed) {
  std::ofstream out(path, std::ios::binary);
  std::vector<std::uint64_t> block(1 << 17);
  std::uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
  while (size > 0) {
    for (auto& word : block) {
      state ^= state >> 12;
      state ^= state << 25;
      state ^= state >> 27;
      word = state * 0x2545F4914F6CDD1Dull;
    }
    const std::size_t bytes = std::min(size, block.size() * sizeof(std::uint64_t));
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(bytes));
    size -= bytes;
  }
}

void write_bundle(const fs::path& bundle, const std::string& version, std::size_t data_bytes) {
  fs::create_directories(bundle / "Contents" / "MacOS");
  fs::create_directories(bundle / "Contents" / "Resources");
  std::ofstream(bundle / "Contents" / "MacOS" / "corvane") << "#!/bin/sh\necho " << version << "\n";
  fs::permissions(bundle / "Contents" / "MacOS" / "corvane", fs::perms(0755));
  std::ofstream(bundle / "Contents" / "Info.plist")
      << "<plist version=\"1.0\"><dict><key>CFBundleExecutable</key><string>corvane</string>"
      << "<key>CFBundleIdentifier</key><string>" << corvane::bundle::program_bundle_identifier()
      << "</string><key>CFBundleVersion</key><string>" << version << "</string></dict></plist>\n";
  constexpr int kFiles = 4;
  for (int i = 0; i < kFiles; ++i) {
    write_random_file(bundle / "Contents" / "Resources" / ("data-" + std::to_string(i) + ".bin"),
                      data_bytes / kFiles, static_cast<std::uint64_t>(i + 1));
  }
}

// The local HTTPS stand-in: python3 serving `root`; its first output line is the port.
struct Server {
  pid_t pid = -1;
  int port = 0;
};

Server start_server(const fs::path& root, const fs::path& cert, const fs::path& key) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) fail("pipe");
  std::fflush(stdout);
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(pipe_fds[1], STDOUT_FILENO);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    ::execlp("python3", "python3", CORVANE_BENCH_SERVER_SCRIPT, root.c_str(), cert.c_str(),
             key.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  std::string line;
  char c = 0;
  while (::read(pipe_fds[0], &c, 1) == 1 && c != '\n') line += c;
  ::close(pipe_fds[0]);
  if (line.empty()) fail("the HTTPS server did not start");
  return Server{child, std::stoi(line)};
}

// A peak of -1: not measured for this row.
void print_row(const char* what, double seconds, long peak_kib) {
  if (peak_kib < 0) {
    std::printf("  %-36s %8.2f s\n", what, seconds);
    return;
  }
  std::printf("  %-36s %8.2f s   peak %7.1f MiB\n", what, seconds,
              static_cast<double>(peak_kib) / 1024.0);
}
}  // namespace

int main(int argc, char** argv) {
  const fs::path parent = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
  const std::size_t mebibytes = argc > 2 ? std::stoul(argv[2]) : 200;
  std::string pattern = (parent / "corvane-update-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) fail("mkdtemp in " + parent.string());
  const fs::path work = pattern;
  const fs::path out = work / "out";
  fs::create_directories(out);

  std::printf("update_install_bench: %zu MiB of incompressible data in %s\n", mebibytes,
              work.c_str());

  // Keys, certificate, the bundle of the new version and its release files.
  run_tool({"minisign", "-G", "-W", "-f", "-p", (work / "release.pub").string(), "-s",
            (work / "release.key").string()});
  run_tool({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
            "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
            "subjectAltName=IP:127.0.0.1", "-keyout", (work / "tls.key").string(), "-out",
            (work / "tls.crt").string()});
  write_bundle(work / "build" / "Corvane.app", "7.1.0", mebibytes << 20);
  const Server server = start_server(out, work / "tls.crt", work / "tls.key");
  server_pid = server.pid;
  const std::string base = "https://127.0.0.1:" + std::to_string(server.port) + "/";
  const ChildRun release =
      run_tool({CORVANE_BENCH_RELEASE_TOOL, "--bundle", (work / "build" / "Corvane.app").string(),
                "--version", "7.1.0", "--secret-key", (work / "release.key").string(), "--base-url",
                base, "--out", out.string()});
  const std::string package_name = "Corvane_7.1.0_x86_64.app.tar.gz";
  std::printf("  package %s: %.1f MiB (corvane-release took %.2f s)\n", package_name.c_str(),
              static_cast<double>(fs::file_size(out / package_name)) / (1 << 20), release.seconds);

  // The program's updater, over an installed older bundle.
  const fs::path installed = work / "Applications" / "Corvane.app";
  write_bundle(installed, "7.0.2", 1 << 20);
  corvane::updater::UpdaterSettings settings;
  settings.endpoints = {base + "latest.json"};
  settings.pubkey = corvane::minisign::base64_encode(read_file(work / "release.pub"));
  settings.version = corvane::Version::parse("7.0.2").value();
  settings.ca_pem = read_file(work / "tls.crt");
  settings.executable_path = installed / "Contents" / "MacOS" / "corvane";

  // The setup has just written the new bundle and its package (400 MB or so) that the
  // system has not yet put on the disk. The installer's sync would write them too and
  // count them as the update's; they go now, so that the update's sync writes what the
  // update wrote.
  ::sync();

  const long hwm_before = vm_hwm_kib();
  const auto start = Clock::now();
  auto updater = corvane::updater::Updater::create(settings);
  if (!updater) fail(updater.error().message);
  auto update = updater->check();
  if (!update) fail(update.error().message);
  if (!*update) fail("the check found no update");
  const double check_seconds = seconds_since(start);
  const auto download_start = Clock::now();
  auto package = (*update)->download(nullptr, nullptr);
  if (!package) fail(package.error().message);
  const double download_seconds = seconds_since(download_start);
  const long package_kib = static_cast<long>(package->size() / 1024);
  const auto install_start = Clock::now();
  const auto installed_status =
      (*update)->install(*package, [](const corvane::MemoryFile&) -> corvane::Status {
        return corvane::make_error("the bench needs no privileged step");
      });
  if (!installed_status) fail(installed_status.error().message);
  const double install_seconds = seconds_since(install_start);
  const double total_seconds = seconds_since(start);
  const long hwm_after = vm_hwm_kib();
  package = corvane::make_error("released");

  // The same files with the standard tools.
  const fs::path tools = work / "tools";
  fs::create_directories(tools / "unpacked");
  const ChildRun curl =
      run_tool({"curl", "-sS", "--fail", "--cacert", (work / "tls.crt").string(), "-o",
                (tools / package_name).string(), base + package_name, "-o",
                (tools / (package_name + ".sig")).string(), base + package_name + ".sig"});
  const ChildRun verify =
      run_tool({"minisign", "-V", "-q", "-p", (work / "release.pub").string(), "-m",
                (tools / package_name).string(), "-x", (tools / (package_name + ".sig")).string()});
  const ChildRun untar = run_tool({"tar", "-x", "-z", "-f", (tools / package_name).string(), "-C",
                                   (tools / "unpacked").string()});

  std::printf("\nproject updater (check + download + verify + install):\n");
  print_row("check (manifest)", check_seconds, -1);
  print_row("download + minisign verify", download_seconds, -1);
  print_row("install (unpack + swap + clean-up)", install_seconds, -1);
  print_row("total (peak: VmHWM + package)", total_seconds, hwm_after + package_kib);
  std::printf("  (VmHWM before the update: %.1f MiB; at its end: %.1f MiB)\n",
              static_cast<double>(hwm_before) / 1024.0, static_cast<double>(hwm_after) / 1024.0);
  std::printf("\ncurl + minisign -V + tar xzf:\n");
  print_row("curl (package + .sig)", curl.seconds, curl.max_rss_kib);
  print_row("minisign -V", verify.seconds, verify.max_rss_kib);
  print_row("tar xzf", untar.seconds, untar.max_rss_kib);
  print_row("total (peak: largest ru_maxrss)", curl.seconds + verify.seconds + untar.seconds,
            std::max({curl.max_rss_kib, verify.max_rss_kib, untar.max_rss_kib}));

  ::kill(server.pid, SIGTERM);
  ::waitpid(server.pid, nullptr, 0);
  std::error_code ec;
  fs::remove_all(work, ec);
  return 0;
}
