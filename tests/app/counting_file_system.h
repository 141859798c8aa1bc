// The real file system, counting how often the commands read and write through
// it so tests can tell that a file was read once or never written.
#pragma once

#include <string>
#include <string_view>

#include "app/file_system.h"

namespace onsetra::testing {

class CountingFileSystem final : public FileSystem {
 public:
  int reads = 0;
  int writes = 0;

  std::expected<std::string, std::string> read_text(const std::string& path) override {
    ++reads;
    return real_.read_text(path);
  }

  std::expected<void, std::string> write_text(const std::string& path,
                                              std::string_view text) override {
    ++writes;
    return real_.write_text(path, text);
  }

 private:
  LocalFileSystem real_;
};

}  // namespace onsetra::testing
