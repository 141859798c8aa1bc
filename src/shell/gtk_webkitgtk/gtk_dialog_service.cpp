#include "shell/gtk_webkitgtk/gtk_dialog_service.h"

#include <string>

#include "shell/gtk_webkitgtk/gobject_ptr.h"

namespace onsetra::gtk {
namespace {

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const FileFilter& filter : filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();  // floating; the chooser sinks it
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const std::string& extension : filter.extensions) {
      gtk_file_filter_add_pattern(gtk_filter, ("*." + extension).c_str());
    }
    gtk_file_chooser_add_filter(chooser, gtk_filter);
  }
}

// Runs the chooser and reports what it picked. A location the system cannot map
// to a local file (a network share browsed through GVfs, for example) has no
// path; the commands refuse it by name rather than guessing one.
std::optional<PickedItem> run_chooser(GtkFileChooserNative* native) {
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  const gint response = gtk_native_dialog_run(GTK_NATIVE_DIALOG(native));
  if (response != GTK_RESPONSE_ACCEPT) return std::nullopt;
  const GObjectPtr<GFile> file{gtk_file_chooser_get_file(GTK_FILE_CHOOSER(native))};
  if (!file) return std::nullopt;
  if (const GCharPtr path{g_file_get_path(file.get())}) return LocalPath{path.get()};
  const GCharPtr uri{g_file_get_uri(file.get())};
  return NonLocalLocation{uri ? uri.get() : ""};
}

}  // namespace

std::optional<PickedItem> GtkDialogService::pick_file_to_open(
    const std::vector<FileFilter>& filters) {
  // No title: the chooser's own default caption names the action.
  const GObjectPtr<GtkFileChooserNative> native{gtk_file_chooser_native_new(
      nullptr, parent_, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr)};
  add_filters(GTK_FILE_CHOOSER(native.get()), filters);
  return run_chooser(native.get());
}

std::optional<PickedItem> GtkDialogService::pick_file_to_save(
    const std::string& default_file_name, const std::vector<FileFilter>& filters) {
  const GObjectPtr<GtkFileChooserNative> native{gtk_file_chooser_native_new(
      nullptr, parent_, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr)};
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native.get());
  add_filters(chooser, filters);
  gtk_file_chooser_set_current_name(chooser, default_file_name.c_str());
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  return run_chooser(native.get());
}

bool GtkDialogService::ask_yes_no(const std::string& title, const std::string& text) {
  GtkWidget* dialog = gtk_message_dialog_new(parent_, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO,
                                             GTK_BUTTONS_YES_NO, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  // Closing the dialog any other way than with Yes (Escape, the close button)
  // gives a response other than GTK_RESPONSE_YES, which is a No.
  const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  return response == GTK_RESPONSE_YES;
}

}  // namespace onsetra::gtk
