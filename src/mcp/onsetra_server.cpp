/*
 * Answers the session's requests for tools, resources and prompts by passing each to the table or
 * function that holds the answer. A tool call is looked up by name and run with the server's input
 * access and the client's roots. For a call that must wait for those roots,
 * arguments_awaiting_roots picks what to keep and settle_roots prepares the roots before call_tool
 * gets them. Resources come from the embedded examples and schemas; listing and reading build and
 * split URIs with the same prefixes.
 */
#include "mcp/onsetra_server.h"

#include <optional>
#include <string>

#include "core/version.h"
#include "mcp/embedded_files.h"
#include "mcp/onsetra_prompts.h"
#include "mcp/onsetra_tools.h"
#include "mcp/tool_input.h"

namespace onsetra::mcp {
namespace {

// Each prefix ends in its slash, so what follows it in a URI is exactly the embedded file's name.
constexpr std::string_view kExamplesPrefix = "onsetra://examples/";
constexpr std::string_view kSchemasPrefix = "onsetra://schemas/";
constexpr std::string_view kXmlMimeType = "application/xml";
constexpr std::string_view kJsonSchemaMimeType = "application/schema+json";

// Goes by the ending alone: any name that does not end in .json is served as XML.
std::string_view mime_type_of(std::string_view name) {
  return name.ends_with(".json") ? kJsonSchemaMimeType : kXmlMimeType;
}

struct ResourceKind {
  std::string_view uri_prefix;
  std::span<const EmbeddedFile> files;
};

std::string describe_example(std::string_view name) {
  if (name.starts_with("invalid-")) {
    return "An onsetra_input document that is refused, to show a validation message (" +
           std::string(name) + ").";
  }
  return "An example onsetra_input document (version 1.2) that Onsetra accepts (" +
         std::string(name) + ").";
}

// The beginning of the name picks the sentence. A schema whose name starts in a new way gets the
// general one at the end until it has a branch here.
std::string describe_schema(std::string_view name) {
  if (name.starts_with("onsetra-input")) {
    return "XML Schema of the onsetra_input document that the tools take (" + std::string(name) +
           ").";
  }
  if (name.starts_with("onsetra-package")) {
    return "XML Schema of the onsetra_package document that prepare_work_package returns (" +
           std::string(name) + ").";
  }
  if (name.starts_with("completion-report")) {
    return "JSON Schema of the completion report an executor fills in, which "
           "review_completion_report takes (" +
           std::string(name) + ").";
  }
  return "An XML Schema published with Onsetra (" + std::string(name) + ").";
}

// The prefix both starts the URI and decides the wording: kExamplesPrefix gives the example texts,
// any other the schema texts.
Json describe_resource(std::string_view prefix, const EmbeddedFile& file) {
  const bool is_example = prefix == kExamplesPrefix;
  return {{"uri", std::string(prefix) + std::string(file.name)},
          {"name", file.name},
          {"title", is_example ? "Example input " + std::string(file.name)
                               : "Schema " + std::string(file.name)},
          {"description", is_example ? describe_example(file.name) : describe_schema(file.name)},
          {"mimeType", mime_type_of(file.name)},
          {"size", file.text.size()}};
}

std::optional<EmbeddedFile> find_resource(std::string_view uri) {
  for (const ResourceKind kind : {ResourceKind{kExamplesPrefix, embedded_examples()},
                                  ResourceKind{kSchemasPrefix, embedded_schemas()}}) {
    if (!uri.starts_with(kind.uri_prefix)) continue;
    const std::string_view name = uri.substr(kind.uri_prefix.size());
    for (const EmbeddedFile& file : kind.files) {
      if (file.name == name) return file;
    }
  }
  return std::nullopt;
}

}  // namespace

Json OnsetraServer::list_tools() const {
  return describe_tools();
}

std::expected<Json, RpcError> OnsetraServer::call_tool(std::string_view name, const Json& arguments,
                                                       const ClientRoots* roots) const {
  const OnsetraTool* tool = find_tool(name);
  if (tool == nullptr) {
    return std::unexpected(
        RpcError{error_code::kInvalidParams, "Invalid params: unknown tool " + std::string(name)});
  }
  // Noted after the lookup, so an unknown tool leaves no note, and before the run, so the note is
  // there while the tool works. The pointer is null when the server was built without a notice.
  if (heavy_calls_ != nullptr) heavy_calls_->note();
  return tool->run(arguments, access_, roots);
}

// Only a call that reads a file waits for the roots, keeping the arguments
// its tool takes; whatever else came with it is dropped meanwhile.
std::optional<Json> OnsetraServer::arguments_awaiting_roots(std::string_view name,
                                                            const Json& arguments) const {
  const OnsetraTool* tool = find_tool(name);
  // An unknown tool does not wait either: the call goes straight on to call_tool, which rejects
  // it.
  if (tool == nullptr || !reads_a_file(arguments)) return std::nullopt;
  // Kept in a variable because `properties` refers into it. Each tool's schema must have
  // "properties", or at() throws.
  const Json schema = tool->input_schema();
  const Json& properties = schema.at("properties");
  Json kept = Json::object();
  for (const auto& [key, value] : arguments.items()) {
    // Only top-level names count: with input_path and an undeclared "notes", input_path is kept
    // and "notes" dropped. An argument a tool reads but leaves out of its schema would be lost
    // here.
    if (properties.contains(key)) kept[key] = value;
  }
  return kept;
}

void OnsetraServer::settle_roots(ClientRoots& roots) const {
  // The namespace is needed: the bare name would find this member function instead.
  mcp::settle_roots(roots, access_);
}

Json OnsetraServer::list_resources() const {
  Json resources = Json::array();
  for (const EmbeddedFile& file : embedded_examples()) {
    resources.push_back(describe_resource(kExamplesPrefix, file));
  }
  for (const EmbeddedFile& file : embedded_schemas()) {
    resources.push_back(describe_resource(kSchemasPrefix, file));
  }
  return resources;
}

std::expected<Json, RpcError> OnsetraServer::read_resource(std::string_view uri) const {
  const auto file = find_resource(uri);
  if (!file) {
    // The same error answers a foreign URI and a known prefix with an unknown file name.
    return std::unexpected(
        RpcError{error_code::kResourceNotFound, "Resource not found: " + std::string(uri)});
  }
  return Json{{"contents",
               Json::array({Json{
                   {"uri", uri}, {"mimeType", mime_type_of(file->name)}, {"text", file->text}}})}};
}

Json OnsetraServer::list_prompts() const {
  return describe_prompts();
}

std::expected<Json, RpcError> OnsetraServer::get_prompt(std::string_view name,
                                                        const Json& arguments) const {
  return get_onsetra_prompt(name, arguments);
}

// The values follow ServerIdentity's order: name, version, instructions. The instructions spell
// out tool and prompt names as plain text, so a renamed tool or prompt must be changed here too.
ServerIdentity onsetra_identity() {
  return {"onsetra", std::string(kVersion),
          "Before starting coding work, call prepare_work_package with the change described as "
          "its input object (or as an onsetra_input document): it says whether work is needed "
          "and returns the bounded work package to follow. check_onsetra_input checks a document "
          "without building on it. The prepare_change prompt walks through the steps; example "
          "inputs and schemas are resources."};
}

}  // namespace onsetra::mcp
