// The review in JSON, for the two front ends that speak it: the completion
// report as the schema's object (schemas/completion-report.schema.json) read
// in, and the review's result written out as one object.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "core/completion_review.h"

namespace onsetra {

// Whether a report's text is meant as the JSON object: its first byte past
// white space is '{'.
bool is_report_object_text(std::string_view text);

// The object as text; nesting deeper than the schema's is refused before it
// is parsed.
ReportReading read_report_object_text(std::string_view text);

// A report as it came, in either form: the object when its text is meant as
// one, the labelled block otherwise.
ReportReading read_report_text(std::string_view text);

// The object the schema describes: status, changed, verified and blocker, no
// other key. Each way it breaks the schema is a report-object-invalid finding.
ReportReading read_report_object(const nlohmann::json& object);

// The report as the schema's object.
nlohmann::json report_json(const CompletionReport& report);

// {"verdict", "report" (null when none was found), "findings": [{"code",
// "severity", "message", "path" and "fact" where they apply}]}.
nlohmann::json review_json(const ReviewResult& result);

}  // namespace onsetra
