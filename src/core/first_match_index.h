// Maps each of a list of ids to the first element found for it. An open-
// addressing table of the ids alone: a document may list a hundred thousand
// facts, and a node-based hash map would chase a pointer per probe.
#pragma once

#include <algorithm>
#include <bit>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "xml_reader.h"

namespace onsetra {

class FirstMatchIndex {
 public:
  explicit FirstMatchIndex(const std::vector<std::string>& ids)
      : slots_(std::bit_ceil(std::max<std::size_t>(16, ids.size() * 2))) {
    for (const std::string& id : ids) {
      const std::size_t hash = hash_of(id);
      Slot& slot = slots_[slot_for(id, hash)];
      if (!slot.used) slot = {id, hash, kNoNode, true};
    }
  }

  // Records `element` for `id` when `id` is listed and has no element yet.
  void offer(std::string_view id, NodeId element) {
    Slot& slot = slots_[slot_for(id, hash_of(id))];
    if (slot.used && slot.element == kNoNode) slot.element = element;
  }

  // The first element offered for a listed id, or kNoNode.
  NodeId first_match(std::string_view id) const {
    const Slot& slot = slots_[slot_for(id, hash_of(id))];
    return slot.used ? slot.element : kNoNode;
  }

 private:
  struct Slot {
    std::string_view id;
    std::size_t hash = 0;
    NodeId element = kNoNode;
    bool used = false;
  };

  static std::size_t hash_of(std::string_view id) { return std::hash<std::string_view>{}(id); }

  // The slot that holds `id`, or the empty slot where it would go; the table
  // is never more than half full, so there always is one.
  std::size_t slot_for(std::string_view id, std::size_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      const Slot& slot = slots_[at];
      if (!slot.used || (slot.hash == hash && slot.id == id)) return at;
    }
  }

  std::vector<Slot> slots_;
};

}  // namespace onsetra
