// The two tools as a model meets them: mistakes it can correct come back as
// results it reads (isError), never as protocol errors it cannot see.
#include <gtest/gtest.h>

#include <string>

#include "core/recommendation_texts.h"
#include "mcp/input_object.h"
#include "mcp/onsetra_server.h"
#include "support/sample_input.h"

namespace onsetra::mcp {
namespace {

// Calls OnsetraServer directly with a tool name, JSON arguments and a null roots pointer, and
// compares the results field by field. Mistakes in the arguments come back as results whose
// structuredContent holds a message and a next step, while an unknown tool name comes back as an
// error in the expected value. The prompt test goes one layer higher: it feeds JSON-RPC lines to
// an McpSession over such a server and opens it with initialize before it lists and gets the
// prompt. Cases stand in tables that pair an input with a part of the answer it must produce.
constexpr std::string_view kPrepare = "prepare_work_package";
constexpr std::string_view kCheck = "check_onsetra_input";

TEST(OnsetraTools, AnswersArgumentMistakesAsResultsNamingTheArgument) {
  InputAccess access;
  access.allowed_folders = {"/nowhere-allowed"};
  access.max_input_bytes = 1 << 20;
  const OnsetraServer server(access);
  // The two size cases cross the limit of 1,048,576 bytes in different ways. The text case is
  // 1,048,577 bytes, one over. The object case holds 1,048,576 ampersands, which equal the limit
  // by themselves, so it is the markup and escaping of the document written from the object that
  // push it over.
  const struct {
    std::string_view tool;
    std::string arguments;
    std::string message_start;
  } cases[] = {
      {kPrepare, R"({})", "Invalid arguments: missing the document"},
      {kCheck, R"({"input_xml":"<a/>","input_path":"/a.xml"})", "Invalid arguments: give only one"},
      {kPrepare, R"({"input":{"facts":"E1"}})", "Invalid arguments: input.facts must be an array."},
      {kPrepare, R"({"input_xml":3})", "Invalid arguments: input_xml must be a string"},
      {kCheck, R"({"input_path":"relative.xml"})",
       "Invalid arguments: input_path must be an absolute"},
      {kPrepare, R"({"input_xml":"<a/>","continue_if_established":"yes"})",
       "Invalid arguments: continue_if_established must be a boolean"},
      {kPrepare, R"({"input_xml":"<a/>","include_input_xml":"yes"})",
       "Invalid arguments: include_input_xml must be a boolean"},
      {kCheck, R"({"input_xml":"<a/>","include_input_xml":null})",
       "Invalid arguments: include_input_xml must be a boolean"},
      {kPrepare, R"({"input_path":"/etc/hostname"})", "input_path is outside the folders"},
      {kCheck, R"({"input_xml":")" + std::string((1 << 20) + 1, 'x') + R"("})",
       "Unable to read Onsetra input: input is larger than the limit of 1 MiB"},
      {kPrepare, R"({"input":{"user_intent":")" + std::string(1 << 20, '&') + R"("}})",
       "Unable to read Onsetra input: input is larger than the limit of 1 MiB"},
      {kCheck, R"({"input":{"known_constraints":["Keep the API."]}})",
       "Invalid arguments: input.known_constraints is not a field of input; did you mean "
       "input.constraints?"},
  };
  for (const auto& c : cases) {
    const auto result = server.call_tool(c.tool, Json::parse(c.arguments), nullptr);
    // The cut to 80 characters keeps a failure readable when the arguments are a megabyte long.
    // The assertion is fatal because the lines after it read through the result.
    ASSERT_TRUE(result.has_value()) << c.arguments.substr(0, 80);
    EXPECT_EQ(result->at("isError"), true);
    const Json& structured = result->at("structuredContent");
    const std::string message = structured.at("message");
    // A refused argument is never echoed back.
    EXPECT_FALSE(structured.contains("input_xml")) << message;
    EXPECT_TRUE(message.starts_with(c.message_start)) << message;
    EXPECT_EQ(result->at("content").at(0).at("text"), message);
    EXPECT_EQ(structured.at("next_step"), "Correct the input as the message says and call again.");
    // A refusal shows in a different field per tool: the check says valid is false, the
    // preparation says outcome is refused.
    if (c.tool == kCheck) {
      EXPECT_EQ(structured.at("valid"), false);
    } else {
      EXPECT_EQ(structured.at("outcome"), "refused");
    }
  }
}

// Only a call that reads a file waits for the client's roots, and keeps only
// the arguments its tool takes while it waits.
TEST(OnsetraTools, KeepsOnlyWhatAPathCallReadsWhileItWaitsForTheRoots) {
  const OnsetraServer server(InputAccess{});
  // The preparation takes the first two arguments; the third is 1 MiB of padding that it does not.
  // The expected copy has the two alone, so a waiting call does not hold the megabyte.
  const Json path_call = {{"input_path", "/a.xml"},
                          {"continue_if_established", true},
                          {"padding", std::string(1 << 20, 'x')}};
  EXPECT_EQ(server.arguments_awaiting_roots(kPrepare, path_call),
            (Json{{"input_path", "/a.xml"}, {"continue_if_established", true}}));
  // A null input next to a path does not stop the wait and is kept as null, so the later call
  // still sees that the member was given.
  EXPECT_EQ(server.arguments_awaiting_roots(kCheck, {{"input_path", "/a.xml"}, {"input", nullptr}}),
            (Json{{"input_path", "/a.xml"}, {"input", nullptr}}));
  // Inline text needs no folder, so there is nothing to wait for. Giving both forms does not wait
  // either: that call is a mistake which can be answered at once, as the "give only one" case
  // above shows.
  EXPECT_FALSE(server.arguments_awaiting_roots(kCheck, {{"input_xml", "<a/>"}}).has_value());
  EXPECT_FALSE(
      server.arguments_awaiting_roots(kCheck, {{"input_xml", "<a/>"}, {"input_path", "/a.xml"}})
          .has_value());
  EXPECT_FALSE(server.arguments_awaiting_roots("no_such_tool", path_call).has_value());
}

TEST(OnsetraTools, AnInvalidDocumentIsAnAnswerOfTheCheckAndAnErrorOfThePreparation) {
  const OnsetraServer server(InputAccess{});
  // The root element has a version and nothing inside, so the document is not valid. For the check
  // that finding is a successful answer, for the preparation a failure, yet both must word it the
  // same way.
  const Json arguments = {{"input_xml", "<onsetra_input version=\"1.2\"/>"}};
  const auto checked = server.call_tool(kCheck, arguments, nullptr);
  const auto prepared = server.call_tool(kPrepare, arguments, nullptr);
  ASSERT_TRUE(checked.has_value());
  ASSERT_TRUE(prepared.has_value());
  EXPECT_EQ(checked->at("isError"), false);
  EXPECT_EQ(checked->at("structuredContent").at("valid"), false);
  EXPECT_EQ(prepared->at("isError"), true);
  EXPECT_EQ(checked->at("structuredContent").at("message"),
            prepared->at("structuredContent").at("message"));
}

// An input object is answered exactly as the document written from it, which
// comes back with the answer when the caller asks for it.
TEST(OnsetraTools, AnswersAnInputObjectAsTheDocumentItWrites) {
  const OnsetraServer server(InputAccess{});
  // The first two objects differ in the state of the target, WORKING against UNKNOWN with an entry
  // in unknowns. The third repeats the id E1 and leaves out most fields, yet write_input_document
  // must still return a document for it, so that faulty input is compared in both forms too.
  const Json objects[] = {
      Json::parse(R"({"executor":"CODEX","user_intent":"u","current_state":"c",
        "requested_change":{"target_ref":"E1","text":"t"},
        "facts":[{"id":"E1","type":"capability","subject":"s","state":"WORKING","location":"l"}]})"),
      Json::parse(R"({"executor":"CODEX","user_intent":"u","current_state":"c",
        "requested_change":{"target_ref":"E1","text":"t"},
        "facts":[{"id":"E1","type":"capability","subject":"s","state":"UNKNOWN","location":"l"}],
        "unknowns":[{"id":"U1","subject":"a","detail":"b"}]})"),
      Json::parse(R"({"executor":"CODEX","facts":[{"id":"E1"},{"id":"E1"}]})"),
  };
  for (const Json& object : objects) {
    const auto document = write_input_document(object);
    ASSERT_TRUE(document.has_value());
    for (const std::string_view tool : {kPrepare, kCheck}) {
      // Not const, because input_xml is read with operator[] and then erased, so that what is left
      // can be compared whole with the plain answer.
      auto asked =
          server.call_tool(tool, {{"input", object}, {"include_input_xml", true}}, nullptr);
      const auto by_object = server.call_tool(tool, {{"input", object}}, nullptr);
      const auto by_text = server.call_tool(tool, {{"input_xml", *document}}, nullptr);
      ASSERT_TRUE(asked.has_value() && by_object.has_value() && by_text.has_value());
      EXPECT_EQ((*asked)["structuredContent"]["input_xml"], *document);
      EXPECT_FALSE(by_object->at("structuredContent").contains("input_xml"));
      EXPECT_EQ(*by_object, *by_text) << tool << " " << object.dump();
      (*asked)["structuredContent"].erase("input_xml");
      EXPECT_EQ(*asked, *by_object) << tool << " " << object.dump();
    }
  }
}

