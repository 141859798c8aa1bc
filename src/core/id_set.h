// A set of ids seen so far, for finding duplicates in one pass. An open-
// addressing table of views into the document: no allocation per id, so a
// hundred thousand facts cost a few table growths, not a hundred thousand
// nodes.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace onsetra {

class IdSet {
 public:
  // Adds `id` (which must outlive the set); false when it was already there.
  bool insert(std::string_view id) {
    if ((size_ + 1) * 2 > slots_.size()) grow();
    const std::size_t hash = hash_of(id);
    Slot& slot = slots_[slot_for(id, hash)];
    if (slot.used) return false;
    slot = {id, static_cast<std::uint32_t>(hash), true};
    ++size_;
    return true;
  }

  bool contains(std::string_view id) const {
    return !slots_.empty() && slots_[slot_for(id, hash_of(id))].used;
  }

 private:
  struct Slot {
    std::string_view id;
    std::uint32_t hash = 0;  // the low bits of the id's hash, to skip most comparisons
    bool used = false;
  };

  static std::size_t hash_of(std::string_view id) { return std::hash<std::string_view>{}(id); }

  // The slot that holds `id`, or the empty slot where it would go; the table
  // is never more than half full, so there always is one.
  std::size_t slot_for(std::string_view id, std::size_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      const Slot& slot = slots_[at];
      if (!slot.used || (slot.hash == static_cast<std::uint32_t>(hash) && slot.id == id)) {
        return at;
      }
    }
  }

  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
    for (const Slot& slot : old) {
      if (slot.used) slots_[slot_for(slot.id, hash_of(slot.id))] = slot;
    }
  }

  std::vector<Slot> slots_;  // a power of two in size
  std::size_t size_ = 0;
};

}  // namespace onsetra
