// Decides whether a text is an acceptable onsetra_input document and, when it
// is not, names the first fault met in the order the checks run. It never
// reports a second fault and never repairs anything.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "xml_reader.h"

namespace onsetra {

// Reads the input text; a text the reader refuses gets the validator's
// "Malformed XML: ..." message. The document refers to `input_text` unless
// `storage` says Copied.
std::expected<xml::XmlDocument, std::string> read_input_document(
    std::string_view input_text, xml::TextStorage storage = xml::TextStorage::InSource);

std::expected<void, std::string> validate_input(const xml::XmlDocument& document);

// read_input_document, then the checks on the document.
std::expected<void, std::string> validate_input(std::string_view input_text);

}  // namespace onsetra
