// onsetra-cli against inputs and destinations that fight back: endless and
// huge inputs (under an address-space cap, so that a regression cannot take
// the machine down), devices and FIFOs as destinations (inside a private mount
// namespace with its own /dev, so that the machine's devices are never
// touched), saves interrupted by a signal or a renamed folder (held at their
// flush by strace), the system's limits on file size and path length, and
// links planted in a shared folder. A replaced file keeping its owner, group
// and mode is the file layer's case (tests/fs).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/file_text.h"
#include "support/spawned_process.h"
#include "support/test_folder.h"

namespace {

namespace fs = std::filesystem;

using onsetra::testing::Ending;
using onsetra::testing::finish_process;
using onsetra::testing::read_file;
using onsetra::testing::start_process;

// The children of a process, as the kernel lists them.
std::vector<pid_t> children_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::vector<pid_t> children;
  for (pid_t child = 0; in >> child;) children.push_back(child);
  return children;
}

// Whether the process is stopped inside fsync, as the kernel shows it.
bool held_in_fsync(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  return in >> number && number == SYS_fsync;
}

// A save held for three seconds by strace where it flushes the new file, so
// that something can happen to it there; the tracer ends as the tool ends.
struct HeldSave {
  pid_t tracer = -1;
  pid_t tool = -1;
};

class HostileEnvironment : public ::testing::Test {
 protected:
  // Runs a shell script with CLI, FOLDER and INPUT set.
  Ending run_script(const std::string& script) {
    const std::string with_names = "CLI='" + std::string(ONSETRA_CLI) + "' FOLDER='" +
                                   folder_.string() + "' INPUT='" + example() + "'\n" + script;
    return finish_process(start_process({"/bin/sh", "-c", with_names}, folder_), folder_);
  }

  bool can_hold_saves() { return run_script("command -v strace >/dev/null").status == 0; }
  static constexpr const char* kNoStrace =
      "strace is not installed (scripts/install-deps.sh installs it)";

  // Starts `onsetra-cli -o destination` under strace and waits until it is
  // held at its flush; no tool when it never got there. No core file for
  // SIGQUIT: the tool works in the test's own folder.
  // LeakSanitizer cannot work in a traced process, so the sanitizer build's
  // leak check is off there.
  HeldSave start_held_save(const fs::path& destination) {
    const pid_t tracer = start_process(
        {"prlimit", "--core=0", "env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-f", "-qq", "-o",
         "/dev/null", "-e", "trace=fsync", "-e", "inject=fsync:delay_enter=3000000:when=1",
         ONSETRA_CLI, "-o", destination.string(), example()},
        folder_);
    for (int wait = 0; tracer > 0 && wait < 500; ++wait) {
      const std::vector<pid_t> tool = children_of(tracer);
      if (tool.size() == 1 && held_in_fsync(tool.front())) return {tracer, tool.front()};
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {tracer, -1};
  }

  static std::string example() {
    return std::string(ONSETRA_SOURCE_DIR) + "/examples/new-increment.xml";
  }
  static std::string golden() {
    return read_file(std::string(ONSETRA_SOURCE_DIR) + "/tests/golden/new-increment.package.xml");
  }

  // The names in a folder that the tool may have left: its temporary files.
  std::vector<std::string> leftovers() const { return leftovers_in(folder_); }
  static std::vector<std::string> leftovers_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(".onsetra-")) names.push_back(name);
    }
    return names;
  }

  const onsetra::testing::TestFolder test_folder_{"onsetra-hostile-test"};
  const fs::path& folder_ = test_folder_.path();
};

// The address-space cap: the default limit of 256 MiB and room for the
// program itself. A reader that grows past the limit fails inside it.
// AddressSanitizer reserves terabytes of address space and cannot run under
// any cap, so the sanitizer build reads without one.
#ifdef ONSETRA_UNDER_SANITIZER
constexpr const char* kCap = "";
#else
constexpr const char* kCap = "ulimit -v 393216\n";  // 384 MiB
#endif

