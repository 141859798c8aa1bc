// The protocol layer without Onsetra: how lines decode, how a session answers
// them (with a stand-in tool and resource), and how the stream is framed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "mcp/json_rpc.h"
#include "mcp/line_reader.h"
#include "mcp/mcp_session.h"

// This binary's allocation functions, so that a test can make every
// allocation from a given size on fail. All forms are replaced together, so
// that what one allocates another frees, also under the address sanitizer.
namespace {
std::atomic<std::size_t> failing_allocation_bytes{std::numeric_limits<std::size_t>::max()};
}  // namespace

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return size >= failing_allocation_bytes ? nullptr : std::malloc(size == 0 ? 1 : size);
}
void* operator new(std::size_t size) {
  if (void* block = operator new(size, std::nothrow)) return block;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  return operator new(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return operator new(size, std::nothrow);
}
// GCC takes free() on what operator new returned for a mistake; here it is
// the pair's own.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* block) noexcept {
  std::free(block);
}
void operator delete[](void* block) noexcept {
  std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
  std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  std::free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
  std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
  std::free(block);
}

namespace onsetra::mcp {
namespace {

// One tool, "echo", that returns its arguments, and one resource.
class EchoOffer final : public ToolsAndResources {
 public:
  Json list_tools() const override { return Json::array({{{"name", "echo"}}}); }
  std::expected<Json, RpcError> call_tool(std::string_view name,
                                          const Json& arguments) const override {
    if (name != "echo") return std::unexpected(RpcError{error_code::kInvalidParams, "unknown"});
    return Json{{"echoed", arguments}};
  }
  Json list_resources() const override { return Json::array({{{"uri", "test://one"}}}); }
  std::expected<Json, RpcError> read_resource(std::string_view uri) const override {
    if (uri != "test://one") return std::unexpected(RpcError{error_code::kResourceNotFound, "no"});
    return Json{{"contents", Json::array()}};
  }
};

constexpr const char* kInitialize =
    R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})";

struct Exchange {
  std::string line;
  // Empty when no reply may come; otherwise the reply's id as JSON text and
  // either its error code or the JSON of its result.
  std::string id;
  int error = 0;
  std::string result;
};

void expect_session(McpSession& session, const std::vector<Exchange>& exchanges) {
  for (const Exchange& exchange : exchanges) {
    SCOPED_TRACE(exchange.line);
    const auto reply = session.handle_line(exchange.line);
    if (exchange.id.empty()) {
      EXPECT_FALSE(reply.has_value()) << *reply;
      continue;
    }
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->find('\n'), std::string::npos) << "a reply is one line";
    const Json parsed = Json::parse(*reply);
    EXPECT_EQ(parsed.at("jsonrpc"), "2.0");
    EXPECT_EQ(parsed.at("id").dump(), exchange.id);
    if (exchange.error != 0) {
      EXPECT_EQ(parsed.at("error").at("code"), exchange.error);
      EXPECT_TRUE(parsed.at("error").at("message").is_string());
      EXPECT_FALSE(parsed.contains("result"));
    } else {
      EXPECT_EQ(parsed.at("result").dump(), exchange.result);
    }
  }
}

TEST(McpSession, AnswersErrorsAsTheProtocolSays) {
  const EchoOffer offer;
  McpSession session(offer, {"test", "9.9.9", ""});
  expect_session(
      session,
      {
          {"not json", "null", error_code::kParseError, ""},
          {R"({"jsonrpc":"2.0","id":3,"method":"ping")", "null", error_code::kParseError, ""},
          {"[1,2]", "null", error_code::kInvalidRequest, ""},
          {R"("text")", "null", error_code::kInvalidRequest, ""},
          {R"({"id":4,"method":"ping"})", "4", error_code::kInvalidRequest, ""},
          {R"({"jsonrpc":"1.0","id":"a","method":"ping"})", R"("a")", error_code::kInvalidRequest,
           ""},
          {R"({"jsonrpc":"2.0","id":null,"method":"ping"})", "null", error_code::kInvalidRequest,
           ""},
          {R"({"jsonrpc":"2.0","id":[1],"method":"ping"})", "null", error_code::kInvalidRequest,
           ""},
          {R"({"jsonrpc":"2.0","id":5,"method":7})", "5", error_code::kInvalidRequest, ""},
          {R"({"jsonrpc":"2.0","id":6})", "6", error_code::kInvalidRequest, ""},
          {R"({"jsonrpc":"2.0","id":7,"method":"ping","params":[1]})", "7",
           error_code::kInvalidParams, ""},
          {std::string(100, '[') + std::string(100, ']'), "null", error_code::kParseError, ""},
          // Invalid UTF-8 inside a string is not JSON.
          {"{\"jsonrpc\":\"2.0\",\"id\":8,\"method\":\"p\xff\"}", "null", error_code::kParseError,
           ""},
          // Before initialize only ping is served.
          {R"({"jsonrpc":"2.0","id":9,"method":"tools/list"})", "9", error_code::kInvalidRequest,
           ""},
          {R"({"jsonrpc":"2.0","id":10,"method":"ping"})", "10", 0, "{}"},
      });
}

