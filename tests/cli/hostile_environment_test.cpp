// onsetra-cli against inputs and destinations that fight back: endless and
// huge inputs (under an address-space cap, so that a regression cannot take
// the machine down), devices and FIFOs as destinations (inside a private mount
// namespace with its own /dev, so that the machine's devices are never
// touched), saves interrupted by a signal (held at their flush by strace), and
// files owned by another user.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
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

class HostileEnvironment : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = onsetra::testing::fresh_test_folder("onsetra-hostile-test"); }
  void TearDown() override { fs::remove_all(folder_); }

  // Runs a shell script with CLI, FOLDER and INPUT set.
  Ending run_script(const std::string& script) {
    const std::string with_names = "CLI='" + std::string(ONSETRA_CLI) + "' FOLDER='" +
                                   folder_.string() + "' INPUT='" + example() + "'\n" + script;
    return finish_process(start_process({"/bin/sh", "-c", with_names}, folder_), folder_);
  }

  static std::string example() {
    return std::string(ONSETRA_SOURCE_DIR) + "/examples/new-increment.xml";
  }
  static std::string golden() {
    return read_file(std::string(ONSETRA_SOURCE_DIR) + "/tests/golden/new-increment.package.xml");
  }

  // The names in the folder that the tool may have left: its temporary files.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(".onsetra-")) names.push_back(name);
    }
    return names;
  }

  fs::path folder_;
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

TEST_F(HostileEnvironment, DevicesAndFifosAreWrittenInPlaceNeverReplaced) {
  if (run_script("unshare -m true").status != 0) {
    GTEST_SKIP() << "no private mount namespace here (unshare -m needs root or a user namespace)";
  }
  const std::string save_error = "Unable to save Onsetra package: ";
  const struct {
    const char* name;
    std::string row;
    int status;
    std::string err;
    bool package_received;  // in $FOLDER/received
  } rows[] = {
      {"/dev/full reports the full device", R"("$CLI" -o /dev/full "$INPUT")", 1,
       save_error + "No space left on device (os error 28)\n", false},
      {"/dev/null takes the package", R"("$CLI" -o /dev/null "$INPUT")", 0, "", false},
      {"a FIFO passes the package to its reader",
       R"(timeout 10 cat /dev/fifo >"$FOLDER/received" & "$CLI" -o /dev/fifo "$INPUT"; s=$?; wait; exit $s)",
       0, "", true},
      {"/dev/stdout into a pipe", R"("$CLI" -o /dev/stdout "$INPUT" | cat >"$FOLDER/received")", 0,
       "", true},
      {"a folder stays an error", R"("$CLI" -o /dev "$INPUT")", 1,
       save_error + "Is a directory (os error 21)\n", false},
      {"a read-only file system", R"("$CLI" -o /dev/ro/package.xml "$INPUT")", 1,
       save_error + "Read-only file system (os error 30)\n", false},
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
    if (row.package_received) {
      EXPECT_EQ(read_file(folder_ / "received"), golden());
    }
  }
}

// The children of a process, as the kernel lists them.
std::vector<pid_t> children_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::vector<pid_t> children;
  for (pid_t child = 0; in >> child;) children.push_back(child);
  return children;
}

TEST_F(HostileEnvironment, AnInterruptedSaveLeavesTheDestinationAndNothingElse) {
  if (run_script("command -v strace >/dev/null").status != 0) {
    GTEST_SKIP() << "strace is not installed (scripts/install-deps.sh installs it)";
  }
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    const fs::path destination = folder_ / "package.xml";
    std::ofstream(destination) << "previous package";
    // strace holds the tool for three seconds where it flushes the new file;
    // the signal arrives in that time.
    const pid_t tracer = start_process(
        {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=fsync", "-e",
         "inject=fsync:delay_enter=3000000", ONSETRA_CLI, "-o", destination.string(), example()},
        folder_);
    ASSERT_GT(tracer, 0);
    std::vector<pid_t> tool;
    for (int wait = 0; wait < 500 && (tool.empty() || leftovers().empty()); ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      tool = children_of(tracer);
    }
    ASSERT_EQ(tool.size(), 1u);
    ASSERT_EQ(leftovers().size(), 1u) << "the save never started";
    ::kill(tool.front(), signal);

    // strace ends the way the tool ended.
    const Ending ending = finish_process(tracer, folder_);
    EXPECT_EQ(ending.signal, signal) << ending.err;
    EXPECT_EQ(read_file(destination), "previous package");
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
  }
}

TEST_F(HostileEnvironment, AReplacedFileKeepsItsOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "a file of another user can only be made by root";
  const fs::path destination = folder_ / "package.xml";
  std::ofstream(destination) << "previous package";
  ASSERT_EQ(::chown(destination.c_str(), 65534, 65534), 0);  // nobody:nogroup
  ASSERT_EQ(::chmod(destination.c_str(), 0640), 0);

  const Ending ending = finish_process(
      start_process({ONSETRA_CLI, "-o", destination.string(), example()}, folder_), folder_);
  EXPECT_EQ(ending.status, 0) << ending.err;
  struct stat info {};
  ASSERT_EQ(::stat(destination.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 65534u);
  EXPECT_EQ(info.st_gid, 65534u);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(read_file(destination), golden());
}

}  // namespace
