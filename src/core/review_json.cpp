/*
 * Turns a JSON completion report into a ReportReading and writes reports and review results back
 * as JSON. read_report_text picks the form; object text then passes a nesting check, the parser
 * and the schema checks of read_report_object, in that order. A failure at any of these steps
 * comes back as findings without a report, not as an exception. Values are extracted only after
 * the checks have found no fault, because the extraction relies on the keys and types being right.
 */
#include "core/review_json.h"

#include <fmt/format.h>

#include <array>

#include "core/plain_text.h"

namespace onsetra {
namespace {

using Json = nlohmann::json;

// All four keys are required and others are refused. The checking loop expects a string for each
// key except `changed`, so a new key of another type needs its own branch there.
constexpr std::array<std::string_view, 4> kReportKeys = {"status", "changed", "verified",
                                                         "blocker"};
// The schema's object nests two levels (the object, its array).
constexpr int kMaxReportNesting = 8;

ReviewFinding object_fault(std::string message) {
  return {review_codes::kReportObjectInvalid, FindingSeverity::Error, std::move(message), {}, {}};
}

ReportReading refused(std::string message) {
  ReportReading reading;
  reading.findings.push_back(object_fault(std::move(message)));
  return reading;
}

// The deepest nesting of arrays and objects, strings passed over; stops
// counting past `limit`.
int nesting_depth(std::string_view text, int limit) {
  int depth = 0;
  int deepest = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size() && deepest <= limit; ++i) {
    const char c = text[i];
    if (in_string) {
      // Skips the byte after a backslash, so an escaped quote does not end the string and expose
      // its brackets to the count.
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      deepest = std::max(deepest, ++depth);
    } else if (c == '}' || c == ']') {
      // Surplus closers can take the depth below zero; the parser refuses such text afterwards.
      --depth;
    }
  }
  return deepest;
}

std::string text_value(const Json& value) {
  // get_ref throws on a value that is not a string, so the type check must come first. Text that
  // means_nothing accepts becomes empty, which the status rules treat as absent.
  const std::string_view text = trim_text(value.get_ref<const std::string&>());
  return means_nothing(text) ? std::string() : std::string(text);
}

}  // namespace

bool is_report_object_text(std::string_view text) {
  return trim_text(text).starts_with('{');
}

ReportReading read_report_object_text(std::string_view text) {
  // The count runs before the parser builds anything. Depth 9 is refused here; depth 8 still gets
  // parsed and is left to the schema checks.
  if (nesting_depth(text, kMaxReportNesting) > kMaxReportNesting) {
    return refused("The report object nests deeper than the schema's object.");
  }
  // With exceptions off, a syntax error yields a discarded value, which has to be tested before
  // use.
  const Json object = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (object.is_discarded()) return refused("The report starts with { but is not valid JSON.");
  return read_report_object(object);
}

ReportReading read_report_text(std::string_view text) {
  return is_report_object_text(text) ? read_report_object_text(text) : read_completion_report(text);
}

ReportReading read_report_object(const Json& object) {
  if (!object.is_object()) return refused("The report object is not a JSON object.");
  // Faults are collected rather than returned one at a time, so a single reading names each bad
  // key and value.
  std::vector<ReviewFinding> faults;
  for (const auto& [key, value] : object.items()) {
    if (std::ranges::find(kReportKeys, key) == kReportKeys.end()) {
      faults.push_back(object_fault(fmt::format(
          "The report object has the key '{}'; it takes only status, changed, verified and "
          "blocker.",
          shown_value(key))));
    }
  }
  for (const std::string_view key : kReportKeys) {
    const auto value = object.find(key);
    if (value == object.end()) {
      faults.push_back(object_fault(fmt::format("The report object has no {}.", key)));
    } else if (key == "changed") {
      // An empty array passes, since all_of holds for no items: a report may list no changes.
      if (!value->is_array() ||
          !std::ranges::all_of(*value, [](const Json& item) { return item.is_string(); })) {
        faults.push_back(object_fault("The report object's changed is not an array of paths."));
      }
    } else if (!value->is_string()) {
      faults.push_back(object_fault(fmt::format("The report object's {} is not a string.", key)));
    }
  }
  // Past this point the four keys exist with the right types. The lookups below need that, because
  // operator[] on a const object must not be given a missing key.
  if (!faults.empty()) return {std::nullopt, std::move(faults)};

  CompletionReport report;
  report.status = trim_text(object["status"].get_ref<const std::string&>());
  for (const Json& item : object["changed"]) {
    const std::string_view path = trim_text(item.get_ref<const std::string&>());
    // Blank entries are dropped because an empty path acts as the folder that covers everything,
    // which would make each change count as reported.
    if (!path.empty()) report.changed.emplace_back(path);
  }
  report.verified = text_value(object["verified"]);
  report.blocker = text_value(object["blocker"]);
  return {std::move(report), {}};
}

Json report_json(const CompletionReport& report) {
  return {{"status", report.status},
          {"changed", report.changed},
          {"verified", report.verified},
          {"blocker", report.blocker}};
}

Json review_json(const ReviewResult& result) {
  // Starts as an array so that a review without findings writes [] and not null.
  Json findings = Json::array();
  for (const ReviewFinding& finding : result.findings) {
    Json entry = {{"code", finding.code},
                  {"severity", severity_name(finding.severity)},
                  {"message", finding.message}};
    if (!finding.path.empty()) entry["path"] = finding.path;
    if (!finding.fact.empty()) entry["fact"] = finding.fact;
    findings.push_back(std::move(entry));
  }
  return {{"verdict", verdict_name(result.verdict)},
          {"report", result.report ? report_json(*result.report) : Json(nullptr)},
          {"findings", std::move(findings)}};
}

}  // namespace onsetra
