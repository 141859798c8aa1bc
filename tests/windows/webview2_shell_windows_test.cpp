// What the WebView2 shell decides without a web view: the bridge's messages
// read and answered, and the built-in origin of the Windows build in the
// shared navigation decision.
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "shell/navigation_policy.h"
#include "shell/win32_webview2/bridge_messages.h"

namespace onsetra {
namespace {

// The arguments travel as JSON text inside a JSON string, so reading the message removes one level
// of escaping and leaves arguments_json as text still to be parsed.
TEST(BridgeMessages, ReadsACall) {
  const auto message = read_bridge_message(
      R"({"id":7,"command":"save_onsetra_package","arguments":"{\"xml\":\"<a/>\"}"})");
  const auto* call = std::get_if<BridgeCall>(&message);
  // get_if gives null when the variant holds another type, so the test must stop here before call
  // is dereferenced.
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->id, 7);
  EXPECT_EQ(call->command, "save_onsetra_package");
  EXPECT_EQ(call->arguments_json, R"({"xml":"<a/>"})");
}

TEST(BridgeMessages, KeepsANulInsideTheCommandName) {
  const auto message =
      read_bridge_message(R"({"id":1,"command":"run_onsetra_file\u0000x","arguments":"{}"})");
  const auto* call = std::get_if<BridgeCall>(&message);
  ASSERT_NE(call, nullptr);
  // The length is passed because a plain C string would end at the NUL: 16 characters of name, the
  // NUL and the x make 18.
  EXPECT_EQ(call->command, std::string("run_onsetra_file\0x", 18));
}

// A message with a usable id but not a call's shape is answered; anything
// without one is no call at all.
TEST(BridgeMessages, SortsWhatIsNotACall) {
  struct Case {
    const char* json;
    bool answered;
  };
  // Rows with a bad id are otherwise complete calls, so the id alone decides them. The bounds are
  // 1 and 9007199254740991 (2^53 - 1); one more is refused. The last row lacks its closing brace,
  // so its id of 1 does not count.
  const Case cases[] = {
      {R"({"id":1,"command":"run_onsetra_file"})", true},
      {R"({"id":1,"arguments":"{}"})", true},
      {R"({"id":1,"command":7,"arguments":"{}"})", true},
      {R"({"id":1,"command":"run_onsetra_file","arguments":{}})", true},
      {R"({"id":9007199254740991,"command":"x"})", true},
      {R"({"command":"run_onsetra_file","arguments":"{}"})", false},
      {R"({"id":0,"command":"run_onsetra_file","arguments":"{}"})", false},
      {R"({"id":-3,"command":"run_onsetra_file","arguments":"{}"})", false},
      {R"({"id":1.5,"command":"run_onsetra_file","arguments":"{}"})", false},
      {R"({"id":"1","command":"run_onsetra_file","arguments":"{}"})", false},
      {R"({"id":9007199254740992,"command":"x","arguments":"{}"})", false},
      {R"("just a text")", false},
      {R"([1,"run_onsetra_file","{}"])", false},
      {"null", false},
      {"", false},
      {R"({"id":1,"command":"run_onsetra_file","arguments":"{}")", false},
  };
  for (const Case& c : cases) {
    const auto message = read_bridge_message(c.json);
    EXPECT_FALSE(std::holds_alternative<BridgeCall>(message)) << c.json;
    // A row with answered false must hold neither type, since no id is left to send an answer to.
    EXPECT_EQ(std::holds_alternative<MalformedCall>(message), c.answered) << c.json;
  }
}

// A parser that recurses once per bracket could exhaust the stack at 100000 levels. The bare array
// has no id and is no call; the same nesting under an unknown key leaves the call readable.
TEST(BridgeMessages, SurvivesDeepNesting) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_TRUE(std::holds_alternative<std::monostate>(read_bridge_message(deep)));
  const std::string inside = R"({"id":2,"command":"x","arguments":"{}","extra":)" + deep + "}";
  EXPECT_TRUE(std::holds_alternative<BridgeCall>(read_bridge_message(inside)));
}

// The whole text is compared, so key order counts: error, id, ok on failure and id, ok, value on
// success. The literals break before the b because a hex escape would take it as another digit.
TEST(BridgeMessages, WritesAnswers) {
  EXPECT_EQ(bridge_answer(3, true, "PACKAGE_SAVED"),
            R"({"id":3,"ok":true,"value":"PACKAGE_SAVED"})");
  EXPECT_EQ(bridge_answer(4, false, "Unknown command 'x'.\n\"q\""),
            R"({"error":"Unknown command 'x'.\n\"q\"","id":4,"ok":false})");
  // Bytes that are not UTF-8 cannot go into JSON text; they are replaced.
  EXPECT_EQ(bridge_answer(5, true,
                          "a\xff"
                          "b"),
            "{\"id\":5,\"ok\":true,\"value\":\"a\xef\xbf\xbd"
            "b\"}");
}

TEST(WindowsOrigin, IsTheOnlyPlaceTheViewLoads) {
  struct Case {
    const char* uri;
    bool by_user;
    NavigationVerdict verdict;
  };
  // The scheme and the whole host must match, in either case, and a port of 8443 makes another
  // origin. A prefix test would wrongly load app.onsetra.invalid.example.com. Elsewhere, a user
  // gesture sends https to the system but does not help file or onsetra addresses.
  const Case cases[] = {
      {"https://app.onsetra.invalid/index.html", false, NavigationVerdict::Load},
      {"https://app.onsetra.invalid", false, NavigationVerdict::Load},
      {"HTTPS://APP.ONSETRA.INVALID/main.js?x#y", false, NavigationVerdict::Load},
      {"https://app.onsetra.invalid.example.com/", false, NavigationVerdict::Refuse},
      {"https://app.onsetra.invalidx/", true, NavigationVerdict::OpenWithSystem},
      {"https://app.onsetra.invalid:8443/", false, NavigationVerdict::Refuse},
      {"http://app.onsetra.invalid/index.html", false, NavigationVerdict::Refuse},
      {"onsetra://app/index.html", true, NavigationVerdict::Refuse},
      {"https://example.com/", true, NavigationVerdict::OpenWithSystem},
      {"file:///C:/Windows/win.ini", true, NavigationVerdict::Refuse},
  };
  for (const Case& c : cases) {
    // An opener is registered in every row, so no Refuse here comes from lacking one.
    EXPECT_EQ(decide_navigation(
                  {.uri = c.uri, .by_user_gesture = c.by_user, .link_opener_registered = true}),
              c.verdict)
        << c.uri;
  }
}

}  // namespace
}  // namespace onsetra
