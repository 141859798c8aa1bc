// The one writer of the standard streams, in a child process whose standard
// output or error each row points somewhere: all of the text arrives, in as
// many writes as the pipe needs, and a stream that takes nothing is a failure.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "fs/standard_streams.h"

namespace onsetra {
namespace {

enum class Destination { Pipe, FullDevice, Closed };

struct Written {
  bool answer = false;
  std::string received;  // what came through the pipe
};

void point_stream_at(int fd, Destination destination, const int pipe_ends[2]) {
  switch (destination) {
    case Destination::Pipe:
      ::dup2(pipe_ends[1], fd);
      ::close(pipe_ends[0]);
      ::close(pipe_ends[1]);
      break;
    case Destination::FullDevice: {
      const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
      ::dup2(full, fd);
      ::close(full);
      break;
    }
    case Destination::Closed:
      ::close(fd);
      break;
  }
}

Written write_in_child(StandardStream stream, const std::string& text, Destination destination) {
  int pipe_ends[2] = {-1, -1};
  if (destination == Destination::Pipe && ::pipe(pipe_ends) != 0) return {};
  // What this process's streams still hold must not reach the child's pipe.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = ::fork();
  if (child == 0) {
    point_stream_at(stream == StandardStream::Output ? STDOUT_FILENO : STDERR_FILENO, destination,
                    pipe_ends);
    ::_exit(write_standard_stream(stream, text) ? 0 : 1);
  }
  Written written;
  if (destination == Destination::Pipe) {
    ::close(pipe_ends[1]);
    std::string buffer(1 << 16, '\0');
    for (ssize_t got = 0; (got = ::read(pipe_ends[0], buffer.data(), buffer.size())) > 0;) {
      written.received.append(buffer, 0, static_cast<std::size_t>(got));
    }
    ::close(pipe_ends[0]);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  written.answer = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return written;
}

TEST(WriteStandardStream, WritesAllOfTheTextOrSaysItCouldNot) {
  // Far more than a pipe holds, so that the writer has to go on after the
  // reader took the first part; no two neighbouring bytes alike.
  std::string package(std::size_t{4} << 20, '\0');
  for (std::size_t i = 0; i < package.size(); ++i) package[i] = static_cast<char>('a' + i % 23);
  const struct {
    const char* name;
    StandardStream stream;
    std::string text;
    Destination destination;
    bool written;
  } rows[] = {
      {"a large package through a pipe", StandardStream::Output, package, Destination::Pipe, true},
      {"a message through a pipe", StandardStream::Error, "onsetra-cli: caf\xC3\xA9\n",
       Destination::Pipe, true},
      {"a full device", StandardStream::Output, "NewIncrement\n", Destination::FullDevice, false},
      {"a closed standard output", StandardStream::Output, "NewIncrement\n", Destination::Closed,
       false},
      {"a closed standard error", StandardStream::Error, "a message\n", Destination::Closed, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const Written written = write_in_child(row.stream, row.text, row.destination);
    EXPECT_EQ(written.answer, row.written);
    EXPECT_EQ(written.received == row.text, row.destination == Destination::Pipe)
        << written.received.size() << " bytes arrived of " << row.text.size();
  }
}

}  // namespace
}  // namespace onsetra
