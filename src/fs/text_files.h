// Whole-file reading and writing for the command-line tool and the desktop
// commands. Failures describe the system error as "{message} (os error {code})",
// or "stream did not contain valid UTF-8" for text that is not UTF-8.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace onsetra {

// Reads the whole file and checks that its bytes are valid UTF-8. The text is
// returned exactly as stored: no byte-order mark removal, no line-end change.
std::expected<std::string, std::string> read_text_file(const std::string& path);

// Reads a whole stream (used for standard input) with the same checks.
std::expected<std::string, std::string> read_text_from_fd(int fd);

// Writes `text` to `path` atomically: the bytes go to a new file in the same
// folder, are flushed to disk and then renamed over `path`. On failure `path`
// is left exactly as it was and no temporary file remains. An existing file
// keeps its permission bits.
std::expected<void, std::string> write_text_file_atomic(const std::string& path,
                                                        std::string_view text);

// True when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

}  // namespace onsetra
