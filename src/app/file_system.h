// Whole-file access for the commands, behind an interface so tests can watch
// how often a file is read and shells could supply their own.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace onsetra {

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // The error texts are the bare descriptions, e.g. "No such file or directory
  // (os error 2)"; the commands add their own prefix.
  virtual std::expected<std::string, std::string> read_text(const std::string& path) = 0;
  virtual std::expected<void, std::string> write_text(const std::string& path,
                                                      std::string_view text) = 0;
};

// The real file system: UTF-8 checked reads of regular files, and atomic
// writes.
class LocalFileSystem final : public FileSystem {
 public:
  std::expected<std::string, std::string> read_text(const std::string& path) override;
  std::expected<void, std::string> write_text(const std::string& path,
                                              std::string_view text) override;
};

}  // namespace onsetra
