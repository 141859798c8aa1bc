// The two native commands the page can call, and the dispatch from a command
// name and its JSON argument object to them.
#pragma once

#include <exception>
#include <expected>
#include <string>
#include <string_view>

namespace onsetra {

class DialogService;
class FileSystem;

// A command's answer: the text the page's promise resolves with, or the error
// text it is rejected with.
using CommandAnswer = std::expected<std::string, std::string>;

CommandAnswer run_onsetra_file(DialogService& dialogs, FileSystem& files);
CommandAnswer save_onsetra_package(DialogService& dialogs, FileSystem& files, std::string_view xml);

// Routes one bridge call. `arguments_json` is the argument object as JSON text
// ("{}" or empty when the page passed none). Unknown names and malformed
// arguments are rejected here, before any handler runs.
CommandAnswer dispatch_command(std::string_view command, std::string_view arguments_json,
                               DialogService& dialogs, FileSystem& files);

// The error text of a command that threw instead of answering: the words the
// tool uses for a run that ends so. The dispatch answers with it, and the shell
// is handed it for whatever escapes a handler all the same.
std::string describe_command_failure(const std::exception_ptr& failure);

}  // namespace onsetra
