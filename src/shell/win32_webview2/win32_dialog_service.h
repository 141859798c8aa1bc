// The dialogs on Windows: the system's common item dialogs for opening and
// saving, and a message box for the Yes/No question. Windows builds only.
#pragma once

#include <windows.h>

#include "shell/dialog_service.h"

namespace onsetra::win32 {

class Win32DialogService final : public DialogService {
 public:
  // Dialogs are modal over `owner` once it is set; before, they have none.
  void set_owner(HWND owner) { owner_ = owner; }

  std::optional<PickedItem> pick_file_to_open(const std::vector<FileFilter>& filters) override;
  std::optional<PickedItem> pick_file_to_save(const std::string& default_file_name,
                                              const std::vector<FileFilter>& filters) override;
  bool ask_yes_no(const std::string& title, const std::string& text) override;

 private:
  HWND owner_ = nullptr;
};

}  // namespace onsetra::win32
