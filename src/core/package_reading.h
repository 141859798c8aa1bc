// Reads an onsetra_package 1.0 back, as the serializer writes it, for the
// review of its completion report: the target's classification and fact id
// from the allowed scope, and the relevant assets from their lines. What the
// review needs must be there and readable, or the package is refused whole
// with what is wrong; the texts it does not need may be edited freely.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/evidence_classifier.h"

namespace onsetra {

// One line of relevant_assets: "{id}: {subject} | state={state} | location={location}".
struct PackageAsset {
  std::string id;
  std::string subject;
  std::string state;
  std::string location;
  bool operator==(const PackageAsset&) const = default;
};

struct ReviewedPackage {
  EvidenceClassification classification = EvidenceClassification::Uncertain;
  // The target fact's id; empty for Established, whose allowed scope names
  // the requested change instead.
  std::string target_id;
  std::vector<PackageAsset> assets;
};

// Prefixes every refusal: "Not an Onsetra package: {why}."
inline constexpr std::string_view kNotAPackagePrefix = "Not an Onsetra package: ";

std::expected<ReviewedPackage, std::string> read_package_for_review(std::string_view text);

// One asset line split into its parts, or nothing when it is not one.
std::optional<PackageAsset> parse_asset_line(std::string_view line);

}  // namespace onsetra
