#include "corvane_desktop/system_open.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <memory>

extern char** environ;

namespace corvane_desktop {
namespace {

struct FileActions {
  posix_spawn_file_actions_t actions;
  FileActions() { posix_spawn_file_actions_init(&actions); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
};

}  // namespace

corvane::Status run_quietly(const std::string& path, const std::vector<std::string>& args) {
  std::vector<std::string> owned;
  owned.reserve(args.size() + 1);
  owned.push_back(path);
  owned.insert(owned.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(owned.size() + 1);
  for (std::string& arg : owned) argv.push_back(arg.data());
  argv.push_back(nullptr);

  FileActions files;
  posix_spawn_file_actions_addopen(&files.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&files.actions, STDOUT_FILENO, STDERR_FILENO);

  pid_t pid = 0;
  // posix_spawn, not posix_spawnp: the program is named by its absolute path only.
  const int spawn_error =
      posix_spawn(&pid, path.c_str(), &files.actions, nullptr, argv.data(), environ);
  if (spawn_error != 0) return corvane::make_error(std::strerror(spawn_error));

  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return corvane::make_error(std::strerror(errno));
  }
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) == 0) return {};
    return corvane::make_error(path + " exited with status " + std::to_string(WEXITSTATUS(status)));
  }
  if (WIFSIGNALED(status)) {
    return corvane::make_error(path + " was ended by signal " + std::to_string(WTERMSIG(status)));
  }
  return corvane::make_error(path + " ended abnormally");
}

corvane::Status open_with_default_handler(const std::string& url) {
  return run_quietly(kOpenCommand, {url});
}

}  // namespace corvane_desktop
