/*
 * Checks the helpers that serve the page from memory, and the assets built into the program. The
 * first two tests feed small literal tables to the type lookup and the path lookup. The last two
 * take the built-in sets and compare them with outside references: the page files in the source
 * folder, read at run time, and the PNG signature.
 */
#include "shell/asset_set.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

#include "shell/built_in_files.h"

namespace onsetra {
namespace {

TEST(AssetSet, MimeTypeComesFromTheName) {
  // Only the last extension counts: "/main.js.map" ends in .map, so it gets the fallback type
  // although .js appears in it.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/index.html", "text/html"},
      {"/main.js", "text/javascript"},
      {"/styles.css", "text/css"},
      {"/logo.svg", "image/svg+xml"},
      {"/onsetra-16.png", "image/png"},
      {"/data.json", "application/json"},
      {"/main.js.map", "application/octet-stream"},
      {"/README", "application/octet-stream"},
      {"/", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(mime_type_for(path), type) << path;
}

TEST(AssetSet, FindsByWholePathOnly) {
  // The length 3 is spelled out because a view built from the bare literal would end at the NUL
  // and hold one byte.
  const Asset assets[] = {{"/index.html", "<p>"}, {"/main.js", std::string_view{"a\0b", 3}}};
  ASSERT_NE(find_asset(assets, "/main.js"), nullptr);
  EXPECT_EQ(find_asset(assets, "/main.js")->bytes.size(), 3u);
  EXPECT_EQ(find_asset(assets, "/index.html")->bytes, "<p>");
  for (const std::string_view missing : {"index.html", "/main", "/main.js/", "/INDEX.HTML", ""}) {
    EXPECT_EQ(find_asset(assets, missing), nullptr) << missing;
  }
}

// The program carries exactly the page's three files, byte for byte as in ui/.
TEST(BuiltInFiles, PageIsTheThreeFilesOfUi) {
  const AssetSet page = built_in_page();
  ASSERT_EQ(page.size(), 3u);
  for (const std::string_view name : {"index.html", "main.js", "styles.css"}) {
    std::string asset_path{"/"};
    asset_path += name;
    const Asset* asset = find_asset(page, asset_path);
    ASSERT_NE(asset, nullptr) << name;
    // asset_path already begins with a slash, so it joins straight onto the folder name.
    std::ifstream file(ONSETRA_UI_DIR + asset_path, std::ios::binary);
    const std::string on_disk{std::istreambuf_iterator<char>(file), {}};
    // A file that cannot be opened reads as empty, so this catches a wrong folder before the
    // comparison.
    EXPECT_FALSE(on_disk.empty()) << name;
    EXPECT_EQ(asset->bytes, on_disk) << name;
  }
}

TEST(BuiltInFiles, IconsArePngImages) {
  const AssetSet icons = built_in_icons();
  EXPECT_EQ(icons.size(), 6u);
  for (const Asset& icon : icons) {
    EXPECT_TRUE(icon.bytes.starts_with("\x89PNG\r\n\x1a\n")) << icon.path;
  }
}

}  // namespace
}  // namespace onsetra