// Clients show the model the structured result alone: each outcome carries
// its next step, and no work required carries the desktop program's
// explanation too.
TEST(OnsetraTools, EveryOutcomeSaysWhatToDoNext) {
  const OnsetraServer server(InputAccess{});
  const auto document = [](std::string_view state) {
    return onsetra::testing::input_with_target("capability", state);
  };
  // WORKING leads to two outcomes: no_work_required by default and package_ready once
  // continue_if_established is true. SOMETIMES is a state neither tool accepts, so the preparation
  // answers refused and the check answers valid false, both with a next step that starts "Correct
  // the input".
  const struct {
    std::string_view tool;
    Json arguments;
    std::string_view key;
    Json value;
    std::string_view next_step_start;
  } cases[] = {
      {kPrepare,
       {{"input_xml", document("WORKING")}},
       "outcome",
       "no_work_required",
       "Start no work"},
      {kPrepare,
       {{"input_xml", document("WORKING")}, {"continue_if_established", true}},
       "outcome",
       "package_ready",
       "Follow package_xml exactly"},
      {kPrepare,
       {{"input_xml", document("NOT_PRESENT")}},
       "outcome",
       "package_ready",
       "Follow package_xml exactly"},
      {kPrepare, {{"input_xml", document("SOMETIMES")}}, "outcome", "refused", "Correct the input"},
      {kCheck,
       {{"input_xml", document("UNKNOWN")}},
       "classification",
       "Uncertain",
       "Call prepare_work_package"},
      {kCheck, {{"input_xml", document("SOMETIMES")}}, "valid", false, "Correct the input"},
  };
  for (const auto& c : cases) {
    const auto result = server.call_tool(c.tool, c.arguments, nullptr);
    ASSERT_TRUE(result.has_value());
    const Json& structured = result->at("structuredContent");
    EXPECT_EQ(structured.at(c.key), c.value) << structured.dump();
    const std::string next_step = structured.at("next_step");
    EXPECT_TRUE(next_step.starts_with(c.next_step_start)) << next_step;
    // The value is JSON and may be the boolean false, as in the last row; that compares unequal to
    // the string, so no explanation is expected there.
    const bool no_work = c.value == "no_work_required";
    EXPECT_EQ(structured.contains("explanation"), no_work);
    if (no_work) {
      EXPECT_EQ(structured.at("explanation"), result->at("content").at(0).at("text"));
      EXPECT_EQ(structured.at("explanation"),
                std::string(recommendation_texts::kNoWorkExplanation));
    }
  }
}

