#include "mcp/json_rpc.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "fs/utf8.h"
#include "mcp/json_scan.h"
#include "mcp/message_id.h"

namespace onsetra::mcp {
namespace {

// The reader builds a node of tens of bytes for every value, however short its
// text: a line of "{}," would cost thirty times its size. So what a message
// will cost is reckoned from its text before anything is built, from what the
// reader allocates: a container's own storage, an object member's tree node
// and key, an array element's slot (twice over, as the array grows). A message
// may cost ten times its size, or this much whatever its size; dense JSON
// written by a client (an object of thousands of facts) costs about seven.
constexpr std::size_t kContainerBytes = 64;
constexpr std::size_t kMemberBytes = 64;   // counted at its colon
constexpr std::size_t kElementBytes = 32;  // counted at a comma
constexpr std::size_t kCostPerByte = 10;
constexpr std::size_t kCostAlwaysAllowed = std::size_t{256} << 10;

enum class LineShape { Fits, TooDeep, TooCostly };

// One pass over the text outside strings: the bracket nesting, which stops
// the count past its limit, and the cost the reader would reach.
LineShape measure_line(std::string_view line) {
  int depth = 0;
  std::size_t cost = kContainerBytes;
  const bool shallow = scan_json(line, [&](JsonByte kind, std::string_view bytes, std::size_t) {
    if (kind != JsonByte::Outside) return true;
    const char c = bytes.front();
    if (c == '[' || c == '{') {
      if (++depth > kMaxNestingDepth) return false;
      cost += kContainerBytes;
    } else if (c == ']' || c == '}') {
      --depth;
    } else if (c == ':') {
      cost += kMemberBytes;
    } else if (c == ',') {
      cost += kElementBytes;
    }
    return true;
  });
  if (!shallow) return LineShape::TooDeep;
  const std::size_t allowed = std::max(kCostAlwaysAllowed, line.size() * kCostPerByte);
  return cost > allowed ? LineShape::TooCostly : LineShape::Fits;
}

// Reads "\uXXXX" at `at` into `unit`.
bool read_unicode_escape(std::string_view text, std::size_t at, unsigned& unit) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return false;
  unit = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    const char c = text[i];
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return false;
    }
    unit = unit * 16 + digit;
  }
  return true;
}

bool is_high_surrogate(unsigned unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low_surrogate(unsigned unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// JavaScript's JSON.stringify writes half a surrogate pair as a lone escape
// such as "\ud800", which the JSON reader refuses; the client would then wait
// for a reply under its id that never comes. Each lone half becomes "\ufffd",
// the replacement character, in a copy made only when there is one.
std::string_view mend_lone_surrogates(std::string_view line, std::string& storage) {
  bool mended = false;
  std::size_t copied = 0;
  std::size_t pair_end = 0;  // past the low half of the last whole pair
  scan_json(line, [&](JsonByte kind, std::string_view, std::size_t at) {
    unsigned unit = 0;
    if (kind != JsonByte::Backslash || at < pair_end || !read_unicode_escape(line, at, unit)) {
      return true;
    }
    unsigned next = 0;
    if (is_high_surrogate(unit) && read_unicode_escape(line, at + 6, next) &&
        is_low_surrogate(next)) {
      pair_end = at + 12;
    } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
      if (!mended) storage.reserve(line.size());
      mended = true;
      storage.append(line.substr(copied, at - copied));
      storage.append("\\ufffd");
      copied = at + 6;
    }
    return true;
  });
  if (!mended) return line;
  storage.append(line.substr(copied));
  return storage;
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

// The id of a line that would be a message but for bytes that are not UTF-8,
// read from a copy with each such byte as U+FFFD; null for any other line
// that is not JSON, whose id cannot be told.
Json id_despite_bytes_not_utf8(std::string_view line) {
  std::string mended;
  bool changed = false;
  for (std::size_t i = 0; i < line.size();) {
    const std::size_t length = onsetra::utf8_sequence_length(line.substr(i));
    if (length == 0) {
      if (!changed) {
        mended.reserve(line.size() + 2);
        mended.assign(line.substr(0, i));
        changed = true;
      }
      mended.append("\xEF\xBF\xBD");
      ++i;
      continue;
    }
    if (changed) mended.append(line.substr(i, length));
    i += length;
  }
  if (!changed) return nullptr;
  std::string storage;
  const Json message =
      Json::parse(mend_lone_surrogates(mended, storage), nullptr, /*allow_exceptions=*/false);
  if (!message.is_object()) return nullptr;
  const auto id = message.find("id");
  return id != message.end() && is_valid_id(*id) ? *id : Json(nullptr);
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
  if (line.find('\0') != std::string_view::npos) {
    return Rejected{find_message_id(line),
                    {error_code::kParseError, "Parse error: the line holds a NUL byte."}};
  }
  switch (measure_line(line)) {
    case LineShape::TooDeep:
      return Rejected{find_message_id(line),
                      {error_code::kParseError, "Parse error: the message is nested too deeply."}};
    case LineShape::TooCostly:
      return Rejected{find_message_id(line),
                      {error_code::kParseError,
                       "Parse error: the message holds more JSON values than its size allows."}};
    case LineShape::Fits:
      break;
  }
  std::string mended;
  Json message = Json::parse(mend_lone_surrogates(line, mended), nullptr,
                             /*allow_exceptions=*/false);
  if (message.is_discarded()) {
    return Rejected{id_despite_bytes_not_utf8(line),
                    {error_code::kParseError, "Parse error: the line is not valid JSON."}};
  }
  if (message.is_array()) return Batch{std::move(message)};
  return decode_message_value(std::move(message));
}

Incoming decode_message_value(Json message) {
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
    ClientReply reply{*id, std::nullopt, nullptr};
    if (const auto result = message.find("result"); result != message.end()) {
      reply.result = std::move(*result);
    } else {
      reply.error = std::move(message["error"]);
    }
    return reply;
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
  Json body = {{"code", error.code}, {"message", error.message}};
  if (!error.data.is_null()) body["data"] = error.data;
  return serialize_json(Json{{"jsonrpc", "2.0"}, {"id", id}, {"error", std::move(body)}});
}

}  // namespace onsetra::mcp
