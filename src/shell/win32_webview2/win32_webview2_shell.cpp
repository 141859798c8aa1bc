// The shell on Windows: one Win32 window hosting an Edge WebView2 controller,
// the built-in page served from memory under the built-in origin, the command
// bridge over the web view's message channel, and the message loop running
// until that window is closed.
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "fs/windows_text.h"
#include "shell/built_in_files.h"
#include "shell/command_failure.h"
#include "shell/navigation_policy.h"
#include "shell/webview_shell.h"
#include "shell/win32_webview2/bridge_messages.h"
#include "shell/win32_webview2/com_ref.h"
#include "shell/win32_webview2/runtime_loader.h"
#include "shell/win32_webview2/web_resources.h"
#include "shell/win32_webview2/webview2_interfaces.h"
#include "shell/win32_webview2/win32_dialog_service.h"
#include "shell/win32_webview2/window_look.h"

namespace onsetra::win32 {
namespace {

namespace wv = webview2;

constexpr const wchar_t* kWindowClass = L"OnsetraMainWindow";
constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW;
// The icon group of the executable's resources.
constexpr int kIconResource = 1;

constexpr const char* kRuntimeMissingText =
    "Could not find the WebView2 Runtime. Onsetra shows its window with the Microsoft Edge "
    "WebView2 Runtime, which is part of Windows 11 and of current Windows 10. Install the "
    "Evergreen WebView2 Runtime from "
    "https://developer.microsoft.com/microsoft-edge/webview2/ and start Onsetra again.";

using EnvironmentDone = Handler<wv::EnvironmentCreatedHandler, HRESULT, wv::WebViewEnvironment*>;
using ControllerDone = Handler<wv::ControllerCreatedHandler, HRESULT, wv::WebViewController*>;
using ScriptAdded = Handler<wv::ScriptAddedHandler, HRESULT, LPCWSTR>;
using NavigationStarting =
    Handler<wv::NavigationStartingHandler, wv::WebView*, wv::NavigationStartingArgs*>;
using NewWindowRequested =
    Handler<wv::NewWindowRequestHandler, wv::WebView*, wv::NewWindowRequestArgs*>;
using WebMessageReceived = Handler<wv::WebMessageHandler, wv::WebView*, wv::WebMessageArgs*>;
using ResourceRequested =
    Handler<wv::ResourceRequestHandler, wv::WebView*, wv::ResourceRequestArgs*>;

std::optional<wv::Colour> parse_colour(std::string_view css) {
  // "#rrggbb" only: the configuration is fixed and uses no other notation.
  if (css.size() != 7 || css.front() != '#') return std::nullopt;
  const auto channel = [&](std::size_t at) -> std::optional<BYTE> {
    unsigned value = 0;
    for (const char c : css.substr(at, 2)) {
      const int digit = (c >= '0' && c <= '9')   ? c - '0'
                        : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                        : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                 : -1;
      if (digit < 0) return std::nullopt;
      value = value * 16 + static_cast<unsigned>(digit);
    }
    return static_cast<BYTE>(value);
  };
  const auto red = channel(1);
  const auto green = channel(3);
  const auto blue = channel(5);
  if (!red || !green || !blue) return std::nullopt;
  return wv::Colour{255, *red, *green, *blue};
}

// The runtime's user data folder: per user, named by the application id. The
// runtime's default, a folder beside the executable, cannot be written where
// programs are installed (under Program Files).
std::expected<std::wstring, std::string> user_data_folder(std::string_view application_id) {
  PWSTR local = nullptr;
  const HRESULT found =
      SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &local);
  std::wstring folder = SUCCEEDED(found) && local != nullptr ? local : L"";
  CoTaskMemFree(local);
  if (folder.empty()) return std::unexpected("the local application data folder is unknown");
  return folder + L"\\" + wide_from_utf8(application_id);
}

class Win32WebView2Shell final : public WebViewShell {
 public:
  ~Win32WebView2Shell() override {
    release_web_view();
    if (background_ != nullptr) DeleteObject(background_);
    if (com_ready_) CoUninitialize();
  }

 private:
  DialogService& register_dialog_service_impl() override { return dialogs_; }

