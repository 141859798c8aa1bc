// The one writer of the process's standard output and error, for both front
// ends: the tool's packages, classifications, help and messages, and the agent
// server's protocol lines and messages. The same on every platform; each
// platform writes in a file of its own (posix_standard_streams.cpp,
// windows_standard_streams.cpp).
#pragma once

#include <string_view>

namespace onsetra {

enum class StandardStream { Output, Error };

// Writes all of `text` (UTF-8) to the stream, retrying interrupted and partial
// writes, and leaves nothing of it buffered. A file, a pipe or a terminal gets
// the bytes unchanged (on Windows through the C runtime's stream, in the mode
// the process entry set for it). A Windows console gets the text as UTF-16
// through the console's own call, so that text beyond ASCII reads right
// whatever the console's code page. False when not all of it was written.
bool write_standard_stream(StandardStream stream, std::string_view text);

}  // namespace onsetra
