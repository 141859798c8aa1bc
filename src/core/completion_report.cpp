#include "core/completion_report.h"

#include <fmt/format.h>

#include <array>

#include "plain_text.h"

namespace onsetra {
namespace {

constexpr std::size_t kLabelCount = std::size(kReportLabels);
constexpr std::size_t kStatus = 0;
constexpr std::size_t kBlocker = 3;

bool is_emphasis_mark(char c) {
  return c == '*' || c == '_' || c == '`';
}

bool is_blank_byte(char c) {
  return c == ' ' || c == '\t';
}

std::string_view skip_leading(std::string_view text, bool (*skip)(char)) {
  std::size_t at = 0;
  while (at < text.size() && skip(text[at])) ++at;
  return text.substr(at);
}

// Emphasis marks and white space at both ends, however they interleave.
std::string_view strip_emphasis(std::string_view text) {
  for (;;) {
    const std::string_view trimmed = trim_text(text);
    std::string_view stripped = trimmed;
    while (!stripped.empty() && is_emphasis_mark(stripped.front())) stripped.remove_prefix(1);
    while (!stripped.empty() && is_emphasis_mark(stripped.back())) stripped.remove_suffix(1);
    if (stripped.size() == text.size()) return stripped;
    text = stripped;
  }
}

char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (ascii_lower(text[i]) != ascii_lower(prefix[i])) return false;
  }
  return true;
}

struct LabelLine {
  std::size_t label;      // index in kReportLabels
  std::size_t line;       // 0-based
  std::string_view rest;  // what follows the colon
};

// "STATUS: PASS", "**Status:** PASS", "`CHANGED`:" and the like.
std::optional<LabelLine> label_at(std::string_view line, std::size_t number) {
  const std::string_view text = skip_leading(skip_leading(line, is_blank_byte), is_emphasis_mark);
  for (std::size_t label = 0; label < kLabelCount; ++label) {
    if (!starts_with_ignoring_case(text, kReportLabels[label])) continue;
    std::string_view after = text.substr(kReportLabels[label].size());
    after = skip_leading(skip_leading(after, is_emphasis_mark), is_blank_byte);
    if (!after.starts_with(':')) return std::nullopt;
    return LabelLine{label, number, skip_leading(after.substr(1), is_emphasis_mark)};
  }
  return std::nullopt;
}

bool is_fence(std::string_view line) {
  const std::string_view text = skip_leading(line, is_blank_byte);
  return text.starts_with("```") || text.starts_with("~~~");
}

// Lines without their ends: a line feed, with a carriage return before it or
// not.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t begin = 0;
  for (;;) {
    const std::size_t end = text.find('\n', begin);
    std::string_view line =
        text.substr(begin, end == std::string_view::npos ? text.npos : end - begin);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) return lines;
    begin = end + 1;
  }
}

// The value of the label at `labels[at]`: the rest of its line and the lines
// up to the next label, a fence or (for the last label) a blank line after
// its text.
std::string value_of(const std::vector<std::string_view>& lines,
                     const std::vector<LabelLine>& labels, std::size_t at, bool last) {
  const LabelLine& label = labels[at];
  const std::size_t end = last ? lines.size() : labels[at + 1].line;
  std::string value(label.rest);
  bool has_text = !is_blank(label.rest);
  for (std::size_t line = label.line + 1; line < end; ++line) {
    if (is_fence(lines[line])) break;
    if (last && has_text && is_blank(lines[line])) break;
    has_text = has_text || !is_blank(lines[line]);
    value += '\n';
    value += lines[line];
  }
  return value;
}

std::string label_name(std::size_t label) {
  return std::string(kReportLabels[label]) + ":";
}

