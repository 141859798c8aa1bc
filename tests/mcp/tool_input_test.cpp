// The arguments of the two tools: every fault is a message for the model that
// names the argument at fault.
#include "mcp/tool_input.h"

#include <gtest/gtest.h>

namespace onsetra::mcp {
namespace {

// The arguments as a tool reads them: the document first, then, for the tool
// that has it, the flag; an unexpected flag is ignored like any other unknown
// argument.
struct ToolInput {
  DocumentSource source;
  bool continue_if_established = false;
};

std::expected<ToolInput, std::string> parse_tool_input(const Json& arguments,
                                                       bool accepts_continue) {
  auto source = parse_document_source(arguments);
  if (!source) return std::unexpected(source.error());
  ToolInput input{std::move(*source)};
  if (accepts_continue) {
    const auto flag = parse_continue_if_established(arguments);
    if (!flag) return std::unexpected(flag.error());
    input.continue_if_established = *flag;
  }
  return input;
}

TEST(ToolInput, NamesTheArgumentAtFault) {
  const struct {
    std::string arguments;
    bool accepts_continue;
    std::string fault;  // a word the message must hold; empty when accepted
  } cases[] = {
      {R"({})", true, "give exactly one of input_xml, input_path and input"},
      {R"({"input_xml":"<a/>","input_path":"/a.xml"})", true, "not several"},
      {R"({"input_xml":"<a/>","input":{}})", true, "not several"},
      {R"({"input":[]})", true, "input must be an object"},
      {R"({"input":{"facts":[{"id":7}]}})", true, "input.facts[0].id must be a string"},
      {R"({"input_xml":5})", true, "input_xml must be a string"},
      {R"({"input_xml":null})", true, "input_xml must be a string"},
      {R"({"input_path":["/a"]})", true, "input_path must be a string"},
      {R"({"input_path":"a.xml"})", true, "input_path must be an absolute path"},
      {R"({"input_path":"./a.xml"})", true, "input_path must be an absolute path"},
      {R"({"input_path":""})", true, "input_path must be an absolute path"},
      {R"({"input_path":"/a.xml\u0000.txt"})", true, "input_path must not contain a NUL"},
      {R"({"input_xml":"<a/>","continue_if_established":"yes"})", true,
       "continue_if_established must be a boolean"},
      {R"({"input_xml":"<a/>","continue_if_established":1})", true,
       "continue_if_established must be a boolean"},
      {R"({"input_xml":"<a/>","continue_if_established":"yes"})", false, ""},
      {R"({"input_xml":""})", true, ""},
      {R"({"input_path":"/a.xml","other":1})", true, ""},
      // A null beside the one document given is no second document.
      {R"({"input_xml":null,"input":{}})", true, ""},
      {R"({"input_xml":"<a/>","input":null,"input_path":null})", true, ""},
      {R"({"input_xml":null,"input":null})", true, "not several"},
      {R"({"input":{"known_constraints":[]}})", true, "did you mean input.constraints?"},
  };
  for (const auto& c : cases) {
    const auto input = parse_tool_input(Json::parse(c.arguments), c.accepts_continue);
    if (c.fault.empty()) {
      EXPECT_TRUE(input.has_value()) << c.arguments << ": " << input.error();
      continue;
    }
    ASSERT_FALSE(input.has_value()) << c.arguments;
    EXPECT_TRUE(input.error().starts_with("Invalid arguments: ")) << input.error();
    EXPECT_NE(input.error().find(c.fault), std::string::npos)
        << c.arguments << ": " << input.error();
  }
}

// Only a call whose one document is a path reads a file, and waits for the
// client's roots.
TEST(ToolInput, TellsTheCallsThatReadAFile) {
  const struct {
    std::string arguments;
    bool reads;
  } cases[] = {
      {R"({"input_path":"/a.xml"})", true},
      {R"({"input_path":"/a.xml","input_xml":null,"continue_if_established":true})", true},
      {R"({"input_path":"/a.xml","input_xml":"<a/>"})", false},
      {R"({"input_path":"/a.xml","input":{}})", false},
      {R"({"input_path":7})", false},
      {R"({"input_xml":"<a/>"})", false},
      {R"({})", false},
      {R"({"package_path":"/p.xml","report":"STATUS: PASS"})", true},
      {R"({"package_path":"/p.xml","package_xml":null})", true},
      {R"({"package_path":"/p.xml","package_xml":"<p/>"})", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(reads_a_file(Json::parse(c.arguments)), c.reads) << c.arguments;
}

// An input object is bounded while it is written: past the limit it is
// refused as a document given whole would be.
TEST(ToolInput, RefusesAnInputObjectLargerThanTheLimitAsTheReaderWould) {
  const Json arguments = {{"input", {{"user_intent", std::string(1000, '&')}}}};
  EXPECT_EQ(parse_document_source(arguments, 1024).error(),
            "Unable to read Onsetra input: input is larger than the limit of 1024 bytes");
  EXPECT_TRUE(parse_document_source(arguments, 8192).has_value());
}

TEST(ToolInput, WritesTheInputObjectAsADocument) {
  const auto input = parse_tool_input(Json::parse(R"({"input":{"executor":"WORK"}})"), true);
  ASSERT_TRUE(input.has_value());
  EXPECT_NE(std::get<WrittenDocument>(input->source).text.find("<executor>WORK</executor>"),
            std::string::npos);
}

TEST(ToolInput, KeepsTheSourceAndTheFlag) {
  // The text points into the arguments, so they must outlive the input.
  const Json text_arguments = Json::parse(R"({"input_xml":"<x/>","continue_if_established":true})");
  const auto text = parse_tool_input(text_arguments, true);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(std::get<InputText>(text->source).text, "<x/>");
  EXPECT_TRUE(text->continue_if_established);

  const auto path = parse_tool_input(
      Json::parse(R"({"input_path":"/tmp/in.xml","continue_if_established":true})"), false);
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(std::get<InputPath>(path->source).path, "/tmp/in.xml");
  EXPECT_FALSE(path->continue_if_established);
}

}  // namespace
}  // namespace onsetra::mcp
