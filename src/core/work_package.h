// The package record: what the builder fills and the serializer writes.
#pragma once

#include <string>
#include <vector>

namespace onsetra {

struct WorkPackage {
  std::string objective;
  std::string current_state;
  std::vector<std::string> relevant_assets;
  std::vector<std::string> constraints;
  std::string allowed_scope;
  std::string forbidden_scope;
  std::string work_unit;
  std::string acceptance;
  std::string stop_conditions;
  std::string completion_report;

  bool operator==(const WorkPackage&) const = default;
};

}  // namespace onsetra
