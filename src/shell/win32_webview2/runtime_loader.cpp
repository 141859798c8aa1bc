/*
 * Finds the WebView2 Runtime on this machine, loads its client DLL and asks it for an environment.
 * The folder comes from the environment variable if that is usable, otherwise from the first
 * complete registry entry. Each step depends on the one before, and the first failure ends the
 * attempt with a text for the caller. The environment itself is delivered to the handler, not
 * returned.
 */
#include "shell/win32_webview2/runtime_loader.h"

#include <array>
#include <optional>
#include <string_view>

#include "fs/windows_text.h"

namespace onsetra::win32 {
namespace {

// The Evergreen runtime's client key, written by its installer machine-wide
// (under the 32-bit view on 64-bit Windows) or per user.
constexpr const wchar_t* kClientKey =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr const wchar_t* kClientKeyWow =
    L"SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-"
    L"00C3A9A7E4C5}";
// The documented override: a folder holding the runtime's files.
constexpr const wchar_t* kFolderOverride = L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER";
// Relative to the runtime's folder, and the x64 build, so only an x64 process can load it.
constexpr std::wstring_view kClientDll = L"EBWebView\\x64\\EmbeddedBrowserWebView.dll";
// The installed runtime, as opposed to a fixed version shipped with a program.
constexpr int kEvergreenRuntime = 0;

std::optional<std::wstring> registry_text(HKEY root, const wchar_t* key, const wchar_t* name) {
  // The first call only asks for the size, which is in bytes and counts the terminator: "1.2"
  // gives 8 bytes, hence 4 characters of room.
  DWORD bytes = 0;
  if (RegGetValueW(root, key, name, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) != ERROR_SUCCESS ||
      bytes < sizeof(wchar_t)) {
    return std::nullopt;
  }
  std::wstring text(bytes / sizeof(wchar_t), L'\0');
  if (RegGetValueW(root, key, name, RRF_RT_REG_SZ, nullptr, text.data(), &bytes) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  // Cuts the terminator off again (4 characters become 3); left in, it would end the joined path
  // early.
  text.resize(wcsnlen(text.c_str(), text.size()));
  return text;
}

// "<location>\<version>" of the first registration with both values and a
// usable version ("0.0.0.0" marks an uninstalled runtime).
std::optional<std::wstring> installed_runtime_folder() {
  struct Registration {
    HKEY root;
    const wchar_t* key;
  };
  // Order matters: a machine-wide registration wins over the user's own.
  const std::array<Registration, 3> registrations{{{HKEY_LOCAL_MACHINE, kClientKeyWow},
                                                   {HKEY_LOCAL_MACHINE, kClientKey},
                                                   {HKEY_CURRENT_USER, kClientKey}}};
  for (const Registration& registration : registrations) {
    const auto version = registry_text(registration.root, registration.key, L"pv");
    const auto location = registry_text(registration.root, registration.key, L"location");
    if (!version || !location || version->empty() || *version == L"0.0.0.0" || location->empty()) {
      continue;
    }
    std::wstring folder = *location;
    if (folder.back() != L'\\') folder.push_back(L'\\');
    return folder + *version;
  }
  return std::nullopt;
}

std::optional<std::wstring> runtime_folder() {
  std::array<wchar_t, MAX_PATH> value{};
  const DWORD length = GetEnvironmentVariableW(kFolderOverride, value.data(), value.size());
  // Zero means unset or empty. A value that does not fit returns the size it needs, which is at
  // least the array's, so it too falls through to the registry.
  if (length > 0 && length < value.size()) return std::wstring(value.data(), length);
  return installed_runtime_folder();
}

}  // namespace

std::expected<void, LoaderFailure> create_environment(
    const std::wstring& user_data_folder, webview2::EnvironmentCreatedHandler* handler) {
  const auto folder = runtime_folder();
  if (!folder) {
    // The flag is true while no runtime could be found or loaded, and false once its DLL is in the
    // process but does not do its part.
    return std::unexpected(LoaderFailure{true, "no WebView2 Runtime is registered"});
  }
  // Neither source yields an empty folder, so back() has a character to read.
  std::wstring dll = *folder;
  if (dll.back() != L'\\') dll.push_back(L'\\');
  dll += kClientDll;
  // The runtime's own folder first for the DLLs it needs, never ours.
  HMODULE runtime = LoadLibraryExW(dll.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (runtime == nullptr) {
    return std::unexpected(
        LoaderFailure{true, "the WebView2 Runtime's " + utf8_from_wide(dll) + " cannot be loaded"});
  }
  const auto entry = reinterpret_cast<webview2::CreateEnvironmentEntry>(
      reinterpret_cast<void*>(GetProcAddress(runtime, webview2::kCreateEnvironmentEntryName)));
  if (entry == nullptr) {
    return std::unexpected(LoaderFailure{
        false, "the WebView2 Runtime's " + utf8_from_wide(dll) + " has no environment entry"});
  }
  const HRESULT started =
      entry(TRUE, kEvergreenRuntime, user_data_folder.c_str(), nullptr, handler);
  if (FAILED(started)) {
    return std::unexpected(
        LoaderFailure{false, "the WebView2 Runtime refused to create an environment"});
  }
  // The DLL stays loaded, since the environment's code runs from it.
  return {};
}

}  // namespace onsetra::win32
