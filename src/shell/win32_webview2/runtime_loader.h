// Finds the installed WebView2 runtime and asks it for an environment, as the
// SDK's loader would, without shipping that loader. Everything the shell
// needs from the runtime's files goes through create_environment(), so a build
// against the official loader replaces this one function. Windows builds only.
#pragma once

#include <expected>
#include <string>

#include "shell/win32_webview2/webview2_interfaces.h"

namespace onsetra::win32 {

struct LoaderFailure {
  bool runtime_missing = false;  // no runtime installed, or its DLL is not there
  std::string cause;
};

// Loads the runtime's EmbeddedBrowserWebView.dll (kept loaded for the
// process's life) and starts creating an environment that uses
// `user_data_folder`; `handler` is told the outcome from the message loop.
std::expected<void, LoaderFailure> create_environment(const std::wstring& user_data_folder,
                                                      webview2::EnvironmentCreatedHandler* handler);

}  // namespace onsetra::win32