// Why no block stands in order: judged on the labels from the last STATUS on,
// the report the executor wrote last.
std::vector<ReviewFinding> form_faults(const std::vector<LabelLine>& labels) {
  std::vector<ReviewFinding> faults;
  if (labels.empty()) {
    faults.push_back({review_codes::kNoReport,
                      FindingSeverity::Error,
                      "No completion report: no line starts with STATUS:, CHANGED:, VERIFIED: or "
                      "BLOCKER:.",
                      {},
                      {}});
    return faults;
  }
  std::size_t start = 0;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (labels[i].label == kStatus) start = i;
  }
  std::array<std::size_t, kLabelCount> first_line{};  // 1-based; 0 for not seen
  std::array<bool, kLabelCount> repeat_told{};
  std::size_t latest = 0;  // the latest label in the order seen so far
  bool any_seen = false;
  for (std::size_t i = start; i < labels.size(); ++i) {
    const LabelLine& label = labels[i];
    const std::size_t number = label.line + 1;
    if (first_line[label.label] != 0) {
      if (!repeat_told[label.label]) {
        repeat_told[label.label] = true;
        faults.push_back({review_codes::kLabelRepeated,
                          FindingSeverity::Error,
                          fmt::format("The report repeats {} on line {} (first on line {}).",
                                      label_name(label.label), number, first_line[label.label]),
                          {},
                          {}});
      }
      continue;
    }
    first_line[label.label] = number;
    if (any_seen && label.label < latest) {
      faults.push_back({review_codes::kLabelOutOfOrder,
                        FindingSeverity::Error,
                        fmt::format("{} on line {} comes after {}; the order is STATUS:, "
                                    "CHANGED:, VERIFIED:, BLOCKER:.",
                                    label_name(label.label), number, label_name(latest)),
                        {},
                        {}});
    }
    if (!any_seen || label.label > latest) latest = label.label;
    any_seen = true;
  }
  for (std::size_t label = 0; label < kLabelCount; ++label) {
    if (first_line[label] != 0) continue;
    faults.push_back({review_codes::kLabelMissing,
                      FindingSeverity::Error,
                      fmt::format("The report has no {} line.", label_name(label)),
                      {},
                      {}});
  }
  return faults;
}

std::string cleaned_value(std::string_view value) {
  const std::string_view stripped = strip_emphasis(value);
  return means_nothing(stripped) ? std::string() : std::string(stripped);
}

// An item's path: the first `quoted` part when it has one, else the item
// without its bullet and backticks.
std::string changed_item_path(std::string_view item) {
  item = trim_text(item);
  if (item.starts_with("- ") || item.starts_with("* ")) item = trim_text(item.substr(2));
  const std::size_t open = item.find('`');
  if (open != std::string_view::npos) {
    const std::size_t close = item.find('`', open + 1);
    if (close != std::string_view::npos && close > open + 1) {
      return std::string(trim_text(item.substr(open + 1, close - open - 1)));
    }
  }
  std::string path;
  for (const char c : item) {
    if (c != '`') path += c;
  }
  return std::string(strip_emphasis(path));
}

}  // namespace

bool means_nothing(std::string_view value) {
  value = trim_text(value);
  if (value.ends_with('.')) value.remove_suffix(1);
  for (const std::string_view nothing : {"", "none", "n/a", "-"}) {
    if (value.size() == nothing.size() && starts_with_ignoring_case(value, nothing)) return true;
  }
  return false;
}

std::vector<std::string> split_changed_paths(std::string_view value) {
  std::vector<std::string> paths;
  std::size_t begin = 0;
  for (;;) {
    const std::size_t end = value.find_first_of(",\n", begin);
    const std::string_view item =
        value.substr(begin, end == std::string_view::npos ? value.npos : end - begin);
    std::string path = changed_item_path(item);
    if (!means_nothing(path)) paths.push_back(std::move(path));
    if (end == std::string_view::npos) return paths;
    begin = end + 1;
  }
}

ReportReading read_completion_report(std::string_view text) {
  const std::vector<std::string_view> lines = split_lines(text);
  std::vector<LabelLine> labels;
  for (std::size_t line = 0; line < lines.size(); ++line) {
    if (auto label = label_at(lines[line], line)) labels.push_back(*label);
  }

  // The last run of four label lines in order.
  for (std::size_t at = labels.size(); at >= kLabelCount; --at) {
    const std::size_t first = at - kLabelCount;
    bool in_order = true;
    for (std::size_t i = 0; i < kLabelCount; ++i)
      in_order = in_order && labels[first + i].label == i;
    if (!in_order) continue;
    CompletionReport report;
    report.status = strip_emphasis(value_of(lines, labels, first, false));
    report.changed = split_changed_paths(value_of(lines, labels, first + 1, false));
    report.verified = cleaned_value(value_of(lines, labels, first + 2, false));
    report.blocker = cleaned_value(value_of(lines, labels, first + kBlocker, true));
    report.status_line = labels[first].line + 1;
    return {std::move(report), {}};
  }
  return {std::nullopt, form_faults(labels)};
}

}  // namespace onsetra