  void register_link_opener_impl(LinkOpener opener) override {
    if (opener) {
      link_opener_ = std::move(opener);
      return;
    }
    link_opener_ = [](const std::string& uri) {
      // A link that no application takes is simply not opened: the page has
      // nowhere to show such a failure and the native side logs nothing.
      ShellExecuteW(nullptr, L"open", wide_from_utf8(uri).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    };
  }

  void register_command_handler_impl(PageCommands commands) override {
    commands_ = std::move(commands);
  }

  // Nothing the window stands on can go away under it on Windows; the
  // reporter is kept for the interface's sake.
  void register_fatal_error_reporter_impl(FatalErrorReporter reporter) override {
    fatal_error_reporter_ = std::move(reporter);
  }

  std::expected<void, std::string> build_impl(const AppConfig& config) override {
    config_ = config;
    // The dialogs and the runtime's callbacks need a single-threaded apartment.
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {
      return std::unexpected("COM could not be started");
    }
    com_ready_ = true;
    auto folder = user_data_folder(config.identity.application_id);
    if (!folder) return std::unexpected(folder.error());
    user_data_folder_ = std::move(*folder);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = &Win32WebView2Shell::window_procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.hIcon = LoadIconW(window_class.hInstance, MAKEINTRESOURCEW(kIconResource));
    window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    window_class.lpszClassName = kWindowClass;
    if (const auto colour = parse_colour(config.window.background_colour)) {
      background_ = CreateSolidBrush(RGB(colour->red, colour->green, colour->blue));
      window_class.hbrBackground = background_;
    }
    if (RegisterClassExW(&window_class) == 0) {
      return std::unexpected("the window class could not be registered");
    }
    return {};
  }

  std::expected<void, std::string> run_impl() override {
    const UINT dpi = GetDpiForSystem();
    const SIZE size = outer_size_for_client(config_.window.inner_width, config_.window.inner_height,
                                            kWindowStyle, dpi);
    window_ = CreateWindowExW(0, kWindowClass, wide_from_utf8(config_.window.title).c_str(),
                              kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT, size.cx, size.cy, nullptr,
                              nullptr, GetModuleHandleW(nullptr), this);
    if (window_ == nullptr) return std::unexpected("the window could not be created");
    // Placed on a display of another scale than the primary one: sized for
    // that display's.
    if (const UINT placed = GetDpiForWindow(window_); placed != 0 && placed != dpi) {
      const SIZE rescaled = outer_size_for_client(
          config_.window.inner_width, config_.window.inner_height, kWindowStyle, placed);
      SetWindowPos(window_, nullptr, 0, 0, rescaled.cx, rescaled.cy,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    follow_system_theme(window_);

    // The environment arrives from the message loop; the window shows only
    // once a runtime was found, so a missing one leaves just the message box.
    const auto environment_done =
        EnvironmentDone::make([this](HRESULT outcome, wv::WebViewEnvironment* environment) {
          return on_environment(outcome, environment);
        });
    if (auto started = create_environment(user_data_folder_, environment_done.get()); !started) {
      if (started.error().runtime_missing) {
        MessageBoxW(nullptr, wide_from_utf8(kRuntimeMissingText).c_str(),
                    wide_from_utf8(config_.identity.product_name).c_str(), MB_OK | MB_ICONERROR);
      }
      DestroyWindow(window_);
      return std::unexpected(started.error().cause);
    }
    dialogs_.set_owner(window_);
    ShowWindow(window_, SW_SHOWNORMAL);
    UpdateWindow(window_);
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (failure_) return std::unexpected(*failure_);
    return {};
  }

  // Ends the run with `cause` as its error: the window goes, the loop ends.
  HRESULT fail(std::string cause) {
    if (!failure_) failure_ = std::move(cause);
    if (window_ != nullptr) DestroyWindow(window_);
    return S_OK;
  }

  HRESULT on_environment(HRESULT outcome, wv::WebViewEnvironment* environment) {
    if (FAILED(outcome) || environment == nullptr || window_ == nullptr) {
      return fail("the WebView2 environment could not be created");
    }
    environment_ = ComRef<wv::WebViewEnvironment>::share(environment);
    const auto controller_done =
        ControllerDone::make([this](HRESULT result, wv::WebViewController* controller) {
          return on_controller(result, controller);
        });
    if (FAILED(environment_->CreateCoreWebView2Controller(window_, controller_done.get()))) {
      return fail("the WebView2 controller could not be created");
    }
    return S_OK;
  }

  HRESULT on_controller(HRESULT outcome, wv::WebViewController* controller) {
    if (FAILED(outcome) || controller == nullptr || window_ == nullptr) {
      return fail("the WebView2 controller could not be created");
    }
    controller_ = ComRef<wv::WebViewController>::share(controller);
    if (FAILED(controller_->get_CoreWebView2(view_.put())) || !view_) {
      return fail("the WebView2 controller has no web view");
    }
    if (const auto colour = parse_colour(config_.window.background_colour)) {
      if (const auto painted = controller_.query<wv::WebViewControllerWithBackground>()) {
        painted->put_DefaultBackgroundColor(*colour);
      }
    }
    fit_to_window();
    controller_->put_IsVisible(TRUE);
    controller_->MoveFocus(wv::kMoveFocusProgrammatic);
    configure_settings();
    if (!guard_and_serve()) return fail("the WebView2 web view refused its handlers");
    // The bridge is in place before the first document: the start page is
    // requested only once the runtime confirms the script.
    const auto script_added = ScriptAdded::make([this](HRESULT result, LPCWSTR) {
      if (FAILED(result) || !view_) return fail("the command bridge could not be installed");
      const std::string start =
          std::string{kBuiltInOrigin} + std::string{config_.window.start_page};
      if (FAILED(view_->Navigate(wide_from_utf8(start).c_str()))) {
        return fail("the start page could not be loaded");
      }
      return S_OK;
    });
    const AssetSet bridge = built_in_bridge_script();
    const std::wstring script = wide_from_utf8(bridge.front().bytes);
    if (FAILED(view_->AddScriptToExecuteOnDocumentCreated(script.c_str(), script_added.get()))) {
      return fail("the command bridge could not be installed");
    }
    return S_OK;
  }

  // No developer tools, no host objects, no context menu: the page is all
  // there is.
  void configure_settings() {
    ComRef<wv::WebViewSettings> settings;
    if (FAILED(view_->get_Settings(settings.put())) || !settings) return;
    settings->put_IsWebMessageEnabled(TRUE);
    settings->put_AreHostObjectsAllowed(FALSE);
    settings->put_AreDevToolsEnabled(FALSE);
    settings->put_AreDefaultContextMenusEnabled(FALSE);
    settings->put_IsStatusBarEnabled(FALSE);
  }

  bool guard_and_serve() {
    const auto navigation = NavigationStarting::make(
        [this](wv::WebView*, wv::NavigationStartingArgs* args) { return on_navigation(args); });
    const auto new_window = NewWindowRequested::make(
        [this](wv::WebView*, wv::NewWindowRequestArgs* args) { return on_new_window(args); });
    const auto message = WebMessageReceived::make([this](wv::WebView*, wv::WebMessageArgs* args) {
      return guarded([&] { on_web_message(args); });
    });
    const auto resource =
        ResourceRequested::make([this](wv::WebView*, wv::ResourceRequestArgs* args) {
          return guarded([&] { on_resource_request(args); });
        });
    return SUCCEEDED(view_->add_NavigationStarting(navigation.get(), &navigation_token_)) &&
           SUCCEEDED(view_->add_NewWindowRequested(new_window.get(), &new_window_token_)) &&
           SUCCEEDED(view_->add_WebMessageReceived(message.get(), &message_token_)) &&
           SUCCEEDED(view_->add_WebResourceRequested(resource.get(), &resource_token_)) &&
           SUCCEEDED(view_->AddWebResourceRequestedFilter(L"*", wv::kWebResourceContextAll));
  }

  // No exception may cross back into the runtime.
  template <typename Action>
  static HRESULT guarded(Action action) {
    try {
      action();
      return S_OK;
    } catch (...) {
      return E_FAIL;
    }
  }

  NavigationVerdict verdict_for(const std::wstring& uri, BOOL by_user) const {
    return decide_navigation({.uri = utf8_from_wide(uri),
                              .by_user_gesture = by_user != FALSE,
                              .link_opener_registered = static_cast<bool>(link_opener_)});
  }

  HRESULT on_navigation(wv::NavigationStartingArgs* args) {
    CoTaskText uri;
    BOOL by_user = FALSE;
    if (FAILED(args->get_Uri(uri.put()))) return args->put_Cancel(TRUE);
    args->get_IsUserInitiated(&by_user);
    const NavigationVerdict verdict = verdict_for(uri.get(), by_user);
    if (verdict == NavigationVerdict::Load) return S_OK;
    args->put_Cancel(TRUE);
    if (verdict == NavigationVerdict::OpenWithSystem) {
      return guarded([&] { link_opener_(utf8_from_wide(uri.get())); });
    }
    return S_OK;
  }

  // The one window is all there ever is: a new-window request is handled here
  // and, for an external link, handed to the system.
  HRESULT on_new_window(wv::NewWindowRequestArgs* args) {
    args->put_Handled(TRUE);
    CoTaskText uri;
    BOOL by_user = FALSE;
    if (FAILED(args->get_Uri(uri.put()))) return S_OK;
    args->get_IsUserInitiated(&by_user);
    if (verdict_for(uri.get(), by_user) == NavigationVerdict::OpenWithSystem) {
      return guarded([&] { link_opener_(utf8_from_wide(uri.get())); });
    }
    return S_OK;
  }

  void on_resource_request(wv::ResourceRequestArgs* args) {
    ComRef<wv::ResourceRequest> request;
    CoTaskText uri;
    if (FAILED(args->get_Request(request.put())) || !request ||
        FAILED(request->get_Uri(uri.put()))) {
      return;
    }
    const auto response =
        answer_resource_request(environment_.get(), config_.page, utf8_from_wide(uri.get()));
    if (response) args->put_Response(response.get());
  }

  // A message runs a command only when the document that sent it is the
  // built-in page and it has a call's shape.
  void on_web_message(wv::WebMessageArgs* args) {
    CoTaskText source;
    CoTaskText json;
    if (FAILED(args->get_Source(source.put())) ||
        decide_navigation({.uri = utf8_from_wide(source.get())}) != NavigationVerdict::Load ||
        FAILED(args->get_WebMessageAsJson(json.put()))) {
      return;
    }
    const ReceivedMessage message = read_bridge_message(utf8_from_wide(json.get()));
    if (const auto* malformed = std::get_if<MalformedCall>(&message)) {
      answer(malformed->id, false, kMalformedCallText);
    } else if (const auto* call = std::get_if<BridgeCall>(&message)) {
      run_call(*call);
    }
  }

  // The handler runs to completion here, dialogs included (they run their own
  // modal loops), and its answer is posted before returning. An exception
  // becomes the call's error answer, worded by the application.
  void run_call(const BridgeCall& call) {
    if (!commands_.handler) {
      answer(call.id, false, "No command handler is registered.");
      return;
    }
    try {
      const auto result = commands_.handler(call.command, call.arguments_json);
      if (result) {
        answer(call.id, true, *result);
      } else {
        answer(call.id, false, result.error());
      }
    } catch (...) {
      answer(call.id, false, describe_current_failure(commands_.describe_failure));
    }
  }

  void answer(std::int64_t id, bool ok, std::string_view text) {
    if (!view_) return;  // the window closed while a dialog was open
    view_->PostWebMessageAsJson(wide_from_utf8(bridge_answer(id, ok, text)).c_str());
  }

  void fit_to_window() {
    if (!controller_ || window_ == nullptr) return;
    RECT client{};
    GetClientRect(window_, &client);
    controller_->put_Bounds(client);
  }

  void release_web_view() {
    if (view_) {
      view_->remove_NavigationStarting(navigation_token_);
      view_->remove_NewWindowRequested(new_window_token_);
      view_->remove_WebMessageReceived(message_token_);
      view_->remove_WebResourceRequested(resource_token_);
    }
    view_.reset();
    if (controller_) controller_->Close();
    controller_.reset();
    environment_.reset();
  }

  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
      case WM_SIZE:
        fit_to_window();
        return 0;
      case WM_SETFOCUS:
        // Keys go to the page whenever the window is focused.
        if (controller_) controller_->MoveFocus(wv::kMoveFocusProgrammatic);
        return 0;
      case WM_MOVE:
        if (controller_) controller_->NotifyParentWindowPositionChanged();
        return 0;
      case WM_DPICHANGED: {
        // The system's suggestion keeps the logical size on the new display.
        // The message carries the rectangle's address in its integer parameter.
        // NOLINTNEXTLINE(performance-no-int-to-ptr)
        const auto* suggested = reinterpret_cast<const RECT*>(lparam);
        SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
      }
      case WM_SETTINGCHANGE:
        if (is_theme_change(lparam)) follow_system_theme(window_);
        break;
      case WM_DESTROY:
        release_web_view();
        dialogs_.set_owner(nullptr);
        window_ = nullptr;
        PostQuitMessage(0);
        return 0;
      default:
        break;
    }
    return DefWindowProcW(window_, message, wparam, lparam);
  }

  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam,
                                           LPARAM lparam) {
    if (message == WM_NCCREATE) {
      // NOLINTNEXTLINE(performance-no-int-to-ptr): the creation data's address
      const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lparam);
      auto* shell = static_cast<Win32WebView2Shell*>(creation->lpCreateParams);
      shell->window_ = window;
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(shell));
    }
    // The window keeps the shell's address in its user data, an integer.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    auto* shell = reinterpret_cast<Win32WebView2Shell*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (shell == nullptr || shell->window_ == nullptr) {
      return DefWindowProcW(window, message, wparam, lparam);
    }
    return shell->handle(message, wparam, lparam);
  }

  AppConfig config_{};
  Win32DialogService dialogs_;
  LinkOpener link_opener_;
  PageCommands commands_;
  FatalErrorReporter fatal_error_reporter_;
  bool com_ready_ = false;
  std::wstring user_data_folder_;
  HBRUSH background_ = nullptr;
  HWND window_ = nullptr;
  ComRef<wv::WebViewEnvironment> environment_;
  ComRef<wv::WebViewController> controller_;
  ComRef<wv::WebView> view_;
  wv::EventToken navigation_token_{};
  wv::EventToken new_window_token_{};
  wv::EventToken message_token_{};
  wv::EventToken resource_token_{};
  std::optional<std::string> failure_;
};

}  // namespace
}  // namespace onsetra::win32

namespace onsetra {

std::unique_ptr<WebViewShell> make_webview_shell() {
  return std::make_unique<win32::Win32WebView2Shell>();
}

}  // namespace onsetra