TEST_F(HostileEnvironment, EndlessAndHugeInputsAreRefusedWithOneLine) {
  const std::string read_error = "Unable to read Onsetra input: ";
  const std::string too_large = read_error + "input is larger than the limit of 256 MiB\n";
  const std::string not_utf8 = read_error + "stream did not contain valid UTF-8\n";
  const struct {
    const char* name;
    std::string script;
    std::string err;
  } rows[] = {
      {"endless zeros", R"(exec "$CLI" /dev/zero)", too_large},
      {"endless random bytes", R"(exec "$CLI" /dev/urandom)", not_utf8},
      {"an endless pipe on standard input", R"(yes '<a>' | "$CLI" -)", too_large},
      {"a /proc file that declares no size", R"(exec "$CLI" /proc/self/pagemap)", too_large},
      {"a sparse terabyte", R"(truncate -s 1T "$FOLDER/h.xml" && exec "$CLI" "$FOLDER/h.xml")",
       too_large},
      {"one byte over the limit",
       R"(truncate -s 268435457 "$FOLDER/h.xml" && exec "$CLI" "$FOLDER/h.xml")", too_large},
      {"a lower limit on the command line", R"(head -c 2097152 /dev/zero | "$CLI" --max-input 1 -)",
       read_error + "input is larger than the limit of 1 MiB\n"},
      {"text, then a byte that is not UTF-8, then no end",
       R"({ printf '<a>\377'; cat /dev/zero; } | "$CLI" -)", not_utf8},
      {"a closed standard input", R"(exec "$CLI" - <&-)",
       read_error + "Bad file descriptor (os error 9)\n"},
      {"a closed standard output", R"(exec "$CLI" "$INPUT" >&-)",
       "Unable to write the package to standard output.\n"},
      {"the help into a closed standard output", R"(exec "$CLI" --help >&-)",
       "Unable to write the help to standard output.\n"},
      {"the version into a full device", R"(exec "$CLI" --version >/dev/full)",
       "Unable to write the version to standard output.\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const Ending ending = run_script(kCap + row.script);
    EXPECT_EQ(ending.signal, 0);
    EXPECT_EQ(ending.status, 1);
    EXPECT_EQ(ending.out, "");
    EXPECT_EQ(ending.err, row.err);
  }
}

TEST_F(HostileEnvironment, RunningOutOfMemoryIsAMessageNotAnAbort) {
#ifdef ONSETRA_UNDER_SANITIZER
  GTEST_SKIP() << "needs the address-space cap, which AddressSanitizer cannot run under";
#endif
  // 240 MiB inside one comment: within the limit, but the text and expat's
  // copy of the open comment alone need more than the cap leaves.
  const Ending ending = run_script(std::string(kCap) + R"(
awk '/<known_evidence>/ { exit } { print }' "$INPUT" >"$FOLDER/big.xml"
{ printf '<!--'; head -c 251658240 /dev/zero | tr '\0' x; printf -- '-->\n'; } >>"$FOLDER/big.xml"
awk 'found || /<known_evidence>/ { found = 1; print }' "$INPUT" >>"$FOLDER/big.xml"
exec "$CLI" --continue "$FOLDER/big.xml")");
  EXPECT_EQ(ending.signal, 0);
  EXPECT_EQ(ending.status, 1);
  EXPECT_EQ(ending.out, "");
  // Where the allocation fails decides which of the two lines it is.
  EXPECT_TRUE(ending.err == "Not enough memory to process this input.\n" ||
              ending.err == "Malformed XML: out of memory\n")
      << ending.err;
}

// Runs the script in a mount namespace of its own whose /dev is a fresh tmpfs
// holding null, full, a FIFO, a link stdout and a read-only folder. Afterwards
// the script writes what /dev holds to $FOLDER/after.
constexpr const char* kPrivateDev = R"(
unshare -m sh -c '
  mount -t tmpfs tmpfs /dev || exit 97
  mknod -m 666 /dev/null c 1 3 && mknod -m 666 /dev/full c 1 7 && mkfifo /dev/fifo &&
    ln -s /proc/self/fd/1 /dev/stdout && mkdir /dev/ro && mount -t tmpfs -o ro tmpfs /dev/ro ||
    exit 97
  sh -c "$0"
  status=$?
  for name in /dev/.[!.]* /dev/*; do [ -e "$name" ] || [ -L "$name" ] && stat -c "%n: %F" "$name"; done >"$FOLDER/after"
  exit $status
' "$ROW"
)";

constexpr const char* kDevAsMade =
    "/dev/fifo: fifo\n/dev/full: character special file\n/dev/null: character special file\n"
    "/dev/ro: directory\n/dev/stdout: symbolic link\n";

// The machine's own devices, a shell's standard output and a read-only file
// system as destinations. A FIFO, a folder and one of the process's own
// descriptors as destinations are the file layer's cases (tests/fs), which
// need no private /dev.
TEST_F(HostileEnvironment, DevicesAreWrittenInPlaceNeverReplaced) {
  if (run_script("unshare -m true").status != 0) {
    GTEST_SKIP() << "no private mount namespace here (unshare -m needs root or a user namespace)";
  }
  const std::string save_error = "Unable to save Onsetra package: ";
  const struct {
    const char* name;
    std::string row;
    int status;
    std::string err{};
    std::optional<std::string> received{};  // in $FOLDER/received, when the row checks it
  } rows[] = {
      {.name = "/dev/full reports the full device",
       .row = R"("$CLI" -o /dev/full "$INPUT")",
       .status = 1,
       .err = save_error + "No space left on device (os error 28)\n"},
      {.name = "/dev/null takes the package",
       .row = R"("$CLI" -o /dev/null "$INPUT")",
       .status = 0},
      {.name = "/dev/stdout into a pipe",
       .row = R"("$CLI" -o /dev/stdout "$INPUT" | cat >"$FOLDER/received")",
       .status = 0,
       .received = golden()},
      {.name = "a read-only file system",
       .row = R"("$CLI" -o /dev/ro/package.xml "$INPUT")",
       .status = 1,
       .err = save_error + "Read-only file system (os error 30)\n"},
      // The link /dev/stdout dangles while descriptor 1 is closed; `>` fails
      // there, and the link itself is never what gets replaced.
      {.name = "/dev/stdout with standard output closed",
       .row = R"("$CLI" -o /dev/stdout "$INPUT" >&-)",
       .status = 1,
       .err = save_error + "No such file or directory (os error 2)\n"},
      // The shell's open file goes on: what is written after the package
      // lands in the same file, after it.
      {.name = "/dev/stdout appended to a log",
       .row =
           R"({ echo before; "$CLI" -o /dev/stdout "$INPUT"; echo after; } >>"$FOLDER/received")",
       .status = 0,
       .received = "before\n" + golden() + "after\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove(folder_ / "received");
    fs::remove(folder_ / "after");
    const Ending ending =
        run_script("ROW='" + row.row + "'\nexport CLI FOLDER INPUT ROW\n" + kPrivateDev);
    ASSERT_NE(ending.status, 97) << "the private /dev could not be made: " << ending.err;
    EXPECT_EQ(ending.status, row.status);
    EXPECT_EQ(ending.err, row.err);
    EXPECT_EQ(read_file(folder_ / "after"), kDevAsMade) << "/dev must hold what it held";
    if (row.received) {
      EXPECT_EQ(read_file(folder_ / "received"), *row.received);
    }
  }
}

TEST_F(HostileEnvironment, AnInterruptedSaveLeavesTheDestinationAndNothingElse) {
  if (!can_hold_saves()) GTEST_SKIP() << kNoStrace;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGKILL}) {
    SCOPED_TRACE(strsignal(signal));
    const fs::path destination = folder_ / "package.xml";
    std::ofstream(destination) << "previous package";
    const HeldSave save = start_held_save(destination);
    ASSERT_GT(save.tool, 0) << "the save was never held at its flush";
    ::kill(save.tool, signal);

    const Ending ending = finish_process(save.tracer, folder_);
    EXPECT_EQ(ending.signal, signal) << ending.err;
    EXPECT_EQ(read_file(destination), "previous package");
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
  }
}

// Everything after the folder is opened goes through that folder, wherever it
// moves meanwhile.
TEST_F(HostileEnvironment, ASaveWhoseFolderIsRenamedEndsInThatFolder) {
  if (!can_hold_saves()) GTEST_SKIP() << kNoStrace;
  fs::create_directory(folder_ / "before");
  std::ofstream(folder_ / "before" / "package.xml") << "previous package";
  const HeldSave save = start_held_save(folder_ / "before" / "package.xml");
  ASSERT_GT(save.tool, 0) << "the save was never held at its flush";
  fs::rename(folder_ / "before", folder_ / "after");

  const Ending ending = finish_process(save.tracer, folder_);
  EXPECT_EQ(ending.status, 0) << ending.err;
  EXPECT_EQ(read_file(folder_ / "after" / "package.xml"), golden());
  EXPECT_EQ(leftovers_in(folder_ / "after"), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(folder_ / "before"));
}

// A folder under `base` whose path, with a one-letter file name after it, is
// `length` bytes long; no name in it is longer than a file system allows.
fs::path deep_folder(const fs::path& base, std::size_t length) {
  constexpr std::size_t kLongestName = 255;
  constexpr std::size_t kNamePart = 200;
  const std::size_t folder_length = length - 2;  // "/p"
  std::string folder = base.string();
  while (folder.size() < folder_length) {
    const std::size_t room = folder_length - folder.size() - 1;
    folder += "/" + std::string(room > kLongestName ? kNamePart : room, 'd');
  }
  fs::create_directories(folder);
  return folder;
}

// Limits the system puts on a save end it as a message or as a saved
// package, never as a kill, and leave nothing beside the destination.
TEST_F(HostileEnvironment, ASaveAtTheSystemsLimitsEndsCleanly) {
  const fs::path deep = deep_folder(folder_, 4080) / "p";
  ASSERT_EQ(deep.string().size(), 4080u);
  const fs::path package = folder_ / "package.xml";
  const struct {
    const char* name;
    fs::path destination;
    std::string script;
    int status;
    std::string err{};
    std::string content;
  } rows[] = {
      {.name = "past the file-size limit",
       .destination = package,
       .script = R"(ulimit -f 1; exec "$CLI" -o "$FOLDER/package.xml" "$INPUT")",
       .status = 1,
       .err = "Unable to save Onsetra package: File too large (os error 27)\n",
       .content = "previous package"},
      {.name = "a path of 4,080 bytes",
       .destination = deep,
       .script = "exec \"$CLI\" -o '" + deep.string() + "' \"$INPUT\"",
       .status = 0,
       .content = golden()},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::ofstream(row.destination) << "previous package";
    const Ending ending = run_script(row.script);
    EXPECT_EQ(ending.signal, 0);
    EXPECT_EQ(ending.status, row.status);
    EXPECT_EQ(ending.err, row.err);
    EXPECT_EQ(read_file(row.destination), row.content);
    EXPECT_EQ(leftovers_in(row.destination.parent_path()), std::vector<std::string>{});
  }
}

// In a world-writable folder with the sticky bit, as /tmp is, anyone can plant
// a link under a name someone else will save to. The save follows such a link
// only when the saver or the folder's owner made it, the rule the kernel's
// protected_symlinks applies to opening, whether or not the machine has it on.
TEST_F(HostileEnvironment, ALinkInAStickyFolderIsFollowedOnlyForItsOwners) {
  if (::geteuid() != 0) GTEST_SKIP() << "links of another user can only be made by root";
  constexpr uid_t kRoot = 0;
  constexpr uid_t kNobody = 65534;
  const fs::path folder = folder_ / "shared";
  const fs::path victim = folder_ / "victim";
  const struct {
    const char* name;
    mode_t folder_mode;
    uid_t folder_owner;
    uid_t link_owner;
    bool through_a_second_link;  // of nobody's, in the same folder
    bool followed;
  } rows[] = {
      {"another user's link", 01777, kRoot, kNobody, false, false},
      {"the saver's own link", 01777, kRoot, kRoot, false, true},
      {"the folder owner's link", 01777, kNobody, kNobody, false, true},
      {"a folder without the sticky bit", 0777, kRoot, kNobody, false, true},
      {"a sticky folder only its owner writes", 01755, kRoot, kNobody, false, true},
      {"the saver's link to another user's link", 01777, kRoot, kRoot, true, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove_all(folder);
    fs::create_directory(folder);
    ASSERT_EQ(::chown(folder.c_str(), row.folder_owner, row.folder_owner), 0);
    ASSERT_EQ(::chmod(folder.c_str(), row.folder_mode), 0);
    std::ofstream(victim) << "secret";
    ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
    const fs::path link = folder / "package.xml";
    fs::path first_target = victim;
    if (row.through_a_second_link) {
      first_target = folder / "planted";
      fs::create_symlink(victim, first_target);
      ASSERT_EQ(::lchown(first_target.c_str(), kNobody, kNobody), 0);
    }
    fs::create_symlink(first_target, link);
    ASSERT_EQ(::lchown(link.c_str(), row.link_owner, row.link_owner), 0);

    const Ending ending = finish_process(
        start_process({ONSETRA_CLI, "-o", link.string(), example()}, folder_), folder_);
    EXPECT_EQ(ending.status, row.followed ? 0 : 1);
    EXPECT_EQ(
        ending.err,
        row.followed ? "" : "Unable to save Onsetra package: Permission denied (os error 13)\n");
    EXPECT_EQ(read_file(victim), row.followed ? golden() : "secret");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(leftovers_in(folder), std::vector<std::string>{});
  }
}

}  // namespace
