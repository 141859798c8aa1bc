// Where the agent server may read input_path from, and what it reads there.
#include "mcp/input_access.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/test_folder.h"

namespace onsetra::mcp {
namespace {

namespace fs = std::filesystem;

TEST(InputAccess, ComparesFoldersByWholeNames) {
  const struct {
    std::string path;
    std::string folder;
    bool within;
  } cases[] = {
      {"/a/b/c.xml", "/a/b", true}, {"/a/b", "/a/b", true}, {"/a/bc/d.xml", "/a/b", false},
      {"/a/d.xml", "/a/b", false},  {"/x.xml", "/", true},  {"/a", "/a/b", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_within(c.path, c.folder), c.within) << c.path << " in " << c.folder;
  }
}

TEST(InputAccess, SharesOnlyTheFoldersBothSetsAllow) {
  using Folders = std::vector<fs::path>;
  const struct {
    Folders allowed;
    Folders roots;
    Folders common;
  } cases[] = {
      {{"/home/me"}, {"/home/me/project"}, {"/home/me/project"}},
      {{"/home/me/project"}, {"/home"}, {"/home/me/project"}},
      {{"/home/me"}, {"/srv", "/home/me"}, {"/home/me"}},
      {{"/home/me"}, {"/home/mel"}, {}},
      {{"/home/me"}, {}, {}},
      {{"/a", "/b"}, {"/", "/a/x"}, {"/a", "/b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(common_folders(c.allowed, c.roots), c.common);
}

TEST(InputAccess, ReadsFileUrisAsLocalPaths) {
  const struct {
    std::string uri;
    std::string path;  // empty: not a local path
  } cases[] = {
      {"file:///home/me/project", "/home/me/project"},
      {"FILE:///home/me", "/home/me"},
      {"file://localhost/srv/x", "/srv/x"},
      {"file:///home/me/my%20project", "/home/me/my project"},
      {"file:///home/caf%C3%A9", "/home/caf\xC3\xA9"},
      {"file:///a?query#frag", "/a"},
      {"file://server/share", ""},
      {"https://example.com/a", ""},
      {"file:///bad%zz", ""},
      {"file:///cut%2", ""},
      {"file:///nul%00x", ""},
      {"file:relative", ""},
      {"file:/home/me/project", "/home/me/project"},
      {"File:/srv/x%20y", "/srv/x y"},
      {"file:", ""},
  };
  for (const auto& c : cases) {
    const auto path = path_of_file_uri(c.uri);
    EXPECT_EQ(path ? utf8_of(*path) : "", c.path) << c.uri;
  }
}

class InputPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ / "allowed" / "inner");
    fs::create_directories(root_ / "outside");
    std::ofstream(root_ / "allowed" / "in.xml") << "<a/>";
    std::ofstream(root_ / "allowed" / "inner" / "deep.xml") << "<b/>";
    std::ofstream(root_ / "outside" / "secret.xml") << "<s/>";
    std::ofstream(root_ / "allowed" / "big.xml") << std::string(2 << 20, 'x');
    fs::create_symlink(root_ / "outside" / "secret.xml", root_ / "allowed" / "link.xml");
    fs::create_symlink(root_ / "outside", root_ / "allowed" / "door");
    fs::create_symlink(root_ / "allowed" / "in.xml", root_ / "outside" / "back.xml");
    ASSERT_EQ(::mkfifo((root_ / "allowed" / "pipe").c_str(), 0600), 0);
    access_.allowed_folders = {root_ / "allowed"};
    access_.max_input_bytes = std::size_t{1} << 20;
  }
  std::string in(const std::string& relative) const { return (root_ / relative).string(); }

  const onsetra::testing::TestFolder folder_{"onsetra-input-access"};
  const ClientRoots allowed_root_{
      {"file://" + (fs::canonical(folder_.path()) / "allowed").string()}, ""};
  // Resolved, as the access rules compare resolved paths.
  const fs::path root_ = fs::canonical(folder_.path());
  InputAccess access_;
};

// Every refusal is at once: nothing here may block, whatever the path names.
TEST_F(InputPathTest, ReadsRegularFilesInsideTheAllowedFoldersOnly) {
  const std::string outside =
      "input_path is outside the folders this server may read (" + in("allowed") + ")";
  const std::string not_regular = "Unable to read Onsetra input: not a regular file";
  const struct {
    std::string path;
    std::string expected;  // the text, or the start of the refusal
    bool read;
  } cases[] = {
      {in("allowed/in.xml"), "<a/>", true},
      {in("allowed/inner/deep.xml"), "<b/>", true},
      {in("allowed/inner/../in.xml"), "<a/>", true},
      {in("outside/back.xml"), "<a/>", true},  // a link into the folder is its target
      {in("outside/secret.xml"), outside, false},
      {in("allowed/../outside/secret.xml"), outside, false},
      {in("allowed/link.xml"), outside, false},
      {in("allowed/door/secret.xml"), outside, false},
      // How the file layer refuses what is not a regular file, and that it
      // does so before the folders are looked at, its own tests hold
      // (tests/fs); here, that its refusals reach the caller as read failures.
      {in("allowed/missing.xml"), "Unable to read Onsetra input: No such file or directory", false},
      {in("allowed/pipe"), not_regular, false},
      {in("allowed/big.xml"),
       "Unable to read Onsetra input: input is larger than the limit of 1 MiB", false},
  };
  for (const auto& c : cases) {
    const auto text = read_input_path(c.path, access_, nullptr);
    ASSERT_EQ(text.has_value(), c.read) << c.path << ": " << (text ? *text : text.error());
    if (c.read) {
      EXPECT_EQ(*text, c.expected);
    } else {
      EXPECT_TRUE(text.error().starts_with(c.expected)) << c.path << ": " << text.error();
    }
  }
}

TEST_F(InputPathTest, NarrowsTheAllowedFoldersToTheClientsRoots) {
  const std::string file = in("allowed/in.xml");
  const std::string deep = in("allowed/inner/deep.xml");
  const std::string inner_uri = "file://" + in("allowed/inner");
  const struct {
    ClientRoots roots;
    std::string path;
    bool read;
  } cases[] = {
      {{{"file://" + in("allowed")}, ""}, file, true},
      {{{"file://" + root_.string()}, ""}, file, true},
      {{{inner_uri}, ""}, deep, true},
      {{{inner_uri}, ""}, file, false},
      {{{"file://" + in("outside")}, ""}, file, false},
      {{{}, ""}, file, true},  // an empty list narrows nothing
      {{{"https://example.com/"}, ""}, file, false},
      {{{"file://" + in("allowed")}, "the client did not list its roots (no)"}, file, false},
  };
  for (const auto& c : cases) {
    const auto text = read_input_path(c.path, access_, &c.roots);
    EXPECT_EQ(text.has_value(), c.read) << c.path << " " << (text ? "" : text.error());
  }
  const ClientRoots failed{{}, "the client did not list its roots (no)"};
  EXPECT_EQ(read_input_path(file, access_, &failed).error(),
            "input_path cannot be read: the client did not list its roots (no). Give the "
            "document as input_xml instead.");
}

// What was opened decides: `..` is the system's, after the component before
// it, so a component that does not exist ends the path there, and a name that
// leads out through a link is refused however it is spelt.
TEST_F(InputPathTest, DecidesOnTheFileOpenedNotOnItsName) {
  const std::string outside =
      "input_path is outside the folders this server may read (" + in("allowed") + ")";
  const std::string missing = "Unable to read Onsetra input: No such file or directory";
  const struct {
    std::string path;
    std::string expected;  // the start of the refusal
  } cases[] = {
      {in("allowed/nonexistent/../link.xml"), missing},
      {in("allowed/in.xml/../link.xml"), "Unable to read Onsetra input: Not a directory"},
      {in("allowed/nonexistent/../../outside/secret.xml"), outside},
      {in("allowed/door/../allowed/link.xml"), outside},
      {in("allowed/inner/../link.xml"), outside},
      {in("allowed/door/../outside/secret.xml"), outside},
      {in("outside/missing.xml"), outside},  // nothing told of what lies outside
  };
  for (const auto& c : cases) {
    for (const ClientRoots* roots : {static_cast<const ClientRoots*>(nullptr), &allowed_root_}) {
      const auto text = read_input_path(c.path, access_, roots);
      ASSERT_FALSE(text.has_value()) << c.path << " read " << *text;
      EXPECT_TRUE(text.error().starts_with(c.expected)) << c.path << ": " << text.error();
    }
  }
}

// Names swapped while calls read: a file with a link to a file outside, a
// folder with a link to a folder outside. Whatever the timing, no call reads
// what lies outside.
TEST_F(InputPathTest, NoSwapBetweenCheckAndReadLeaksAFileOutside) {
  fs::create_directories(root_ / "allowed" / "folder");
  std::ofstream(root_ / "allowed" / "folder" / "secret.xml") << "<a/>";
  std::ofstream(root_ / "allowed" / "swapped.xml") << "<a/>";
  fs::create_symlink(root_ / "outside" / "secret.xml", root_ / "allowed" / "other.xml");
  fs::create_symlink(root_ / "outside", root_ / "allowed" / "other-folder");
  const struct {
    std::string name;
    std::string other;
    std::string path;
  } swaps[] = {
      {"allowed/swapped.xml", "allowed/other.xml", in("allowed/swapped.xml")},
      {"allowed/folder", "allowed/other-folder", in("allowed/folder/secret.xml")},
  };
  constexpr int kCalls = 4000;
  for (const auto& swap : swaps) {
    std::atomic<bool> done = false;
    std::atomic<int> exchanges = 0;
    std::thread swapper([&] {
      const std::string one = in(swap.name);
      const std::string other = in(swap.other);
      while (!done) {
        if (::renameat2(AT_FDCWD, one.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE) == 0) {
          ++exchanges;
        }
      }
    });
    int read = 0;
    int leaked = 0;
    for (int i = 0; i < kCalls; ++i) {
      const auto text = read_input_path(swap.path, access_, &allowed_root_);
      if (text && *text == "<s/>") ++leaked;
      if (text) ++read;
    }
    done = true;
    swapper.join();
    EXPECT_EQ(leaked, 0) << swap.path << ": " << read << " read of " << kCalls;
    EXPECT_GT(exchanges, 0) << swap.path;
  }
}

// The roots are worked out once when they arrive; an empty list narrows
// nothing, a list longer than the server takes names no folder.
TEST_F(InputPathTest, SettlesTheClientsRootsOnce) {
  const std::string file = in("allowed/in.xml");
  ClientRoots empty;
  settle_roots(empty, access_);
  ASSERT_TRUE(empty.folders.has_value());
  EXPECT_EQ(*empty.folders, std::vector<fs::path>{root_ / "allowed"});
  EXPECT_TRUE(read_input_path(file, access_, &empty).has_value());

  ClientRoots inner({"file:" + in("allowed/inner"), "file://" + in("allowed/inner/x")}, "");
  settle_roots(inner, access_);
  EXPECT_EQ(*inner.folders, std::vector<fs::path>{root_ / "allowed" / "inner"});
  EXPECT_FALSE(read_input_path(file, access_, &inner).has_value());
  EXPECT_TRUE(read_input_path(in("allowed/inner/deep.xml"), access_, &inner).has_value());
  // Settled folders are what a call goes by, not the URIs again.
  inner.uris.clear();
  EXPECT_FALSE(read_input_path(file, access_, &inner).has_value());

  ClientRoots many(std::vector<std::string>(kMostClientRoots + 1, "file://" + in("allowed")), "");
  settle_roots(many, access_);
  EXPECT_EQ(read_input_path(file, access_, &many).error(),
            "input_path cannot be read: the client listed 4097 roots, more than the 4096 this "
            "server takes. Give the document as input_xml instead.");
}

TEST_F(InputPathTest, AllowsOnlyFoldersThatExist) {
  EXPECT_EQ(canonical_folder(in("allowed/inner/..")), root_ / "allowed");
  EXPECT_EQ(canonical_folder(in("allowed/in.xml")).error(), "not a folder");
  EXPECT_EQ(canonical_folder(in("nowhere")).error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace onsetra::mcp
