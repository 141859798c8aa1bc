/*
 * Builds an XML document in one string, drawing its varied parts from small tables through a
 * seeded generator. The number of facts is settled first, because the target's id follows from it
 * and the header refers to that id before the facts are written. One loop then writes the facts,
 * with the chosen kind's type and state put in at the target's id, and a second writes as many
 * unknowns. The kind names are turned to and from the enum by their position in one table.
 */
#include "input_generator.h"

#include <fmt/format.h>

#include <array>
#include <iterator>

namespace onsetra::bench {
namespace {

// SplitMix64: fixed arithmetic, unlike the standard distributions, whose
// results differ between standard libraries.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}

  // Steps the state by a fixed odd constant and returns a scrambled copy of it. Unsigned overflow
  // wraps by definition, and the odd step visits every 64-bit state before one repeats.
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }

  // Uses one draw, reduced to an index: a draw of 10 on eight entries gives entry 2. The table
  // must not be empty, or the remainder divides by zero.
  template <class Table>
  std::string_view pick(const Table& table) {
    return table[next() % table.size()];
  }

 private:
  std::uint64_t state_;
};

constexpr std::array<std::string_view, 3> kTypes = {"capability", "connection", "constraint"};
constexpr std::array<std::string_view, 5> kStates = {"EXISTS", "WORKING", "UNKNOWN", "NOT_PRESENT",
                                                     "PREVIOUSLY_WORKING"};
// Entries go into the document unescaped, so each must already be well-formed XML content, as the
// `&amp;` and CDATA ones are.
constexpr std::array<std::string_view, 8> kSubjects = {
    "Report table", "Reports API",    "CSV &amp; PDF export", "Token refresh",
    "Audit log",    "Search indexer", "Theme loader",         "<![CDATA[Cache <warm>]]>"};
constexpr std::array<std::string_view, 6> kFolders = {"web/reports", "web/api", "jobs",
                                                      "auth",        "storage", "tools"};
constexpr std::array<std::string_view, 5> kDetails = {
    "Must large tables export in full?", "Who still calls the old route?",
    "How often the job fails &amp; retries.", "Does the cache survive a restart?",
    "Who migrates archived rows?"};

struct TargetFact {
  std::string_view type;
  std::string_view state;
};

// Uncertain leaves the switch and takes the final return, as would a value outside the enum.
TargetFact target_fact(TargetKind kind) {
  switch (kind) {
    case TargetKind::Established:
      return {"connection", "WORKING"};
    case TargetKind::RestoreConnection:
      return {"capability", "PREVIOUSLY_WORKING"};
    case TargetKind::NewIncrement:
      return {"capability", "NOT_PRESENT"};
    case TargetKind::Uncertain:
      break;
  }
  return {"connection", "UNKNOWN"};
}

// The order must match TargetKind's declaration, since positions are cast to the enum and back.
constexpr std::array<std::string_view, 4> kKindNames = {"established", "restore-connection",
                                                        "new-increment", "uncertain"};

}  // namespace

std::string generate_input(const GeneratorOptions& options) {
  Random random(options.seed);
  // Zero becomes one so that the target exists. The id below then stays within 1 to facts: 1 gives
  // 1, 10 gives 6.
  const std::uint32_t facts = options.facts == 0 ? 1 : options.facts;
  const std::uint32_t target_id = facts / 2 + 1;
  const TargetFact target = target_fact(options.target);

  std::string text;
  // Widened before multiplying, so that a large count does not wrap in 32 bits where size_t is
  // wider.
  text.reserve(std::size_t{facts} * 280 + 1024);
  auto out = std::back_inserter(text);
  fmt::format_to(out,
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<onsetra_input version=\"1.2\">\n"
                 "  <target>\n"
                 "    <executor>CODEX_OR_WORK</executor>\n"
                 "    <user_intent>Keep the reports fast &amp; correct.</user_intent>\n"
                 "  </target>\n"
                 "  <current_state>\r\n    Reports render on screen.\r\n    Export is missing.\r\n"
                 "  </current_state>\n"
                 "  <requested_change target_ref=\"E{}\">Add the change the target fact "
                 "names.</requested_change>\n"
                 "  <known_evidence>\n",
                 target_id);
  for (std::uint32_t id = 1; id <= facts; ++id) {
    // Drawn for the target too, though replaced there, so the number of draws does not depend on
    // the target kind.
    std::string_view type = random.pick(kTypes);
    std::string_view state = random.pick(kStates);
    if (id == target_id) {
      type = target.type;
      state = target.state;
    }
    fmt::format_to(out,
                   "    <fact id=\"E{0}\" type=\"{1}\">\n"
                   "      <subject>{2}</subject>\n"
                   "      <state>{3}</state>\n"
                   "      <location>{4}/{0}.ts</location>\n"
                   "    </fact>\n",
                   id, type, random.pick(kSubjects), state, random.pick(kFolders));
  }
  text +=
      "  </known_evidence>\n  <known_constraints>\n    Do not add dependencies.\n"
      "    Keep the print layout.\n  </known_constraints>\n  <known_unknowns>\n";
  for (std::uint32_t id = 1; id <= facts; ++id) {
    fmt::format_to(out,
                   "    <unknown id=\"U{}\">\n"
                   "      <subject>Question {}</subject>\n"
                   "      <detail>{}</detail>\n"
                   "    </unknown>\n",
                   id, random.next() % 1000, random.pick(kDetails));
  }
  text += "  </known_unknowns>\n</onsetra_input>\n";
  return text;
}

std::optional<TargetKind> parse_target_kind(std::string_view name) {
  for (std::size_t i = 0; i < kKindNames.size(); ++i) {
    if (kKindNames[i] == name) return static_cast<TargetKind>(i);
  }
  return std::nullopt;
}

// The index is unchecked, so kind must be one of the declared enumerators.
std::string_view target_kind_name(TargetKind kind) {
  return kKindNames[static_cast<std::size_t>(kind)];
}

}  // namespace onsetra::bench
