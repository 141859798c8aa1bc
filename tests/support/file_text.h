// Writing a fixture and reading a fixture or output file whole, byte for byte
// and never through the code under test, and naming where two texts part, so
// a mismatch against a golden file is readable. Shared by the test folders.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

namespace onsetra::testing {

// Writes the bytes exactly, replacing what the file held; a fixture that
// cannot be written fails the test.
inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) ADD_FAILURE() << "cannot write fixture " << path;
}

// The file's bytes; empty when it cannot be read.
inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// The file's bytes, or nothing when it cannot be read: for a test where an
// empty file and a missing one differ.
inline std::optional<std::string> read_existing_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// The first line where the two texts differ, both versions of it.
inline std::string first_difference(const std::string& expected, const std::string& actual) {
  std::istringstream expected_lines(expected);
  std::istringstream actual_lines(actual);
  std::string expected_line;
  std::string actual_line;
  for (int line = 1;; ++line) {
    const bool more_expected = static_cast<bool>(std::getline(expected_lines, expected_line));
    const bool more_actual = static_cast<bool>(std::getline(actual_lines, actual_line));
    if (!more_expected && !more_actual) return "texts differ only in their final line feed";
    if (expected_line != actual_line || more_expected != more_actual) {
      return "line " + std::to_string(line) +
             ":\n  expected: " + (more_expected ? expected_line : "<end>") +
             "\n  actual:   " + (more_actual ? actual_line : "<end>");
    }
  }
}

}  // namespace onsetra::testing
