#include "mcp/json_rpc.h"

#include <utility>
#include <vector>

#include "fs/text_files.h"

namespace onsetra::mcp {
namespace {

// The deepest bracket nesting outside strings; stops counting past the limit.
bool nesting_within_limit(std::string_view line) {
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : line) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxNestingDepth) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

bool is_valid_id(const Json& id) {
  return id.is_string() || id.is_number_integer() || id.is_number_unsigned();
}

// The two-character escape JSON has for `c`, or empty.
std::string_view short_escape(unsigned char c) {
  static constexpr std::pair<char, std::string_view> kEscapes[] = {
      {'"', "\\\""}, {'\\', "\\\\"}, {'\b', "\\b"}, {'\f', "\\f"},
      {'\n', "\\n"}, {'\r', "\\r"},  {'\t', "\\t"}};
  for (const auto& [plain, escaped] : kEscapes) {
    if (static_cast<unsigned char>(plain) == c) return escaped;
  }
  return {};
}

// Appends `text` as a JSON string. Plain runs are copied whole, which matters
// for a package of many megabytes; bytes that are not UTF-8 become U+FFFD.
void append_string(std::string_view text, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t plain = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      if (const std::size_t length = onsetra::utf8_sequence_length(text.substr(i)); length != 0) {
        i += length;
        continue;
      }
    }
    out.append(text.substr(plain, i - plain));
    if (const std::string_view escape = short_escape(c); !escape.empty()) {
      out.append(escape);
    } else if (c < 0x20) {
      out.append("\\u00");
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    } else {
      out.append("\xEF\xBF\xBD");
    }
    plain = ++i;
  }
  out.append(text.substr(plain));
  out.push_back('"');
}

}  // namespace

std::string serialize_json(const Json& value) {
  std::string out;
  struct Frame {
    Json::const_iterator next;
    Json::const_iterator end;
    bool is_object;
    bool first = true;
  };
  std::vector<Frame> open;  // a walk with its own stack: no recursion
  const auto append_value = [&](const Json& item) {
    if (item.is_string()) {
      append_string(item.get_ref<const std::string&>(), out);
    } else if (item.is_object() || item.is_array()) {
      out.push_back(item.is_object() ? '{' : '[');
      open.push_back({item.cbegin(), item.cend(), item.is_object(), true});
    } else {
      out.append(item.dump());
    }
  };
  append_value(value);
  while (!open.empty()) {
    Frame& frame = open.back();
    if (frame.next == frame.end) {
      out.push_back(frame.is_object ? '}' : ']');
      open.pop_back();
      continue;
    }
    const auto item = frame.next++;
    if (!frame.first) out.push_back(',');
    frame.first = false;
    if (frame.is_object) {
      append_string(item.key(), out);
      out.push_back(':');
    }
    append_value(*item);
  }
  return out;
}

Incoming decode_message(std::string_view line) {
  if (!nesting_within_limit(line)) {
    return Rejected{nullptr,
                    {error_code::kParseError, "Parse error: the message is nested too deeply."}};
  }
  Json message = Json::parse(line, nullptr, /*allow_exceptions=*/false);
  if (message.is_discarded()) {
    return Rejected{nullptr, {error_code::kParseError, "Parse error: the line is not valid JSON."}};
  }
  if (!message.is_object()) {
    return Rejected{
        nullptr,
        {error_code::kInvalidRequest, "Invalid Request: a message must be a JSON object."}};
  }

  const auto id = message.find("id");
  const auto method = message.find("method");
  const bool has_id = id != message.end();
  if (!has_id && method == message.end() &&
      (message.contains("result") || message.contains("error"))) {
    return Rejected{nullptr,
                    {error_code::kInvalidRequest, "Invalid Request: a reply needs an id."}};
  }
  if (has_id && method == message.end() &&
      (message.contains("result") || message.contains("error"))) {
    return ClientReply{};
  }

  const Json reply_id = has_id && is_valid_id(*id) ? *id : Json(nullptr);
  const auto version = message.find("jsonrpc");
  if (version == message.end() || *version != "2.0") {
    return Rejected{reply_id,
                    {error_code::kInvalidRequest, "Invalid Request: \"jsonrpc\" must be \"2.0\"."}};
  }
  if (has_id && !is_valid_id(*id)) {
    return Rejected{
        nullptr,
        {error_code::kInvalidRequest, "Invalid Request: \"id\" must be a string or an integer."}};
  }
  if (method == message.end() || !method->is_string()) {
    return Rejected{reply_id,
                    {error_code::kInvalidRequest, "Invalid Request: \"method\" must be a string."}};
  }

  std::string name = method->get<std::string>();
  if (!has_id) return Notification{std::move(name)};

  Json params = nullptr;
  if (const auto found = message.find("params"); found != message.end()) {
    if (!found->is_object()) {
      return Rejected{
          reply_id, {error_code::kInvalidParams, "Invalid params: \"params\" must be an object."}};
    }
    params = std::move(*found);
  }
  return Request{*id, std::move(name), std::move(params)};
}

std::string encode_result(const Json& id, Json result) {
  // Built by moving: a result may carry a package of many megabytes.
  Json message = Json::object();
  message["jsonrpc"] = "2.0";
  message["id"] = id;
  message["result"] = std::move(result);
  return serialize_json(message);
}

std::string encode_error(const Json& id, const RpcError& error) {
  return serialize_json(Json{{"jsonrpc", "2.0"},
                             {"id", id},
                             {"error", {{"code", error.code}, {"message", error.message}}}});
}

}  // namespace onsetra::mcp
