// The command line of onsetra-mcp: the folders input_path may read, as a
// person repeats --allow and as an MCP Bundle's host expands a list of folders
// after one --allow.
#include "mcp/server_options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace onsetra::mcp {
namespace {

std::expected<ServerOptions, std::string> parse(std::vector<std::string> args) {
  args.insert(args.begin(), "onsetra-mcp");
  std::vector<const char*> argv(args.size());
  std::ranges::transform(args, argv.begin(), [](const std::string& arg) { return arg.c_str(); });
  return parse_server_options(static_cast<int>(argv.size()), argv.data());
}

TEST(ServerOptions, AllowedFoldersAsGivenOrTheMistake) {
  using Folders = std::vector<std::string>;
  const struct {
    std::vector<std::string> args;
    Folders folders;
    std::string mistake;  // empty when accepted
  } cases[] = {
      {{}, {}, ""},
      {{"--allow", "/a"}, {"/a"}, ""},
      {{"--allow", "/a", "--allow", "/b"}, {"/a", "/b"}, ""},
      {{"--allow", "/a", "/b", "/c"}, {"/a", "/b", "/c"}, ""},
      {{"--allow=/a", "/b"}, {"/a", "/b"}, ""},
      {{"--allow", "/a", "/b", "--max-input", "3"}, {"/a", "/b"}, ""},
      {{"--allow", "C:\\Users\\me", "D:\\work"}, {"C:\\Users\\me", "D:\\work"}, ""},
      // The first folder is the option's value whatever it looks like; only
      // the ones after it stop at the next option.
      {{"--allow", "-odd"}, {"-odd"}, ""},
      {{"--allow", "/a", "-odd"}, {}, "unknown argument '-odd'"},
      {{"--allow"}, {}, "--allow needs a folder"},
      {{"--allow", ""}, {}, "--allow needs a folder"},
      {{"/a"}, {}, "unknown argument '/a'"},
      {{"--max-input", "3", "/a"}, {}, "unknown argument '/a'"},
  };
  for (const auto& c : cases) {
    const auto options = parse(c.args);
    std::string label;
    for (const auto& arg : c.args) label += arg + ' ';
    if (c.mistake.empty()) {
      ASSERT_TRUE(options.has_value()) << label << ": " << options.error();
      EXPECT_EQ(options->allowed_folders, c.folders) << label;
    } else {
      ASSERT_FALSE(options.has_value()) << label;
      EXPECT_EQ(options.error(), c.mistake) << label;
    }
  }
}

}  // namespace
}  // namespace onsetra::mcp