TEST(OnsetraTools, AnUnknownToolIsAProtocolError) {
  const OnsetraServer server(InputAccess{});
  const auto result = server.call_tool("no_such_tool", Json::object(), nullptr);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().code, error_code::kInvalidParams);
  EXPECT_NE(result.error().message.find("no_such_tool"), std::string::npos);
}

// The prompt as a client lists and gets it. Clients fill its arguments from
// the words a person typed, one word each, so any words make a prompt that
// says what it could not use; only what no typing gives is a protocol error.
TEST(OnsetraPrompts, ListsAndGetsThePreparePrompt) {
  const OnsetraServer server(InputAccess{});
  McpSession session(server, onsetra_identity());
  const auto reply = [&](const std::string& line) {
    // The size check is not fatal, because a lambda that returns a value cannot use ASSERT. An
    // empty list is therefore turned into a null JSON value instead of being read at its front.
    const auto lines = session.handle_line(line);
    EXPECT_EQ(lines.size(), 1u) << line;
    return lines.empty() ? Json() : Json::parse(lines.front());
  };
  // Empty params are enough to open the session, and no initialized notification follows: the
  // prompts are served from here on without it.
  const Json init = reply(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{}})");
  EXPECT_EQ(init.at("result").at("capabilities").at("prompts"), (Json{{"listChanged", false}}));
  const Json listed = reply(R"({"jsonrpc":"2.0","id":1,"method":"prompts/list"})");
  const Json& prompt = listed.at("result").at("prompts").at(0);
  EXPECT_EQ(prompt.at("name"), "prepare_change");
  EXPECT_EQ(prompt.at("arguments").at(0).at("required"), true);

  // An error of 0 means a prompt is expected. With change "Add" and executor "a", the second word
  // is not an executor, so it is joined back to give "Add a" and the text says so. Lower-case
  // "codex" is not matched either, and CODEX_OR_WORK stands as when none is given. A blank or
  // absent change makes the prompt ask for one, while a change of 3, an unknown name or no name is
  // kInvalidParams.
  const struct {
    std::string params;
    int error;
    std::string text;  // a part of the message's text
  } cases[] = {
      {R"({"name":"prepare_change","arguments":{"change":"Add CSV export"}})", 0, "Add CSV export"},
      {R"({"name":"prepare_change","arguments":{"change":"x"}})", 0, "executor CODEX_OR_WORK,"},
      {R"({"name":"prepare_change","arguments":{"change":"x","executor":"WORK"}})", 0,
       "executor WORK,"},
      {R"({"name":"prepare_change","arguments":{"change":"Add","executor":"a"}})", 0,
       "change:\n\nAdd a\n\n\"a\" is not an executor (CODEX, WORK or CODEX_OR_WORK), so it was "
       "read as part of the change.\nIf the change looks cut short"},
      {R"({"name":"prepare_change","arguments":{"change":"x","executor":"codex"}})", 0,
       "executor CODEX_OR_WORK,"},
      {R"({"name":"prepare_change","arguments":{"executor":"WORK"}})", 0,
       "(No change was given: ask the person which change they want before going on.)"},
      {R"({"name":"prepare_change","arguments":{}})", 0, "No change was given"},
      {R"({"name":"prepare_change"})", 0, "No change was given"},
      {R"({"name":"prepare_change","arguments":{"change":" \n "}})", 0, "No change was given"},
      {R"({"name":"prepare_change","arguments":{"change":" Fix it\n","executor":" WORK "}})", 0,
       "change:\n\nFix it\n\nIf the change looks cut short"},
      {R"({"name":"prepare_change","arguments":{"change":3}})", error_code::kInvalidParams, ""},
      {R"({"name":"other","arguments":{"change":"x"}})", error_code::kInvalidParams, ""},
      {R"({"arguments":{"change":"x"}})", error_code::kInvalidParams, ""},
  };
  for (const auto& c : cases) {
    const Json answer =
        reply(R"({"jsonrpc":"2.0","id":2,"method":"prompts/get","params":)" + c.params + "}");
    if (c.error != 0) {
      EXPECT_EQ(answer.at("error").at("code"), c.error) << c.params;
      continue;
    }
    const Json& message = answer.at("result").at("messages").at(0);
    EXPECT_EQ(message.at("role"), "user");
    const std::string text = message.at("content").at("text");
    EXPECT_NE(text.find(c.text), std::string::npos) << text;
    EXPECT_NE(text.find("prepare_work_package"), std::string::npos);
    EXPECT_NE(text.find("confirm the whole change with the person"), std::string::npos);
  }
}

}  // namespace
}  // namespace onsetra::mcp
