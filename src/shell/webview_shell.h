// The desktop shell as the start-up routine sees it: one window hosting a web
// view, a built-in asset set served to it, a command bridge from page scripts to
// native code, and the dialogs and link opener the commands and page rely on.
// Backends (one per platform) live beside this file; nothing here names a toolkit.
#pragma once

#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "shell/asset_set.h"
#include "shell/dialog_service.h"

namespace onsetra {

struct AppIdentity {
  std::string_view application_id;  // reverse-DNS, e.g. "com.quillbay.onsetra"
  std::string_view product_name;
  std::string_view version;
  std::string_view company;
};

struct WindowSettings {
  std::string_view label;  // the window's stable name, e.g. "main"
  std::string_view title;
  int inner_width = 0;  // logical pixels; the system scales them
  int inner_height = 0;
  std::string_view start_page;  // an asset path, e.g. "/index.html"
  // Painted before the page's first frame so that the window never flashes
  // white while the web process starts; the page's own background colour.
  std::string_view background_colour;  // CSS notation, e.g. "#0b1020"
};

struct AppConfig {
  AppIdentity identity;
  WindowSettings window;
  AssetSet page;   // served to the web view from memory
  AssetSet icons;  // PNG images of the application icon, any sizes
};

// One page call: the command name and its argument object as JSON text. The
// answer resolves the page's promise, or rejects it with the error text itself.
using CommandHandler = std::function<std::expected<std::string, std::string>(
    std::string_view command, std::string_view arguments_json)>;

// Words what a command handler threw instead of answering: the page's call is
// rejected with this text. The words are the application's; the shell has none
// of its own and only keeps the exception from crossing the platform's
// callbacks (shell/command_failure.h).
using FailureDescriber = std::function<std::string(const std::exception_ptr& failure)>;

// What the shell runs for the page's calls.
struct PageCommands {
  CommandHandler handler;
  FailureDescriber describe_failure;
};

// Opens a web or mail link outside the application.
using LinkOpener = std::function<void(const std::string& uri)>;

// Told the cause when the platform takes away what the window stands on (the
// connection to the display) while it runs. No error can be returned from
// there: the shell ends the process with status 1 once the reporter returns.
using FatalErrorReporter = std::function<void(std::string_view cause)>;

class WebViewShell {
 public:
  virtual ~WebViewShell() = default;

  // The shell's native dialogs. The service lives as long as the shell and is
  // modal over the window once the window exists.
  DialogService& register_dialog_service() { return register_dialog_service_impl(); }
  // Without an opener the platform's default handler opens the link.
  void register_link_opener(LinkOpener opener = {}) {
    register_link_opener_impl(std::move(opener));
  }
  void register_command_handler(CommandHandler handler, FailureDescriber describe_failure) {
    register_command_handler_impl({std::move(handler), std::move(describe_failure)});
  }
  // Without a reporter such an end is silent.
  void register_fatal_error_reporter(FatalErrorReporter reporter) {
    register_fatal_error_reporter_impl(std::move(reporter));
  }
  // Fails when the platform cannot host a window at all (e.g. no display).
  std::expected<void, std::string> build(const AppConfig& config) {
    auto built = build_impl(config);
    built_ = built.has_value();
    return built;
  }
  // Creates the window, loads the start page and runs the event loop until the
  // window is closed. Only after a successful build(); a backend's run_impl()
  // may rely on that.
  std::expected<void, std::string> run() {
    if (!built_) return std::unexpected("the application was not built");
    return run_impl();
  }

 private:
  virtual DialogService& register_dialog_service_impl() = 0;
  virtual void register_link_opener_impl(LinkOpener opener) = 0;
  virtual void register_command_handler_impl(PageCommands commands) = 0;
  virtual void register_fatal_error_reporter_impl(FatalErrorReporter reporter) = 0;
  virtual std::expected<void, std::string> build_impl(const AppConfig& config) = 0;
  virtual std::expected<void, std::string> run_impl() = 0;

  bool built_ = false;
};

// The shell of the platform this program was built for.
std::unique_ptr<WebViewShell> make_webview_shell();

}  // namespace onsetra
