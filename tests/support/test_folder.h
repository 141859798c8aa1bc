// A fresh, empty folder for the running test under the system's temporary
// folder, named after this process and the test so parallel runs never share
// one. Shared by the test folders.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace onsetra::testing {

// Empties (or creates) "{prefix}-{pid}-{test name}" and returns its path.
inline std::filesystem::path fresh_test_folder(const std::string& prefix) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      (prefix + "-" + std::to_string(::getpid()) + "-" +
       ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

}  // namespace onsetra::testing