TEST(McpSession, ServesAfterInitialize) {
  const EchoOffer offer;
  McpSession session(offer, {"test", "9.9.9", ""});
  const Json init = Json::parse(*session.handle_line(kInitialize)).at("result");
  EXPECT_EQ(init.at("protocolVersion"), "2025-06-18");
  EXPECT_EQ(init.at("serverInfo"), (Json{{"name", "test"}, {"version", "9.9.9"}}));
  EXPECT_TRUE(init.at("capabilities").contains("tools"));
  EXPECT_TRUE(init.at("capabilities").contains("resources"));
  EXPECT_FALSE(init.contains("instructions"));

  expect_session(
      session,
      {
          {R"({"jsonrpc":"2.0","method":"notifications/initialized"})", "", 0, ""},
          {R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":3}})", "",
           0, ""},
          {R"({"jsonrpc":"2.0","method":"no/such/notification"})", "", 0, ""},
          {R"({"jsonrpc":"2.0","id":99,"result":{}})", "", 0, ""},
          {"", "", 0, ""},
          {" \r", "", 0, ""},
          {R"({"jsonrpc":"2.0","id":"s","method":"ping"})", R"("s")", 0, "{}"},
          {R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})", "2", 0,
           R"({"tools":[{"name":"echo"}]})"},
          {R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"echo","arguments":{"a":1}}})",
           "3", 0, R"({"echoed":{"a":1}})"},
          {R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"echo"}})", "4", 0,
           R"({"echoed":{}})"},
          {R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"other"}})", "5",
           error_code::kInvalidParams, ""},
          {R"({"jsonrpc":"2.0","id":6,"method":"tools/call","params":{"name":1}})", "6",
           error_code::kInvalidParams, ""},
          {R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"echo","arguments":[]}})",
           "7", error_code::kInvalidParams, ""},
          {R"({"jsonrpc":"2.0","id":8,"method":"tools/call"})", "8", error_code::kInvalidParams,
           ""},
          {R"({"jsonrpc":"2.0","id":9,"method":"resources/list"})", "9", 0,
           R"({"resources":[{"uri":"test://one"}]})"},
          {R"({"jsonrpc":"2.0","id":10,"method":"resources/read","params":{"uri":"test://one"}})",
           "10", 0, R"({"contents":[]})"},
          {R"({"jsonrpc":"2.0","id":11,"method":"resources/read","params":{"uri":"test://two"}})",
           "11", error_code::kResourceNotFound, ""},
          {R"({"jsonrpc":"2.0","id":12,"method":"resources/read","params":{}})", "12",
           error_code::kInvalidParams, ""},
          {R"({"jsonrpc":"2.0","id":13,"method":"prompts/list"})", "13",
           error_code::kMethodNotFound, ""},
          {R"({"jsonrpc":"2.0","id":-14,"method":"unknown"})", "-14", error_code::kMethodNotFound,
           ""},
      });
}

TEST(McpSession, NegotiatesTheProtocolVersion) {
  const struct {
    std::string params;
    std::string expected;
  } cases[] = {
      {R"({"protocolVersion":"2025-11-25"})", "2025-11-25"},
      {R"({"protocolVersion":"2025-06-18"})", "2025-06-18"},
      {R"({"protocolVersion":"2025-03-26"})", "2025-03-26"},
      {R"({"protocolVersion":"2099-01-01"})", "2025-11-25"},
      {R"({"protocolVersion":"1999-01-01"})", "2025-11-25"},
      {R"({"protocolVersion":5})", "2025-11-25"},
      {R"({})", "2025-11-25"},
  };
  const EchoOffer offer;
  for (const auto& c : cases) {
    McpSession session(offer, {"test", "1", "Call echo."});
    const auto reply = session.handle_line(
        R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":)" + c.params + "}");
    ASSERT_TRUE(reply.has_value());
    const Json result = Json::parse(*reply).at("result");
    EXPECT_EQ(result.at("protocolVersion"), c.expected) << c.params;
    EXPECT_EQ(result.at("instructions"), "Call echo.");
  }
}

TEST(McpSession, RefusesAnOversizedLineWithANullId) {
  const Json reply = Json::parse(McpSession::reject_oversized_line());
  EXPECT_TRUE(reply.at("id").is_null());
  EXPECT_EQ(reply.at("error").at("code"), error_code::kInvalidRequest);
  EXPECT_NE(reply.at("error").at("message").get<std::string>().find("64 MiB"), std::string::npos);
}

