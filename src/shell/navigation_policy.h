// Where the web view may go. Page scripts reach native code through a message
// handler that any frame of the view can call, so the view must never show
// anything but the built-in page: every other address is refused, and a web or
// mail link the user clicked goes to the system's handler instead.
#pragma once

#include <string_view>

namespace onsetra {

// The origin the built-in assets are served from.
inline constexpr std::string_view kBuiltInScheme = "onsetra";
#ifdef _WIN32
// WebView2 hands an address of a scheme it does not know to the system as an
// external protocol, so on Windows the page lives under https: a host in the
// reserved domain .invalid, which no name server ever resolves, and whose
// every request the shell answers from memory.
inline constexpr std::string_view kBuiltInOrigin = "https://app.onsetra.invalid";
#else
inline constexpr std::string_view kBuiltInOrigin = "onsetra://app";
#endif

enum class NavigationVerdict {
  Load,            // the built-in page or one of its assets
  OpenWithSystem,  // hand the link to the link opener, stay on the page
  Refuse,
};

struct NavigationRequest {
  std::string_view uri;
  bool by_user_gesture = false;  // a click or key press, never a script on its own
  bool link_opener_registered = false;
};

NavigationVerdict decide_navigation(const NavigationRequest& request);

}  // namespace onsetra
