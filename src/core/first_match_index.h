// Maps each entry of a list of ids to the first element found for its id.
// Answers go by list position, so reading them back walks two arrays in order
// instead of looking every id up a second time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "key_index.h"
#include "xml_reader.h"

namespace onsetra {

class FirstMatchIndex {
 public:
  // `document` and `ids` must outlive the index.
  FirstMatchIndex(const xml::XmlDocument& document, const std::vector<std::string>& ids)
      : document_(document),
        ids_(ids),
        index_(ids.size()),
        first_position_(ids.size()),
        first_nodes_(ids.size(), xml::kNoNode) {
    for (std::uint32_t position = 0; position < ids.size(); ++position) {
      first_position_[position] = index_.find_or_add(ids[position], position, key_of());
    }
  }

  // Records `element` for `id` when `id` is listed and has no element yet.
  void offer(std::string_view id, xml::Element element) {
    const std::uint32_t position = index_.find(id, key_of());
    if (position != KeyIndex::kNone && first_nodes_[position] == xml::kNoNode) {
      first_nodes_[position] = element.id();
    }
  }

  // The first element offered for the id at `position` in the list, or an
  // empty handle.
  xml::Element first_match_at(std::size_t position) const {
    return document_.element(first_nodes_[first_position_[position]]);
  }

 private:
  // The table's entries are positions in the list.
  PositionKeys<std::vector<std::string>> key_of() const { return {&ids_}; }

  const xml::XmlDocument& document_;
  const std::vector<std::string>& ids_;
  KeyIndex index_;
  std::vector<std::uint32_t> first_position_;  // per list position
  // Per first position; node ids rather than handles, a quarter of their size.
  std::vector<xml::NodeId> first_nodes_;
};

}  // namespace onsetra
