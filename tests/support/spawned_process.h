// A program run as a child process with its standard output and error going
// to the files "stdout" and "stderr" in a test's folder, and how it ended.
// Shared by the process tests of the command-line tool. POSIX only.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "support/file_text.h"

extern char** environ;

namespace onsetra::testing {

// How a process ended: its exit status, or the signal that ended it, and what
// it wrote.
struct Ending {
  int status = -1;
  int signal = 0;
  std::string out;
  std::string err;
};

// Where the child's standard input comes from: a file, or the read end of a
// pipe whose write end `close_in_child` the child must not hold.
struct ChildInput {
  std::string path = "/dev/null";
  int pipe_read_end = -1;
  int close_in_child = -1;
};

// Starts `argv` (the program found on PATH when the name has no slash); -1
// when it cannot be started. The child gets SIGPIPE's default action even when
// the test ignores it, so a writer whose reader stops ends as in a shell.
inline pid_t start_process(std::vector<std::string> argv, const std::filesystem::path& folder,
                           const ChildInput& input = {}) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input.pipe_read_end >= 0) {
    posix_spawn_file_actions_adddup2(&actions, input.pipe_read_end, 0);
    posix_spawn_file_actions_addclose(&actions, input.close_in_child);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, input.path.c_str(), O_RDONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 1, (folder / "stdout").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, (folder / "stderr").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> pointers;
  pointers.reserve(argv.size() + 1);
  for (std::string& arg : argv) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  if (posix_spawnp(&pid, pointers[0], &actions, &attributes, pointers.data(), environ) != 0) {
    pid = -1;
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Waits for the process and reads what it wrote; an Ending with status -1 when
// there is no such process.
inline Ending finish_process(pid_t pid, const std::filesystem::path& folder) {
  int wait_status = 0;
  if (pid < 0 || ::waitpid(pid, &wait_status, 0) != pid) return {};
  Ending ending;
  if (WIFEXITED(wait_status)) ending.status = WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) ending.signal = WTERMSIG(wait_status);
  ending.out = read_file(folder / "stdout");
  ending.err = read_file(folder / "stderr");
  return ending;
}

}  // namespace onsetra::testing
