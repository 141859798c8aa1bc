/*
 * Wires the desktop application together: the shell gets its services and one command handler,
 * then is built from a fixed configuration and run. Page calls go through that handler to
 * dispatch_command, sharing one dialog service and one file system. Build and run errors return to
 * the caller.
 */
#include "app/lib.h"

#include <utility>

#include "app/commands.h"
#include "app/file_system.h"
#include "core/version.h"
#include "shell/built_in_files.h"
#include "shell/webview_shell.h"

namespace onsetra {
namespace {

// Everything the application is configured with, fixed when it is built.
AppConfig built_in_config() {
  return {
      .identity = {.application_id = "com.quillbay.onsetra",
                   .product_name = "Onsetra",
                   .version = kVersion,
                   .company = "quillbay"},
      .window = {.label = "main",
                 .title = "Onsetra",
                 .inner_width = 860,
                 .inner_height = 420,
                 .start_page = "/index.html",
                 .background_colour = "#0b1020"},
      .page = built_in_page(),
      .icons = built_in_icons(),
  };
}

}  // namespace

std::expected<void, std::string> run_application(
    std::function<void(std::string_view cause)> report_fatal_error) {
  const auto shell = make_webview_shell();
  DialogService& dialogs = shell->register_dialog_service();
  shell->register_link_opener();
  shell->register_fatal_error_reporter(std::move(report_fatal_error));
  // The closure owns its LocalFileSystem and is mutable because dispatch_command takes a non-const
  // FileSystem&; the dialog service is held by reference, so it must outlive this handler.
  shell->register_command_handler(
      [&dialogs, files = LocalFileSystem{}](std::string_view command,
                                            std::string_view arguments_json) mutable {
        return dispatch_command(command, arguments_json, dialogs, files);
      },
      describe_command_failure);
  // A failed build returns its error here, before run is reached.
  if (auto built = shell->build(built_in_config()); !built) return built;
  return shell->run();
}

}  // namespace onsetra
