// One open-addressing hash table for the core's three lookups by text: the
// reader's element and attribute names, the validator's ids seen so far and
// the builder's listed ids. The table holds no text: each entry is a 32-bit
// index into a list its owner keeps, and the owner says what an entry's key
// is through `key_of`. A new key so costs no allocation of its own, and a
// slot is 8 bytes, so a hundred thousand ids or a million distinct attribute
// names cost a few table growths.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace onsetra {

// Keys are names and ids a few bytes long: a word-at-a-time multiply and
// shift hash costs a handful of instructions where a byte-by-byte hash costs
// dozens.
// The bytes past the last whole word are read with at most three loads, not
// one per byte: as the text's last word when it has one (overlapping the word
// before), else as two overlapping halves or its first, middle and last byte.
// Together the loads cover every byte, so texts of one length that differ
// give different words.
inline std::uint64_t hash_text(std::string_view text) {
  const std::size_t size = text.size();
  const char* const data = text.data();
  std::uint64_t state = size * 0x9E3779B97F4A7C15;
  std::size_t at = 0;
  for (; at + 8 <= size; at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, data + at, sizeof word);
    state = (state ^ word) * 0xBF58476D1CE4E5B9;
    state ^= state >> 31;
  }
  std::uint64_t tail = 0;
  if (at == size) {
    // no bytes left
  } else if (size >= 8) {
    std::memcpy(&tail, data + size - 8, sizeof tail);
  } else if (size >= 4) {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::memcpy(&first, data, sizeof first);
    std::memcpy(&last, data + size - 4, sizeof last);
    tail = first | (std::uint64_t{last} << 32);
  } else {
    const auto byte = [&](std::size_t i) {
      return std::uint64_t{static_cast<unsigned char>(data[i])};
    };
    tail = byte(0) | (byte(size / 2) << 8) | (byte(size - 1) << 16);
  }
  // A product's low bits depend only on its factors' low bits, and a table
  // places a key by the low bits: the high half is folded down and multiplied
  // again, so that every byte counts there.
  state = (state ^ tail) * 0x94D049BB133111EB;
  state ^= state >> 32;
  state *= 0xBF58476D1CE4E5B9;
  return state ^ (state >> 29);
}

// Equality of two texts, without a call for the short ones: names and ids are
// a few bytes long, and calling memcmp costs more than comparing them. Up to
// 16 bytes they are compared as the same overlapping loads hash_text makes.
inline bool same_text(std::string_view a, std::string_view b) {
  const std::size_t size = a.size();
  if (size != b.size()) return false;
  if (size > 16) return a == b;
  const auto load = [](const char* at, auto word) {
    std::memcpy(&word, at, sizeof word);
    return word;
  };
  const char* const x = a.data();
  const char* const y = b.data();
  if (size >= 8) {
    return load(x, std::uint64_t{}) == load(y, std::uint64_t{}) &&
           load(x + size - 8, std::uint64_t{}) == load(y + size - 8, std::uint64_t{});
  }
  if (size >= 4) {
    return load(x, std::uint32_t{}) == load(y, std::uint32_t{}) &&
           load(x + size - 4, std::uint32_t{}) == load(y + size - 4, std::uint32_t{});
  }
  if (size == 0) return true;
  return x[0] == y[0] && x[size / 2] == y[size / 2] && x[size - 1] == y[size - 1];
}

class KeyIndex {
 public:
  static constexpr std::uint32_t kNone = UINT32_MAX;

  KeyIndex() = default;
  // Sized so that `expected_keys` keys go in without a growth.
  explicit KeyIndex(std::size_t expected_keys)
      : slots_(std::bit_ceil(std::max<std::size_t>(kSmallest, expected_keys * 2 + 2))) {}

  // The entry whose key equals `key`, or kNone.
  template <class KeyOf>
  std::uint32_t find(std::string_view key, KeyOf key_of) const {
    if (slots_.empty()) return kNone;
    return slots_[slot_for(key, hash_text(key), key_of)].entry;
  }

  // The entry whose key equals `key`. When there is none, `new_entry` becomes
  // the entry for `key` and is returned: the caller then adds it to its list.
  template <class KeyOf>
  std::uint32_t find_or_add(std::string_view key, std::uint32_t new_entry, KeyOf key_of) {
    if ((size_ + 1) * 2 > slots_.size()) grow();
    const std::uint64_t hash = hash_text(key);
    Slot& slot = slots_[slot_for(key, hash, key_of)];
    if (slot.entry == kNone) {
      slot = {new_entry, static_cast<std::uint32_t>(hash)};
      ++size_;
    }
    return slot.entry;
  }

 private:
  static constexpr std::size_t kSmallest = 64;

  struct Slot {
    std::uint32_t entry = kNone;
    std::uint32_t hash = 0;  // the low bits of the key's hash: enough to place it, and to skip
                             // most comparisons
  };

  // The slot that holds `key`, or the empty slot where it would go; the table
  // is never more than half full, so there always is one.
  template <class KeyOf>
  std::size_t slot_for(std::string_view key, std::uint64_t hash, KeyOf key_of) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      const Slot& slot = slots_[at];
      if (slot.entry == kNone ||
          (slot.hash == static_cast<std::uint32_t>(hash) && same_text(key_of(slot.entry), key))) {
        return at;
      }
    }
  }

  // The stored low bits of each hash place it again: a table never has 2^32
  // slots, so the mask never reaches past them.
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(std::max(kSmallest, old.size() * 2), Slot{});
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
      if (slot.entry == kNone) continue;
      std::size_t at = slot.hash & mask;
      while (slots_[at].entry != kNone) at = (at + 1) & mask;
      slots_[at] = slot;
    }
  }

  std::vector<Slot> slots_;  // a power of two in size, or empty
  std::size_t size_ = 0;
};

// The key of an entry when the entries are positions in a list of texts.
template <class List>
struct PositionKeys {
  const List* list;
  std::string_view operator()(std::uint32_t position) const { return (*list)[position]; }
};

}  // namespace onsetra
