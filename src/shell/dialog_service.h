// The blocking native dialogs a shell offers the code it hosts. Kept free of any
// toolkit: each backend supplies its own, and code using them can be tested with
// a scripted service.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace onsetra {

struct FileFilter {
  std::string name;                     // e.g. "Onsetra XML"
  std::vector<std::string> extensions;  // without the dot, e.g. {"xml"}
};

// A picked item that the system could not map to a local path (a remote URI).
struct NonLocalLocation {
  std::string uri;
};

struct LocalPath {
  std::string path;
};

using PickedItem = std::variant<LocalPath, NonLocalLocation>;

class DialogService {
 public:
  virtual ~DialogService() = default;

  // Each call blocks until the user closes the dialog. Nothing picked (the
  // dialog was cancelled or closed) is std::nullopt.
  virtual std::optional<PickedItem> pick_file_to_open(const std::vector<FileFilter>& filters) = 0;
  virtual std::optional<PickedItem> pick_file_to_save(const std::string& default_file_name,
                                                      const std::vector<FileFilter>& filters) = 0;
  // An information message with Yes and No; true only when the user chose Yes.
  virtual bool ask_yes_no(const std::string& title, const std::string& text) = 0;
};

}  // namespace onsetra