TEST(JsonRpc, RepliesCarryTextThatIsNotUtf8WithoutThrowing) {
  const std::string line = encode_error(1, {error_code::kInternalError, "bad \xff byte"});
  const Json reply = Json::parse(line, nullptr, /*allow_exceptions=*/false);
  ASSERT_FALSE(reply.is_discarded()) << line;
  EXPECT_EQ(reply.at("error").at("message"), "bad \xEF\xBF\xBD byte");
}

TEST(JsonRpc, SerializesAsNlohmannDumps) {
  const Json cases[] = {
      nullptr,
      true,
      -12,
      18446744073709551615u,
      2.5,
      "",
      "plain",
      "quote \" backslash \\ slash / tab \t line\nfeed \r \b \f \x01 \x1f \x7f",
      "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
      Json::array(),
      Json::object(),
      Json::parse(R"({"b":[1,{"c":[]},"x"],"a":{"d":{}, "e":null},"":[[[]]]})"),
      Json::parse(R"([{"k":"v"},[],{},"s",0])"),
  };
  for (const Json& value : cases) EXPECT_EQ(serialize_json(value), value.dump());
  const std::string long_text = std::string(1 << 20, 'x') + "\n\"end\"";
  EXPECT_EQ(serialize_json(long_text), Json(long_text).dump());
}

TEST(JsonRpc, WritesBytesThatAreNotUtf8AsReplacementCharacters) {
  const struct {
    std::string text;
    std::string json;
  } cases[] = {
      {"a\xff", "\"a\xEF\xBF\xBD\""},
      {"\xC3", "\"\xEF\xBF\xBD\""},                                  // cut short
      {"\xC0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},                  // overlong
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // surrogate
      {"\xF4\x90\x80\x80x", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDx\""},
  };
  for (const auto& c : cases) EXPECT_EQ(serialize_json(c.text), c.json);
}

// Writes `input` into a pipe from another thread and reads it back in lines.
std::vector<std::pair<LineStatus, std::string>> read_lines(const std::string& input,
                                                           std::size_t limit) {
  int ends[2];
  if (::pipe(ends) != 0) {
    ADD_FAILURE() << "no pipe: " << std::strerror(errno);
    return {};
  }
  std::thread writer([&] {
    std::string_view rest = input;
    while (!rest.empty()) {
      const ssize_t wrote = ::write(ends[1], rest.data(), std::min<std::size_t>(rest.size(), 7));
      if (wrote <= 0) break;
      rest.remove_prefix(static_cast<std::size_t>(wrote));
    }
    ::close(ends[1]);
  });
  LineReader reader(ends[0], limit);
  std::vector<std::pair<LineStatus, std::string>> lines;
  std::string line;
  for (LineStatus status; (status = reader.next(line)) != LineStatus::End;) {
    lines.emplace_back(status, line);
  }
  writer.join();
  ::close(ends[0]);
  return lines;
}

TEST(LineReader, SplitsAtLineFeedsAndSkipsLinesOverTheLimit) {
  using L = std::vector<std::pair<LineStatus, std::string>>;
  const auto ok = LineStatus::Line;
  const auto too_long = LineStatus::TooLong;
  const struct {
    std::string input;
    L expected;
  } cases[] = {
      {"", {}},
      {"a\n", {{ok, "a"}}},
      {"a", {{ok, "a"}}},
      {"a\nb", {{ok, "a"}, {ok, "b"}}},
      {"\n\n", {{ok, ""}, {ok, ""}}},
      {"a\r\n", {{ok, "a\r"}}},
      {"0123456789\n", {{ok, "0123456789"}}},
      {"0123456789X\nnext\n", {{too_long, ""}, {ok, "next"}}},
      {std::string(1000, 'x') + "\nafter", {{too_long, ""}, {ok, "after"}}},
      {std::string(1000, 'x'), {{too_long, ""}}},
      {"a\n" + std::string(11, 'y') + "\n" + std::string(11, 'z') + "\nb\n",
       {{ok, "a"}, {too_long, ""}, {too_long, ""}, {ok, "b"}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_lines(c.input, 10), c.expected) << c.input.substr(0, 40);
  }
}

TEST(LineReader, SkipsALineThereIsNoMemoryForAndReadsTheNext) {
  const std::string big(3 << 20, 'q');
  const std::string input = "a\n" + big + "\nb\n";
  failing_allocation_bytes = std::size_t{1} << 20;
  const auto lines = read_lines(input, std::size_t{64} << 20);
  failing_allocation_bytes = std::numeric_limits<std::size_t>::max();
  const std::vector<std::pair<LineStatus, std::string>> expected = {
      {LineStatus::Line, "a"}, {LineStatus::OutOfMemory, ""}, {LineStatus::Line, "b"}};
  EXPECT_EQ(lines, expected);
}

TEST(LineReader, ReadsLinesLongerThanItsBuffer) {
  const std::string big(600'000, 'q');
  const auto lines = read_lines(big + "\n" + big + "\n", 1 << 20);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].second, big);
  EXPECT_EQ(lines[1].second, big);
}

}  // namespace
}  // namespace onsetra::mcp
