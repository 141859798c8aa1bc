// The hash and the equality behind the reader's names, the validator's ids
// and the builder's listed ids. A table places a key by the hash's low bits,
// so a hash that lets some bytes reach only its high bits puts whole families
// of ids in a few slots, and every look-up walks a long run: quadratic on a
// large input.
#include "core/key_index.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace onsetra {
namespace {

TEST(HashText, EveryByteOfTheKeyChangesTheHash) {
  for (std::size_t length = 1; length <= 24; ++length) {
    const std::string base(length, 'a');
    for (std::size_t at = 0; at < length; ++at) {
      std::string changed = base;
      changed[at] = 'b';
      EXPECT_NE(hash_text(changed), hash_text(base)) << "length " << length << ", byte " << at;
    }
  }
}

TEST(SameText, TellsTextsApartWhereverTheyDifferAndAtEveryLength) {
  for (std::size_t length = 0; length <= 40; ++length) {
    const std::string text(length, 'a');
    EXPECT_TRUE(same_text(text, std::string(length, 'a'))) << "length " << length;
    EXPECT_FALSE(same_text(text, std::string(length + 1, 'a'))) << "length " << length;
    for (std::size_t at = 0; at < length; ++at) {
      std::string changed = text;
      changed[at] = 'b';
      EXPECT_FALSE(same_text(text, changed)) << "length " << length << ", byte " << at;
      EXPECT_FALSE(same_text(changed, text)) << "length " << length << ", byte " << at;
    }
  }
}

struct KeyFamily {
  const char* name;
  std::vector<std::string> keys;
};

std::vector<std::string> numbered(const std::string& prefix, std::uint32_t first,
                                  std::size_t count) {
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < count; ++i) keys.push_back(prefix + std::to_string(first + i));
  return keys;
}

// Families of keys as inputs write them: ids that differ only in their last
// digits, at every length a tail of a word can have.
TEST(HashText, SpreadsNumberedIdsOverATablesSlotsAsARandomFunctionWould) {
  constexpr std::size_t kKeys = 100'000;
  constexpr unsigned kSlotBits = 18;  // the table the validator makes for them
  const std::vector<KeyFamily> families = {
      {"E1 ...", numbered("E", 1, kKeys)},
      {"U1 ...", numbered("U", 1, kKeys)},
      {"E100 ...", numbered("E", 100, kKeys)},
      {"E10000000 ...", numbered("E", 10'000'000, kKeys)},
      {"fact-1 ...", numbered("fact-", 1, kKeys)},
      {"E1000000000000 ...", numbered("E10000000", 100'000, kKeys)},
  };
  const double slots = std::ldexp(1.0, kSlotBits);
  const double expected = slots * (1.0 - std::pow(1.0 - 1.0 / slots, kKeys));
  for (const KeyFamily& family : families) {
    std::set<std::uint64_t> used;
    for (const std::string& key : family.keys) {
      used.insert(hash_text(key) & ((std::uint64_t{1} << kSlotBits) - 1));
    }
    EXPECT_GT(static_cast<double>(used.size()), 0.97 * expected) << family.name;
  }
}

}  // namespace
}  // namespace onsetra
