// Maps each entry of a list of ids to the first element found for its id. An
// open-addressing table of positions in the list: a document may list a
// hundred thousand facts, and a node-based hash map would chase a pointer per
// probe. Answers go by list position, so reading them back walks two arrays in
// order instead of hashing every id a second time.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "xml_reader.h"

namespace onsetra {

class FirstMatchIndex {
 public:
  // `ids` must outlive the index.
  explicit FirstMatchIndex(const std::vector<std::string>& ids)
      : ids_(ids),
        slots_(std::bit_ceil(std::max<std::size_t>(16, ids.size() * 2))),
        first_position_(ids.size()),
        elements_(ids.size(), kNoNode) {
    for (std::uint32_t position = 0; position < ids.size(); ++position) {
      const std::size_t hash = hash_of(ids[position]);
      Slot& slot = slots_[slot_for(ids[position], hash)];
      if (slot.position == kEmpty) slot = {position, static_cast<std::uint32_t>(hash)};
      first_position_[position] = slot.position;
    }
  }

  // Records `element` for `id` when `id` is listed and has no element yet.
  void offer(std::string_view id, NodeId element) {
    const Slot& slot = slots_[slot_for(id, hash_of(id))];
    if (slot.position != kEmpty && elements_[slot.position] == kNoNode) {
      elements_[slot.position] = element;
    }
  }

  // The first element offered for the id at `position` in the list, or kNoNode.
  NodeId first_match_at(std::size_t position) const {
    return elements_[first_position_[position]];
  }

 private:
  static constexpr std::uint32_t kEmpty = UINT32_MAX;

  struct Slot {
    std::uint32_t position = kEmpty;  // where the id first stands in the list
    std::uint32_t hash = 0;           // the low bits of its hash, to skip most comparisons
  };

  static std::size_t hash_of(std::string_view id) { return std::hash<std::string_view>{}(id); }

  // The slot that holds `id`, or the empty slot where it would go; the table
  // is never more than half full, so there always is one.
  std::size_t slot_for(std::string_view id, std::size_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      const Slot& slot = slots_[at];
      if (slot.position == kEmpty ||
          (slot.hash == static_cast<std::uint32_t>(hash) && ids_[slot.position] == id)) {
        return at;
      }
    }
  }

  const std::vector<std::string>& ids_;
  std::vector<Slot> slots_;
  std::vector<std::uint32_t> first_position_;  // per list position
  std::vector<NodeId> elements_;               // per first position
};

}  // namespace onsetra
