// The atomic replace of one regular file, or the creation of a missing one,
// in a folder the save holds open: the bytes go to a new file in that folder,
// are flushed to disk and only then take the name.
#pragma once

#include <sys/stat.h>

#include <expected>
#include <string>
#include <string_view>

namespace onsetra::posix {

// How the new file is made: unnamed wherever the file system allows it, or
// always as a named temporary, the way file systems without O_TMPFILE get it
// (so that tests can take that way on any file system).
enum class NewFile { UnnamedWherePossible, Named };

// Gives `name` in the folder open as `folder` (a descriptor, O_PATH will do)
// the content `text`. `replaced` is the file the name holds now, whose mode,
// owner and group the new file takes, or nullptr when there is none. On
// failure the name is left as it was and nothing else remains in the folder.
std::expected<void, std::string> replace_in_folder(
    int folder, const std::string& name, const struct stat* replaced, std::string_view text,
    NewFile new_file = NewFile::UnnamedWherePossible);

}  // namespace onsetra::posix
