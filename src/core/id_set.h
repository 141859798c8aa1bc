// A set of ids seen so far, for finding duplicates in one pass. It keeps views
// into the document, not copies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "key_index.h"

namespace onsetra {

class IdSet {
 public:
  // Room for `expected_ids` ids before anything grows.
  explicit IdSet(std::size_t expected_ids) : index_(expected_ids) { ids_.reserve(expected_ids); }

  // Adds `id` (which must outlive the set); false when it was already there.
  bool insert(std::string_view id) {
    const auto position = static_cast<std::uint32_t>(ids_.size());
    if (index_.find_or_add(id, position, key_of()) != position) return false;
    ids_.push_back(id);
    return true;
  }

  bool contains(std::string_view id) const { return index_.find(id, key_of()) != KeyIndex::kNone; }

 private:
  // The table's entries are positions in ids_.
  PositionKeys<std::vector<std::string_view>> key_of() const { return {&ids_}; }

  std::vector<std::string_view> ids_;
  KeyIndex index_;
};

}  // namespace onsetra
