// The input object written as a document: byte for byte against documents
// written by hand, and each field of the wrong JSON type or holding what XML
// cannot carry refused by its name.
#include "mcp/input_object.h"

#include <gtest/gtest.h>

#include <string>

#include "support/file_text.h"

namespace onsetra::mcp {
namespace {

std::string written(const std::string& name) {
  return onsetra::testing::read_file(std::string(ONSETRA_SOURCE_DIR) + "/tests/mcp/written/" +
                                     name);
}

TEST(InputObject, WritesTheDocumentsWrittenByHand) {
  for (const char* name : {"every-field", "empty-lists", "invalid-nothing-given"}) {
    const Json object = Json::parse(written(std::string(name) + ".json"));
    const auto document = write_input_document(object);
    ASSERT_TRUE(document.has_value()) << name << ": " << document.error();
    const std::string expected = written(std::string(name) + ".xml");
    EXPECT_EQ(*document, expected)
        << name << ": " << onsetra::testing::first_difference(expected, *document);
  }
}

TEST(InputObject, RefusesWhatNoDocumentCanCarryByTheFieldsName) {
  const struct {
    std::string object;
    std::string message;
  } cases[] = {
      {R"([])", "input must be an object."},
      {R"({"executor":1})", "input.executor must be a string."},
      {R"({"requested_change":"E1"})", "input.requested_change must be an object."},
      {R"({"requested_change":{"target_ref":2}})",
       "input.requested_change.target_ref must be a string."},
      {R"({"facts":{}})", "input.facts must be an array."},
      {R"({"facts":[{"id":"E1"},3]})", "input.facts[1] must be an object."},
      {R"({"facts":[{"id":"E1","state":["WORKING"]}]})", "input.facts[0].state must be a string."},
      {R"({"constraints":["a",null]})", "input.constraints[1] must be a string."},
      {R"({"unknowns":[{"detail":true}]})", "input.unknowns[0].detail must be a string."},
      {R"({"user_intent":"a\u0001b"})",
       "input.user_intent holds a control character, which XML cannot carry."},
      {R"({"facts":[{"location":"\u001f"}]})",
       "input.facts[0].location holds a control character, which XML cannot carry."},
      {R"({"current_state":"\uffff"})",
       "input.current_state holds U+FFFE or U+FFFF, which XML cannot carry."},
      // The first fault is the one named.
      {R"({"executor":1,"user_intent":2})", "input.executor must be a string."},
  };
  for (const auto& c : cases) {
    const auto document = write_input_document(Json::parse(c.object));
    ASSERT_FALSE(document.has_value()) << c.object;
    EXPECT_EQ(document.error(), c.message) << c.object;
  }
  // Members it does not know and nulls are passed over.
  EXPECT_TRUE(write_input_document(Json::parse(R"({"extra":[1],"facts":null,"executor":null})")));
  // Invalid UTF-8 cannot come from the protocol, but an object built in code may hold it.
  EXPECT_EQ(write_input_document(Json{{"user_intent", "caf\xC3"}}).error(),
            "input.user_intent is not UTF-8 text.");
}

TEST(InputObject, KeepsAttributeValuesExactlyAsGiven) {
  const auto document =
      write_input_document(Json::parse(R"({"requested_change":{"target_ref":" E1\t\n\r<&\"'"}})"));
  ASSERT_TRUE(document.has_value());
  EXPECT_NE(document->find(R"(target_ref=" E1&#9;&#10;&#13;&lt;&amp;&quot;&apos;")"),
            std::string::npos)
      << *document;
}

}  // namespace
}  // namespace onsetra::mcp
