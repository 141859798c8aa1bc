// Writes a WorkPackage as an onsetra_package 1.0 document in one fixed layout,
// byte for byte. Values are escaped and otherwise written exactly as stored:
// never trimmed, wrapped or re-indented.
#pragma once

#include <expected>
#include <string>

#include "work_package.h"

namespace onsetra {

std::expected<std::string, std::string> serialize_package(const WorkPackage& package);

}  // namespace onsetra
