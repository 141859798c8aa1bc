#include "shell/win32_webview2/win32_dialog_service.h"

#include <shobjidl.h>

#include <string>

#include "fs/windows_text.h"
#include "shell/win32_webview2/com_ref.h"

namespace onsetra::win32 {
namespace {

// The dialog keeps pointers into these until it is shown, so they live as long
// as the dialog call.
struct FilterTexts {
  std::vector<std::wstring> names;
  std::vector<std::wstring> patterns;
  std::vector<COMDLG_FILTERSPEC> specs;
};

FilterTexts filter_texts(const std::vector<FileFilter>& filters) {
  FilterTexts texts;
  for (const FileFilter& filter : filters) {
    std::wstring pattern;
    for (const std::string& extension : filter.extensions) {
      if (!pattern.empty()) pattern += L';';
      pattern += L"*." + wide_from_utf8(extension);
    }
    texts.names.push_back(wide_from_utf8(filter.name));
    texts.patterns.push_back(std::move(pattern));
  }
  for (std::size_t i = 0; i < texts.names.size(); ++i) {
    texts.specs.push_back({texts.names[i].c_str(), texts.patterns[i].c_str()});
  }
  return texts;
}

// What the dialog picked: a file system path where the item has one, else the
// item's address (a library location, a phone's storage) for the command to
// refuse by name.
std::optional<PickedItem> run_dialog(IFileDialog* dialog, HWND owner) {
  if (FAILED(dialog->Show(owner))) return std::nullopt;  // cancelled or closed
  ComRef<IShellItem> item;
  if (FAILED(dialog->GetResult(item.put())) || !item) return std::nullopt;
  CoTaskText name;
  if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, name.put()))) {
    return LocalPath{utf8_from_wide(name.get())};
  }
  if (SUCCEEDED(item->GetDisplayName(SIGDN_URL, name.put()))) {
    return NonLocalLocation{utf8_from_wide(name.get())};
  }
  return NonLocalLocation{};
}

template <typename Dialog>
ComRef<Dialog> create_dialog(const CLSID& kind) {
  ComRef<Dialog> dialog;
  CoCreateInstance(kind, nullptr, CLSCTX_INPROC_SERVER, __uuidof(Dialog),
                   reinterpret_cast<void**>(dialog.put()));
  return dialog;
}

}  // namespace

// No title and no start folder: the system's own caption and folder.
std::optional<PickedItem> Win32DialogService::pick_file_to_open(
    const std::vector<FileFilter>& filters) {
  const auto dialog = create_dialog<IFileOpenDialog>(CLSID_FileOpenDialog);
  if (!dialog) return std::nullopt;
  const FilterTexts texts = filter_texts(filters);
  dialog->SetFileTypes(static_cast<UINT>(texts.specs.size()), texts.specs.data());
  return run_dialog(dialog.get(), owner_);
}

std::optional<PickedItem> Win32DialogService::pick_file_to_save(
    const std::string& default_file_name, const std::vector<FileFilter>& filters) {
  const auto dialog = create_dialog<IFileSaveDialog>(CLSID_FileSaveDialog);
  if (!dialog) return std::nullopt;
  const FilterTexts texts = filter_texts(filters);
  dialog->SetFileTypes(static_cast<UINT>(texts.specs.size()), texts.specs.data());
  dialog->SetFileName(wide_from_utf8(default_file_name).c_str());
  // A name typed without an extension gets the first filter's.
  if (!filters.empty() && !filters.front().extensions.empty()) {
    dialog->SetDefaultExtension(wide_from_utf8(filters.front().extensions.front()).c_str());
  }
  // The save dialog asks before replacing a file (FOS_OVERWRITEPROMPT) by
  // default.
  return run_dialog(dialog.get(), owner_);
}

bool Win32DialogService::ask_yes_no(const std::string& title, const std::string& text) {
  // Closing the box any other way than with Yes is a No.
  return MessageBoxW(owner_, wide_from_utf8(text).c_str(), wide_from_utf8(title).c_str(),
                     MB_YESNO | MB_ICONINFORMATION) == IDYES;
}

}  // namespace onsetra::win32
