// Waits for a file dialog of the program under test and answers it as a user
// would: types a file name into its name box and presses its OK button, or
// presses Cancel. Prints the dialog's caption. A test tool for Wine.
//   file_dialog_driver.exe SECONDS (PATH | --cancel)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The static control a message box holds its text in; a file dialog has none.
constexpr int kMessageBoxTextId = 0xFFFF;

std::wstring wide(const char* text) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  std::wstring result(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text, -1, result.data(), size);
  result.resize(static_cast<std::size_t>(size > 0 ? size - 1 : 0));
  return result;
}

std::wstring class_name(HWND window) {
  wchar_t name[32] = {};
  GetClassNameW(window, name, 32);
  return name;
}

struct Search {
  HWND found = nullptr;
};

BOOL CALLBACK find_name_box(HWND window, LPARAM search) {
  if (IsWindowVisible(window) != FALSE && class_name(window) == L"Edit") {
    // The enumeration passes our address through as an integer.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    reinterpret_cast<Search*>(search)->found = window;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK find_dialog(HWND window, LPARAM search) {
  if (IsWindowVisible(window) != FALSE && class_name(window) == L"#32770" &&
      GetDlgItem(window, kMessageBoxTextId) == nullptr) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    reinterpret_cast<Search*>(search)->found = window;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: file_dialog_driver.exe SECONDS (PATH | --cancel)\n", stderr);
    return 2;
  }
  const int seconds = std::atoi(argv[1]);
  const std::string answer = argv[2];
  Search dialog;
  for (int waited = 0; dialog.found == nullptr && waited < seconds * 10; ++waited) {
    EnumWindows(find_dialog, reinterpret_cast<LPARAM>(&dialog));
    if (dialog.found == nullptr) Sleep(100);
  }
  if (dialog.found == nullptr) {
    std::fputs("no file dialog appeared\n", stderr);
    return 1;
  }
  // Let the dialog finish filling itself in before it is answered.
  Sleep(500);
  std::wstring caption(256, L'\0');
  caption.resize(static_cast<std::size_t>(GetWindowTextW(dialog.found, caption.data(), 256)));
  std::printf("%ls\n", caption.c_str());
  std::fflush(stdout);
  if (answer == "--cancel") {
    PostMessageW(dialog.found, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    return 0;
  }
  Search name_box;
  EnumChildWindows(dialog.found, find_name_box, reinterpret_cast<LPARAM>(&name_box));
  if (name_box.found == nullptr) {
    std::fputs("the file dialog has no name box\n", stderr);
    return 1;
  }
  const std::wstring path = wide(answer.c_str());
  SendMessageW(name_box.found, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
  PostMessageW(dialog.found, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog.found, IDOK)));
  return 0;
}
