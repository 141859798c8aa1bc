// A fresh folder per test, removed with everything in it when the test ends,
// plus the few file helpers the command tests share.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace onsetra::testing {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::string path_of(std::string_view name) const { return (root_ / name).string(); }
  // The names directly inside the folder, sorted.
  std::vector<std::string> entries() const;

 private:
  std::filesystem::path root_;
};

// Writes the bytes exactly; the helpers never go through the code under test.
void write_bytes(const std::string& path, std::string_view bytes);
// The whole file's bytes, or nothing when it cannot be read.
std::optional<std::string> read_bytes(const std::string& path);

}  // namespace onsetra::testing
