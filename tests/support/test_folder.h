// A fresh, empty folder for the running test under the system's temporary
// folder, named after this process and the test so parallel runs never share
// one, and removed with everything in it when the test is done with it.
// Shared by the test folders.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace onsetra::testing {

class TestFolder {
 public:
  // Empties (or creates) "{prefix}-{pid}-{test name}".
  explicit TestFolder(const std::string& prefix)
      : root_(std::filesystem::temp_directory_path() /
              (prefix + "-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
  }
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;
  ~TestFolder() {
    std::error_code error;
    std::filesystem::remove_all(root_, error);
    if (error) ADD_FAILURE() << "cannot remove " << root_ << ": " << error.message();
  }

  const std::filesystem::path& path() const { return root_; }
  std::string path_of(std::string_view name) const { return (root_ / name).string(); }

  // The names directly inside the folder, sorted, so a test sees anything
  // left behind.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(root_)) {
      names.push_back(entry.path().filename().string());
    }
    std::ranges::sort(names);
    return names;
  }

 private:
  std::filesystem::path root_;
};

}  // namespace onsetra::testing
