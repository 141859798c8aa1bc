// Lets the user pick a destination and writes the package text there byte for
// byte. The write replaces the file atomically, so a failed save never leaves a
// half-written package in place of a good one.
#include <string>
#include <variant>

#include "app/commands.h"
#include "app/file_system.h"
#include "fs/text_files.h"
#include "shell/dialog_service.h"

namespace onsetra {

CommandAnswer save_onsetra_package(DialogService& dialogs, FileSystem& files,
                                   std::string_view xml) {
  const auto picked =
      dialogs.pick_file_to_save("onsetra-package.xml", {FileFilter{"XML", {"xml"}}});
  if (!picked) return std::string("SAVE_CANCELLED");
  const auto* local = std::get_if<LocalPath>(&*picked);
  if (local == nullptr) {
    return std::unexpected("The selected destination is not a local file path.");
  }

  if (auto written = files.write_text(local->path, xml); !written) {
    return std::unexpected(std::string(kSaveFailurePrefix) + written.error());
  }
  return std::string("PACKAGE_SAVED");
}

}  // namespace onsetra
