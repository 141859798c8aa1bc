// Reduces the document's evidence, constraints and unknowns to references the
// package may mention. It selects facts and unknowns by place, never by type or
// state, and keeps every id exactly as written.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "xml_reader.h"

namespace onsetra {

struct ReducedScope {
  std::string target_ref;
  std::vector<std::string> evidence_ids;
  std::vector<std::string> constraints;  // zero or one entry, never blank
  std::vector<std::string> unknown_ids;

  bool operator==(const ReducedScope&) const = default;
};

std::expected<ReducedScope, std::string> reduce_scope(const xml::XmlDocument& document);

// Reads the text first; a text the reader refuses gets
// "ScopeReducer received malformed XML.".
std::expected<ReducedScope, std::string> reduce_scope(std::string_view input_text);

}  // namespace onsetra
