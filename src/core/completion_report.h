// Reads the completion report an executor fills in at the end of a package
// (STATUS, CHANGED, VERIFIED, BLOCKER) out of whatever text it wrote around
// it. It never judges the values: it finds the block, splits the values and
// says what is wrong with the block's form.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/review_findings.h"

namespace onsetra {

struct CompletionReport {
  std::string status;                // as written, emphasis marks and white space removed
  std::vector<std::string> changed;  // the listed paths, as written
  std::string verified;              // empty for none, n/a or -
  std::string blocker;               // likewise
  std::size_t status_line = 0;       // 1-based line of STATUS in the text; 0 for a JSON object
  bool operator==(const CompletionReport&) const = default;
};

// The report when a block was found; the form findings otherwise (or, for a
// JSON object, the ways it breaks the schema).
struct ReportReading {
  std::optional<CompletionReport> report;
  std::vector<ReviewFinding> findings;
};

// The labels, in the order they must come.
inline constexpr std::string_view kReportLabels[] = {"STATUS", "CHANGED", "VERIFIED", "BLOCKER"};

// The last block in which the four labels start lines in order. Labels in any
// letter case, with emphasis marks (* _ `) around a label or a value; a value
// runs from its label to the next label line or code fence (BLOCKER, the last,
// also ends at a blank line after its text, so prose after the report is not
// read as a blocker). CHANGED holds paths separated by line ends or commas,
// with bullets and backticks stripped (an item holding a `quoted` path is that
// path). none, n/a, - and nothing mean empty, in any letter case.
ReportReading read_completion_report(std::string_view text);

// Whether a value stands for nothing: empty, none, n/a or -, in any letter
// case, with a full stop after it or not.
bool means_nothing(std::string_view value);

// The paths of a CHANGED value, split and stripped as above.
std::vector<std::string> split_changed_paths(std::string_view value);

}  // namespace onsetra
