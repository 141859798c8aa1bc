#include "mcp/message_id.h"

namespace onsetra::mcp {
namespace {

// How much of a line scan_leading_id looks at.
constexpr std::size_t kIdScanBytes = 4096;
// An id longer than this is no id a client sends.
constexpr std::size_t kLongestIdText = 256;

// The id an id member's text holds, when it is one a request may have.
Json id_from_text(std::string_view text) {
  Json id = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  return is_valid_id(id) ? id : Json(nullptr);
}

// Reads a whole line as an object's members, key, colon, value and comma one
// after the other, up to its "id" member; a line that leaves that shape before
// then has no id to tell. A value is passed over as it stands: a string, or
// brackets to the one that closes the first, or anything else up to the
// comma or closing bracket after it.
class MemberWalk {
 public:
  explicit MemberWalk(std::string_view line) : line_(line) {}

  // False once the id member is read or the shape is left. Most bytes stand
  // inside a value, and are passed over first.
  bool operator()(JsonByte kind, std::string_view bytes, std::size_t at) {
    if (expect_ == Expect::ValueText) return value_byte(kind, bytes.front(), at);
    return between_values(kind, bytes, at);
  }

  Json id() const { return found_ ? id_from_text(id_text_) : Json(nullptr); }

 private:
  enum class Expect { Object, Key, KeyText, Colon, Value, ValueText, Comma };

  bool between_values(JsonByte kind, std::string_view bytes, std::size_t at) {
    const char c = bytes.front();
    const bool space = kind == JsonByte::Outside && is_json_space(c);
    switch (expect_) {
      case Expect::Object:
        return space || punctuation('{', Expect::Key, kind, c);
      case Expect::Key:
        if (space) return true;
        key_ = {};
        expect_ = Expect::KeyText;
        return kind == JsonByte::OpenQuote;
      case Expect::KeyText:
        if (kind == JsonByte::CloseQuote) {
          expect_ = Expect::Colon;
        } else {
          key_.take(kind, bytes);
        }
        return true;
      case Expect::Colon:
        return space || punctuation(':', Expect::Value, kind, c);
      case Expect::Value:
        if (space) return true;
        value_begin_ = at;
        depth_ = 0;
        expect_ = Expect::ValueText;
        return value_byte(kind, c, at);
      case Expect::ValueText:  // taken before
        break;
      case Expect::Comma:
        return space || punctuation(',', Expect::Key, kind, c);
    }
    return false;
  }

  bool value_byte(JsonByte kind, char c, std::size_t at) {
    if (kind == JsonByte::CloseQuote && depth_ == 0) return end_value(at + 1);
    if (kind != JsonByte::Outside) return true;
    if (c == '{' || c == '[') {
      ++depth_;
    } else if (c == '}' || c == ']') {
      if (depth_ == 0) return end_value(at) && punctuation(',', Expect::Key, kind, c);
      if (--depth_ == 0) return end_value(at + 1);
    } else if (c == ',' && depth_ == 0) {
      return end_value(at) && punctuation(',', Expect::Key, kind, c);
    }
    return true;
  }

  // The value ends before `end`: the id, or on to the comma.
  bool end_value(std::size_t end) {
    if (key_.is_id()) {
      found_ = true;
      id_text_ = line_.substr(value_begin_, end - value_begin_);
      return false;
    }
    expect_ = Expect::Comma;
    return true;
  }

  // Whether the byte is the `wanted` one, after which `then` comes.
  bool punctuation(char wanted, Expect then, JsonByte kind, char c) {
    expect_ = then;
    return kind == JsonByte::Outside && c == wanted;
  }

  std::string_view line_;
  Expect expect_ = Expect::Object;
  IdKeyMatch key_;
  std::size_t value_begin_ = 0;
  int depth_ = 0;  // the brackets open within the value
  bool found_ = false;
  std::string_view id_text_;
};

}  // namespace

bool is_valid_id(const Json& id) {
  return id.is_string() || id.is_number_integer() || id.is_number_unsigned();
}

void IdKeyMatch::take(JsonByte kind, std::string_view bytes) {
  static constexpr std::string_view kId = "id";
  const auto matched = static_cast<std::size_t>(matched_);
  if (matched_ >= 0 && kind == JsonByte::Text && kId.substr(matched).starts_with(bytes)) {
    matched_ += static_cast<int>(bytes.size());
  } else {
    matched_ = -1;
  }
}

Json find_message_id(std::string_view line) {
  MemberWalk walk(line);
  scan_json(line, walk);
  return walk.id();
}

Json scan_leading_id(std::string_view line) {
  return find_message_id(line.substr(0, kIdScanBytes));
}

void MessageIdFinder::feed(std::string_view bytes) {
  if (found_ || (started_ && !object_)) return;
  scanner_.feed(
      bytes, [this](JsonByte kind, std::string_view run, std::size_t) { return step(kind, run); });
}

bool MessageIdFinder::step(JsonByte kind, std::string_view bytes) {
  const char c = bytes.front();
  if (!started_) {
    if (is_json_space(c)) return true;
    started_ = true;
    object_ = c == '{';
    depth_ = 1;
    expect_key_ = true;
    return object_;
  }
  // The id's own text, whole values and strings included, up to the comma
  // or brace that ends it.
  const bool ends_value =
      in_value_ && kind == JsonByte::Outside && depth_ == 1 && (c == ',' || c == '}');
  if (in_value_ && !ends_value) {
    if (value_.size() + bytes.size() <= kLongestIdText) {
      value_.append(bytes);
    } else {
      in_value_ = false;  // too long for an id: the member is passed over
      value_.clear();
    }
  }
  switch (kind) {
    case JsonByte::OpenQuote:
      if (depth_ == 1 && expect_key_) {
        in_key_ = true;
        expect_key_ = false;
        key_ = {};
      }
      break;
    case JsonByte::Text:
    case JsonByte::Backslash:
    case JsonByte::Escaped:
      if (in_key_) key_.take(kind, bytes);
      break;
    case JsonByte::CloseQuote:
      if (in_key_) {
        in_key_ = false;
        key_is_id_ = key_.is_id();
      }
      break;
    case JsonByte::Outside:
      if (c == '{' || c == '[') {
        ++depth_;
      } else if (c == '}' || c == ']') {
        --depth_;
        found_ = ends_value;
      } else if (depth_ == 1 && c == ':') {
        in_value_ = key_is_id_;
        value_.clear();
      } else if (depth_ == 1 && c == ',') {
        found_ = ends_value;
        expect_key_ = true;
        key_is_id_ = false;
      }
      break;
  }
  return !found_;
}

Json MessageIdFinder::id() const {
  return found_ ? id_from_text(value_) : Json(nullptr);
}

}  // namespace onsetra::mcp
