#include "shell/win32_webview2/window_look.h"

#include <dwmapi.h>

#include <cwchar>

namespace onsetra::win32 {
namespace {

// DWMWA_USE_IMMERSIVE_DARK_MODE, named by Windows 10 20H1 and later SDKs.
constexpr DWORD kDarkTitleBarAttribute = 20;
constexpr const wchar_t* kPersonalizeKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

bool system_prefers_dark() {
  DWORD light = 1;
  DWORD bytes = sizeof(light);
  const LSTATUS read = RegGetValueW(HKEY_CURRENT_USER, kPersonalizeKey, L"AppsUseLightTheme",
                                    RRF_RT_REG_DWORD, nullptr, &light, &bytes);
  return read == ERROR_SUCCESS && light == 0;
}

}  // namespace

SIZE outer_size_for_client(int width, int height, DWORD style, UINT dpi) {
  RECT rect{0, 0, MulDiv(width, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI),
            MulDiv(height, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI)};
  AdjustWindowRectExForDpi(&rect, style, FALSE, 0, dpi);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

void follow_system_theme(HWND window) {
  const BOOL dark = system_prefers_dark() ? TRUE : FALSE;
  // Older systems without the attribute keep their light frame.
  DwmSetWindowAttribute(window, kDarkTitleBarAttribute, &dark, sizeof(dark));
}

bool is_theme_change(LPARAM lparam) {
  // The message carries the setting's name as an address in an integer.
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  const auto* area = reinterpret_cast<const wchar_t*>(lparam);
  return area != nullptr && std::wcscmp(area, L"ImmersiveColorSet") == 0;
}

}  // namespace onsetra::win32
