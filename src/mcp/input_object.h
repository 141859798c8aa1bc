// The input document as a JSON object a model fills in from a schema, instead
// of an XML dialect it would have to write from memory. The object is written
// as a canonical onsetra_input 1.2 document (the schema's block order, every
// text escaped), and that text goes through the same pipeline as any other, so
// every answer and message is the one the document would give.
#pragma once

#include <cstddef>
#include <expected>
#include <string>

#include "fs/text_files.h"
#include "mcp/json_rpc.h"

namespace onsetra::mcp {

// The JSON Schema of the `input` argument: the value sets as enumerations and
// a line for the model on every field.
Json input_object_schema();

// The document the object stands for. Only what no document could carry is an
// error: a field the schema does not have (named, with the nearest field it
// has where one is close), a field of the wrong JSON type, or a character XML
// cannot hold (a control character other than tab, line feed and carriage
// return, U+FFFE or U+FFFF); the message names the field. Missing fields are
// written empty and values are written as they are, so that a broken rule (a
// blank subject, a duplicate id, an unknown state) gets the validator's own
// message. Writing stops once the document grows past `limit` bytes, with
// too_large_refusal(limit).
std::expected<std::string, std::string> write_input_document(
    const Json& input, std::size_t limit = kLargestInputLimit);

// The refusal of a document larger than `limit` bytes, as the reader words it.
std::string too_large_refusal(std::size_t limit);

}  // namespace onsetra::mcp
