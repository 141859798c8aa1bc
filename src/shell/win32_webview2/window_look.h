// The window's frame: its outer size for a client area given in logical pixels
// and its title bar following the system's light or dark setting. Windows
// builds only.
#pragma once

#include <windows.h>

namespace onsetra::win32 {

// The window size whose client area is `width` by `height` logical pixels at
// `dpi` (96 is 100 percent).
SIZE outer_size_for_client(int width, int height, DWORD style, UINT dpi);

// Dark title bar when the system's apps are set to dark; called again when
// that setting changes.
void follow_system_theme(HWND window);

// Whether a WM_SETTINGCHANGE is the colour setting's.
bool is_theme_change(LPARAM lparam);

}  // namespace onsetra::win32
