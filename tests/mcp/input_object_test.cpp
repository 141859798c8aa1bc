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
  // Nulls are passed over; a member the schema does not have is not (below).
  EXPECT_TRUE(write_input_document(Json::parse(R"({"facts":null,"executor":null})")));
  // Invalid UTF-8 cannot come from the protocol, but an object built in code may hold it.
  EXPECT_EQ(write_input_document(Json{{"user_intent", "caf\xC3"}}).error(),
            "input.user_intent is not UTF-8 text.");
}

// The schema allows no other member: one is named, with the member it most
// likely stands for where one is close, before anything is written of it.
TEST(InputObject, NamesAMemberTheSchemaDoesNotHave) {
  const std::string long_name(200, 'z');
  const struct {
    std::string object;
    std::string message;
  } cases[] = {
      {R"({"known_constraints":["Keep the API."]})",
       "input.known_constraints is not a field of input; did you mean input.constraints?"},
      {R"({"executer":"HUMAN"})",
       "input.executer is not a field of input; did you mean input.executor?"},
      {R"({"fact":[]})", "input.fact is not a field of input; did you mean input.facts?"},
      {R"({"extra":[1]})",
       "input.extra is not a field of input; its fields are executor, user_intent, current_state, "
       "requested_change, facts, constraints, unknowns."},
      {R"({"requested_change":{"target":"E1"}})",
       "input.requested_change.target is not a field of input.requested_change; did you mean "
       "input.requested_change.target_ref?"},
      {R"({"facts":[{"id":"E1"},{"id":"E2","states":"WORKING"}]})",
       "input.facts[1].states is not a field of input.facts[1]; did you mean "
       "input.facts[1].state?"},
      {R"({"unknowns":[{"id":"U1","details":"x"}]})",
       "input.unknowns[0].details is not a field of input.unknowns[0]; did you mean "
       "input.unknowns[0].detail?"},
      // A fact's fields are not an unknown's.
      {R"({"unknowns":[{"location":"x"}]})",
       "input.unknowns[0].location is not a field of input.unknowns[0]; its fields are id, "
       "subject, detail."},
      {R"({")" + long_name + R"(":1})",
       "input." + std::string(64, 'z') +
           "... is not a field of input; its fields are executor, "
           "user_intent, current_state, requested_change, facts, constraints, unknowns."},
  };
  for (const auto& c : cases) {
    const auto document = write_input_document(Json::parse(c.object));
    ASSERT_FALSE(document.has_value()) << c.object;
    EXPECT_EQ(document.error(), c.message) << c.object;
  }
}

// The document is refused once it grows past the limit, as a document given
// whole would be, having written no more than that.
TEST(InputObject, StopsWritingPastTheLimit) {
  constexpr std::size_t kLimit = 4096;
  const Json ampersands = {{"user_intent", std::string(kLimit, '&')}};
  EXPECT_EQ(write_input_document(ampersands, kLimit).error(),
            "Unable to read Onsetra input: input is larger than the limit of 4096 bytes");
  Json facts = Json::array();
  for (int i = 0; i < 200; ++i) facts.push_back({{"id", "E" + std::to_string(i)}});
  EXPECT_FALSE(write_input_document({{"facts", facts}}, kLimit).has_value());
  const auto small = write_input_document({{"user_intent", std::string(100, '&')}}, kLimit);
  ASSERT_TRUE(small.has_value());
  EXPECT_LE(small->size(), kLimit);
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
