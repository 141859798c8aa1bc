// The arguments the Onsetra tools take: the input document as text, as an
// absolute path or as an object the server writes out, and for
// prepare_work_package whether to go on when the target is already
// established. Every fault names the argument at fault, in words for the model
// that made the call, so it can call again.
#pragma once

#include <cstddef>
#include <expected>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "fs/text_files.h"
#include "mcp/json_rpc.h"

namespace onsetra::mcp {

// Points into the call's arguments, which outlive the tool's run.
struct InputText {
  std::string_view text;
};

struct InputPath {
  std::string path;
};

// The document the server wrote from the `input` object.
struct WrittenDocument {
  std::string text;
};

using DocumentSource = std::variant<InputText, InputPath, WrittenDocument>;

// "Invalid arguments: " and what is wrong, for the model to correct.
std::unexpected<std::string> invalid_arguments(std::string_view message);

// Which of `keys` count as given. With one of them not null, a null beside it
// counts as absent; with none, a null is given (a value of the wrong type).
std::vector<bool> given_arguments(const Json& arguments,
                                  std::initializer_list<std::string_view> keys);

// The value of the path argument `name`: no NUL, and absolute.
std::expected<std::string, std::string> checked_path(std::string value, std::string_view name);

// Exactly one of input_xml, input_path and input; a null beside another
// counts as absent. The document written from `input` is refused, without
// being written further, once it grows past `limit` bytes.
std::expected<DocumentSource, std::string> parse_document_source(
    const Json& arguments, std::size_t limit = kLargestInputLimit);

// Whether a call with these arguments reads a file a path names: an
// input_path that is its one document, or a package_path that is its one
// package. Only such a call waits for the client's roots.
bool reads_a_file(const Json& arguments);

// continue_if_established, false when absent.
std::expected<bool, std::string> parse_continue_if_established(const Json& arguments);

// The boolean argument `name`, false when absent.
std::expected<bool, std::string> parse_flag(const Json& arguments, std::string_view name);

}  // namespace onsetra::mcp
