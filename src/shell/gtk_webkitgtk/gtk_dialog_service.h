// The commands' dialogs as GTK shows them: the platform's file choosers and a
// message dialog, each run to completion in a nested main loop so the handler
// blocks while the window keeps drawing.
#pragma once

#include <gtk/gtk.h>

#include "shell/dialog_service.h"

namespace onsetra::gtk {

class GtkDialogService final : public DialogService {
 public:
  // The dialogs are modal over `window` once it is set; before that they stand alone.
  void set_parent_window(GtkWindow* window) { parent_ = window; }

  std::optional<PickedItem> pick_file_to_open(const std::vector<FileFilter>& filters) override;
  std::optional<PickedItem> pick_file_to_save(const std::string& default_file_name,
                                              const std::vector<FileFilter>& filters) override;
  bool ask_yes_no(const std::string& title, const std::string& text) override;

 private:
  GtkWindow* parent_ = nullptr;
};

}  // namespace onsetra::gtk
