// Maps each of a list of ids to the first element found for it. An open-
// addressing table of indices into the list: a document may list a hundred
// thousand facts, and a node-based hash map would chase a pointer per probe.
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
      : ids_(ids), slots_(std::bit_ceil(std::max<std::size_t>(16, ids.size() * 2))) {
    for (std::uint32_t index = 0; index < ids.size(); ++index) {
      const std::size_t hash = hash_of(ids[index]);
      Slot& slot = slots_[slot_for(ids[index], hash)];
      if (slot.id == kEmpty) slot = {index, kNoNode, static_cast<std::uint32_t>(hash)};
    }
  }

  // Records `element` for `id` when `id` is listed and has no element yet.
  void offer(std::string_view id, NodeId element) {
    Slot& slot = slots_[slot_for(id, hash_of(id))];
    if (slot.id != kEmpty && slot.element == kNoNode) slot.element = element;
  }

  // The first element offered for a listed id, or kNoNode.
  NodeId first_match(std::string_view id) const {
    return slots_[slot_for(id, hash_of(id))].element;
  }

 private:
  static constexpr std::uint32_t kEmpty = UINT32_MAX;

  struct Slot {
    std::uint32_t id = kEmpty;  // index into ids_
    NodeId element = kNoNode;
    std::uint32_t hash = 0;  // the low bits of the id's hash, to skip most comparisons
  };

  static std::size_t hash_of(std::string_view id) { return std::hash<std::string_view>{}(id); }

  // The slot that holds `id`, or the empty slot where it would go; the table
  // is never more than half full, so there always is one.
  std::size_t slot_for(std::string_view id, std::size_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      const Slot& slot = slots_[at];
      if (slot.id == kEmpty ||
          (slot.hash == static_cast<std::uint32_t>(hash) && ids_[slot.id] == id)) {
        return at;
      }
    }
  }

  const std::vector<std::string>& ids_;
  std::vector<Slot> slots_;
};

}  // namespace onsetra
