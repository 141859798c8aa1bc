// Waits for a message box of the program under test and reads it the way a
// user would see it: its caption and its text, printed as UTF-8 on two lines.
// Then it presses the box's OK button, or the one named, so the program can go
// on. A test tool for Wine, where the tests have no other window access.
//   message_box_reader.exe SECONDS [ok | yes | no]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The static control holding a message box's text.
constexpr int kMessageBoxTextId = 0xFFFF;

std::string utf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), static_cast<int>(wide.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), static_cast<int>(wide.size()), text.data(), size,
                      nullptr, nullptr);
  return text;
}

std::wstring window_text(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

BOOL CALLBACK find_box(HWND window, LPARAM found) {
  wchar_t name[16] = {};
  GetClassNameW(window, name, 16);
  if (IsWindowVisible(window) != FALSE && std::wstring{name} == L"#32770" &&
      GetDlgItem(window, kMessageBoxTextId) != nullptr) {
    // The enumeration passes our address through as an integer.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
  const std::string press = argc > 2 ? argv[2] : "ok";
  const int button = press == "yes" ? IDYES : press == "no" ? IDNO : IDOK;
  HWND box = nullptr;
  for (int waited = 0; box == nullptr && waited < seconds * 10; ++waited) {
    EnumWindows(find_box, reinterpret_cast<LPARAM>(&box));
    if (box == nullptr) Sleep(100);
  }
  if (box == nullptr) {
    std::fputs("no message box appeared\n", stderr);
    return 1;
  }
  const std::string caption = utf8(window_text(box));
  const std::string text = utf8(window_text(GetDlgItem(box, kMessageBoxTextId)));
  std::printf("%s\n%s\n", caption.c_str(), text.c_str());
  std::fflush(stdout);
  // The box's own button ends it as a click would.
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
  return 0;
}
