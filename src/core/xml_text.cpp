#include "xml_text.h"

#include <cstdint>

#include "byte_blocks.h"

namespace onsetra::xml {
namespace {

constexpr std::string_view kCdataOpen = "<![CDATA[";
constexpr std::string_view kCdataClose = "]]>";

bool is_special(char c) {
  return c == '&' || c == '<' || c == '\r';
}

// Appends `raw` with every CR LF and lone CR made one LF.
void append_normalized_line_ends(std::string_view raw, std::string& out) {
  while (!raw.empty()) {
    const std::size_t cr = raw.find('\r');
    out.append(raw.substr(0, cr));
    if (cr == std::string_view::npos) return;
    out.push_back('\n');
    raw.remove_prefix(cr + 1);
    if (!raw.empty() && raw.front() == '\n') raw.remove_prefix(1);
  }
}

void append_utf8(std::uint32_t code_point, std::string& out) {
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

// `name` is what stands between '&' and ';'. The parser has accepted the
// reference, so it is one of the five predefined entities or a character
// reference to a legal character.
void append_reference(std::string_view name, std::string& out) {
  if (name.starts_with('#')) {
    const bool hex = name.size() > 1 && name[1] == 'x';
    std::uint32_t code_point = 0;
    for (char c : name.substr(hex ? 2 : 1)) {
      std::uint32_t digit = 0;
      if (c >= '0' && c <= '9') {
        digit = static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        digit = static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        digit = static_cast<std::uint32_t>(c - 'A' + 10);
      }
      code_point = code_point * (hex ? 16 : 10) + digit;
      if (code_point > 0x10FFFF) code_point = 0xFFFD;  // never for accepted input
    }
    append_utf8(code_point, out);
    return;
  }
  if (name == "lt") {
    out.push_back('<');
  } else if (name == "gt") {
    out.push_back('>');
  } else if (name == "amp") {
    out.push_back('&');
  } else if (name == "apos") {
    out.push_back('\'');
  } else if (name == "quot") {
    out.push_back('"');
  }
}

}  // namespace

namespace {

using BlankBytes = byte_blocks::ByteSet<' ', '\n', '\t', '\r'>;
using SpecialBytes = byte_blocks::ByteSet<'&', '<', '\r'>;

}  // namespace

// A block at a time: most of a document is text, and this runs on all of it.
// Most texts are shorter than a block; their block ends where they end and
// takes in bytes before them, which the lanes leave out. Only a span within
// the first block of the source is read a byte at a time.
RawTextKind raw_text_kind(std::string_view source, std::size_t begin, std::size_t end) {
  using namespace byte_blocks;
  Lanes not_blank_lanes{};
  Lanes special_lanes{};
  const auto scan = [&](Block block, Lanes in_span) {
    not_blank_lanes |= ~BlankBytes::lanes_in(block) & in_span;
    special_lanes |= SpecialBytes::lanes_in(block) & in_span;
  };
  std::size_t at = begin;
  for (; at + kBlockBytes <= end; at += kBlockBytes) {
    scan(load_block(source.data() + at), last_lanes(kBlockBytes));
  }
  const std::size_t rest = end - at;
  if (rest > 0 && end >= kBlockBytes) {
    scan(load_block(source.data() + end - kBlockBytes), last_lanes(rest));
    at = end;
  }
  bool not_blank = any(not_blank_lanes);
  bool special = any(special_lanes);
  for (; at < end; ++at) {
    not_blank |= !BlankBytes::contains(source[at]);
    special |= SpecialBytes::contains(source[at]);
  }
  if (!not_blank) return RawTextKind::Blank;
  return special ? RawTextKind::Encoded : RawTextKind::Verbatim;
}

void append_decoded_text(std::string_view raw, std::string& out) {
  while (!raw.empty()) {
    std::size_t plain = 0;
    while (plain < raw.size() && !is_special(raw[plain])) ++plain;
    out.append(raw.substr(0, plain));
    raw.remove_prefix(plain);
    if (raw.empty()) return;

    if (raw.front() == '\r') {
      out.push_back('\n');
      raw.remove_prefix(raw.size() > 1 && raw[1] == '\n' ? 2 : 1);
    } else if (raw.front() == '&') {
      const std::size_t semicolon = raw.find(';');
      if (semicolon == std::string_view::npos) {
        out.append(raw);
        return;
      }
      append_reference(raw.substr(1, semicolon - 1), out);
      raw.remove_prefix(semicolon + 1);
    } else if (raw.starts_with(kCdataOpen)) {
      raw.remove_prefix(kCdataOpen.size());
      const std::size_t close = raw.find(kCdataClose);
      append_normalized_line_ends(raw.substr(0, close), out);
      if (close == std::string_view::npos) return;
      raw.remove_prefix(close + kCdataClose.size());
    } else {
      out.push_back(raw.front());
      raw.remove_prefix(1);
    }
  }
}

}  // namespace onsetra::xml
