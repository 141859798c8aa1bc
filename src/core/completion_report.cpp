#include "core/completion_report.h"

#include <fmt/format.h>

#include <algorithm>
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
  std::size_t label = 0;       // index in kReportLabels
  std::size_t number = 0;      // 1-based line number
  std::string_view rest;       // what follows the colon on its line
  std::size_t line_begin = 0;  // where its line starts in the text
  std::size_t next_line = 0;   // where the line after it starts (the text's size at the end)
};

// "STATUS: PASS", "**Status:** PASS", "`CHANGED`:" and the like.
std::optional<std::pair<std::size_t, std::string_view>> label_at(std::string_view line) {
  const std::string_view text = skip_leading(skip_leading(line, is_blank_byte), is_emphasis_mark);
  for (std::size_t label = 0; label < kLabelCount; ++label) {
    if (!starts_with_ignoring_case(text, kReportLabels[label])) continue;
    std::string_view after = text.substr(kReportLabels[label].size());
    after = skip_leading(skip_leading(after, is_emphasis_mark), is_blank_byte);
    if (!after.starts_with(':')) return std::nullopt;
    return std::pair{label, skip_leading(after.substr(1), is_emphasis_mark)};
  }
  return std::nullopt;
}

bool is_fence(std::string_view line) {
  const std::string_view text = skip_leading(line, is_blank_byte);
  return text.starts_with("```") || text.starts_with("~~~");
}

// The lines of text[begin, end), without their ends: a line feed, with a
// carriage return before it or not.
class Lines {
 public:
  Lines(std::string_view text, std::size_t begin, std::size_t end)
      : text_(text.substr(0, end)), at_(begin) {}

  // The next line and where the one after it starts; false at the end.
  bool next(std::string_view& line, std::size_t& begin) {
    if (at_ >= text_.size()) return false;
    begin = at_;
    const std::size_t end = text_.find('\n', at_);
    line = text_.substr(at_, end == std::string_view::npos ? text_.npos : end - at_);
    at_ = end == std::string_view::npos ? text_.size() : end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    return true;
  }
  std::size_t position() const { return at_; }

 private:
  std::string_view text_;
  std::size_t at_;
};

// The value of `label`: the rest of its line and the lines up to `end` (the
// next label's line), a fence or, for the last label, a blank line after its
// text.
std::string value_of(std::string_view text, const LabelLine& label, std::size_t end, bool last) {
  std::string value(label.rest);
  bool has_text = !is_blank(label.rest);
  Lines lines(text, label.next_line, end);
  std::string_view line;
  std::size_t begin = 0;
  while (lines.next(line, begin)) {
    if (is_fence(line)) break;
    if (last && has_text && is_blank(line)) break;
    has_text = has_text || !is_blank(line);
    value += '\n';
    value += line;
  }
  return value;
}

std::string label_name(std::size_t label) {
  return std::string(kReportLabels[label]) + ":";
}

// Why no block stands in order, judged on the labels from the last STATUS on,
// the report the executor wrote last. It keeps a few numbers, not the labels,
// so a text of nothing but labels costs no more than any other.
class FormFaults {
 public:
  FormFaults() = default;

  void see(const LabelLine& label) {
    any_label_ = true;
    if (label.label == kStatus) *this = FormFaults{true};
    if (first_line_[label.label] != 0) {
      if (!repeat_told_[label.label]) {
        repeat_told_[label.label] = true;
        add(review_codes::kLabelRepeated,
            fmt::format("The report repeats {} on line {} (first on line {}).",
                        label_name(label.label), label.number, first_line_[label.label]));
      }
      return;
    }
    first_line_[label.label] = label.number;
    if (any_seen_ && label.label < latest_) {
      add(review_codes::kLabelOutOfOrder,
          fmt::format("{} on line {} comes after {}; the order is STATUS:, CHANGED:, VERIFIED:, "
                      "BLOCKER:.",
                      label_name(label.label), label.number, label_name(latest_)));
    }
    if (!any_seen_ || label.label > latest_) latest_ = label.label;
    any_seen_ = true;
  }

  std::vector<ReviewFinding> take() {
    if (!any_label_) {
      add(review_codes::kNoReport,
          "No completion report: no line starts with STATUS:, CHANGED:, VERIFIED: or BLOCKER:.");
      return std::move(faults_);
    }
    for (std::size_t label = 0; label < kLabelCount; ++label) {
      if (first_line_[label] != 0) continue;
      add(review_codes::kLabelMissing,
          fmt::format("The report has no {} line.", label_name(label)));
    }
    return std::move(faults_);
  }

 private:
  explicit FormFaults(bool any_label) : any_label_(any_label) {}

  void add(std::string_view code, std::string message) {
    faults_.push_back({code, FindingSeverity::Error, std::move(message), {}, {}});
  }

  std::array<std::size_t, kLabelCount> first_line_{};  // 1-based; 0 for not seen
  std::array<bool, kLabelCount> repeat_told_{};
  std::size_t latest_ = 0;  // the latest label in the order seen so far
  bool any_seen_ = false;
  bool any_label_ = false;
  std::vector<ReviewFinding> faults_;  // at most two for each label
};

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
  // One pass that keeps the last four labels, the last block of four in
  // order, and the form's faults since the last STATUS.
  std::array<LabelLine, kLabelCount> recent{};
  std::size_t labels_seen = 0;
  std::optional<std::array<LabelLine, kLabelCount>> block;
  FormFaults faults;
  Lines lines(text, 0, text.size());
  std::string_view line;
  std::size_t begin = 0;
  for (std::size_t number = 1; lines.next(line, begin); ++number) {
    const auto label = label_at(line);
    if (!label) continue;
    const LabelLine seen{label->first, number, label->second, begin, lines.position()};
    faults.see(seen);
    std::shift_left(recent.begin(), recent.end(), 1);
    recent.back() = seen;
    ++labels_seen;
    bool in_order = labels_seen >= kLabelCount;
    for (std::size_t i = 0; i < kLabelCount; ++i) in_order = in_order && recent[i].label == i;
    if (in_order) block = recent;
  }
  if (!block) return {std::nullopt, faults.take()};

  const auto value = [&](std::size_t i) {
    const bool last = i + 1 == kLabelCount;
    return value_of(text, (*block)[i], last ? text.size() : (*block)[i + 1].line_begin, last);
  };
  CompletionReport report;
  report.status = strip_emphasis(value(kStatus));
  report.changed = split_changed_paths(value(1));
  report.verified = cleaned_value(value(2));
  report.blocker = cleaned_value(value(kBlocker));
  report.status_line = (*block)[kStatus].number;
  return {std::move(report), {}};
}

}  // namespace onsetra
