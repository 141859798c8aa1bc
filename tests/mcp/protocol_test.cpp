// The protocol layer without Onsetra: how lines decode, how a session answers
// them (with a stand-in tool and resource), and how the stream is framed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "mcp/json_rpc.h"
#include "mcp/line_reader.h"
#include "mcp/mcp_session.h"
#include "mcp/message_id.h"

// This binary's allocation functions, so that a test can make every
// allocation from a given size on fail. All forms are replaced together, so
// that what one allocates another frees, also under the address sanitizer.
namespace {
// Tests the protocol code from bytes to replies: a LineReader cuts a pipe into lines,
// decode_message and the id finders read them, and an McpSession answers them, calling on an offer
// for tools and resources. Many session tests build a SessionOver, which owns a small offer and
// the session that uses it. They send lines in a fixed order, since the session remembers its
// handshake, its roots and its waiting calls. The size below is shared by the whole process: the
// allocation operators compare with it, and one test lowers it and sets it back.
std::atomic<std::size_t> failing_allocation_bytes{std::numeric_limits<std::size_t>::max()};
}  // namespace

// A request of exactly the threshold fails too. At the initial value, the largest size_t, no
// practical request reaches it. A size of zero asks malloc for one byte, since malloc(0) may
// return null and that would read as a failure.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return size >= failing_allocation_bytes ? nullptr : std::malloc(size == 0 ? 1 : size);
}
void* operator new(std::size_t size) {
  // Goes through the nothrow form, so the threshold is tested in one place and a refused size
  // surfaces here as std::bad_alloc, just as real exhaustion does.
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
  // Blocks from the operators above come from malloc, so free is the matching release for the
  // plain, array, sized and nothrow forms alike. A null block needs no test, as free ignores it.
  std::free(block);
}
void operator delete[](void* block) noexcept {
  std::free(block);
}
// The size is unused because free finds the extent of the block itself, but the sized form must be
// replaced too, or a sized delete could reach another allocator's release.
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
  // The nested braces matter to nlohmann's initializer lists: the innermost pair is a key and its
  // value, the list around it becomes an object, and the outer list is the array. The result dumps
  // as [{"name":"echo"}].
  Json list_tools() const override { return Json::array({{{"name", "echo"}}}); }
  // Echoes the arguments, and the client's roots when it keeps any.
  std::expected<Json, RpcError> call_tool(std::string_view name, const Json& arguments,
                                          const ClientRoots* roots) const override {
    // A returned RpcError reaches the client as a JSON-RPC error, not as a tool result; the
    // "other" calls below depend on its code.
    if (name != "echo") return std::unexpected(RpcError{error_code::kInvalidParams, "unknown"});
    Json result = {{"echoed", arguments}};
    // A null pointer leaves the "roots" member out, so tests can tell a client that keeps no roots
    // from one whose roots are empty or could not be listed.
    if (roots != nullptr) result["roots"] = {{"uris", roots->uris}, {"failure", roots->failure}};
    return result;
  }
  Json list_resources() const override { return Json::array({{{"uri", "test://one"}}}); }
  std::expected<Json, RpcError> read_resource(std::string_view uri) const override {
    // A handshake session passes this code on as it is, while a stateless request for the same URI
    // is expected to report kInvalidParams.
    if (uri != "test://one") return std::unexpected(RpcError{error_code::kResourceNotFound, "no"});
    return Json{{"contents", Json::array()}};
  }
};

// Announces no capabilities, so a session opened with it does not ask for roots and its tool calls
// do not wait.
constexpr const char* kInitialize =
    R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})";
constexpr const char* kInitialized = R"({"jsonrpc":"2.0","method":"notifications/initialized"})";

// An offer and a session over it: what most tests start from.
template <class Offer>
struct SessionOver {
  explicit SessionOver(ServerIdentity identity = {"test", "1", ""})
      : session(offer, std::move(identity)) {}
  // Members are built in the order they are declared and destroyed in reverse, so the offer must
  // stay above the session that is constructed from it.
  const Offer offer;
  McpSession session;
};
using EchoSession = SessionOver<EchoOffer>;

struct Exchange {
  std::string line;
  // Empty when no reply may come; otherwise the reply's id as JSON text and
  // either its error code or the JSON of its result.
  std::string id;
  // Zero stands for success and makes `result` count; with another value the result text is not
  // looked at.
  int error = 0;
  std::string result;
};

// The one line the session answers `line` with, or nothing.
std::optional<std::string> only_reply(McpSession& session, std::string_view line) {
  // Uses EXPECT because ASSERT needs a function that returns void. With more than one line the
  // test fails, but the first line is still handed back.
  const std::vector<std::string> lines = session.handle_line(line);
  EXPECT_LE(lines.size(), 1u) << line;
  if (lines.empty()) return std::nullopt;
  return lines.front();
}

// Sends the exchanges in order to one session, so what an early line changes holds for the later
// ones. It returns void so that it can use ASSERT; a missing reply ends the table there, because
// the checks after it would read through an empty optional.
void expect_session(McpSession& session, const std::vector<Exchange>& exchanges) {
  for (const Exchange& exchange : exchanges) {
    SCOPED_TRACE(exchange.line);
    const auto reply = only_reply(session, exchange.line);
    if (exchange.id.empty()) {
      // The streamed part is evaluated when the expectation fails, which is when a reply exists,
      // so reading *reply is sound here.
      EXPECT_FALSE(reply.has_value()) << *reply;
      continue;
    }
    ASSERT_TRUE(reply.has_value());
    // The stream is framed by line feeds, so one inside a reply would split it into two broken
    // messages for the client.
    EXPECT_EQ(reply->find('\n'), std::string::npos) << "a reply is one line";
    const Json parsed = Json::parse(*reply);
    EXPECT_EQ(parsed.at("jsonrpc"), "2.0");
    // Comparing dumped text keeps the type in view: the number 4 and the string "4" differ, and a
    // missing id must show as null.
    EXPECT_EQ(parsed.at("id").dump(), exchange.id);
    if (exchange.error != 0) {
      EXPECT_EQ(parsed.at("error").at("code"), exchange.error);
      EXPECT_TRUE(parsed.at("error").at("message").is_string());
      EXPECT_FALSE(parsed.contains("result"));
    } else {
      // The expected text must match dump() byte for byte, without spaces and with the keys in the
      // order dump() writes them.
      EXPECT_EQ(parsed.at("result").dump(), exchange.result);
    }
  }
}

// `depth` arrays, each inside the one before.
std::string deep(int depth) {
  // A depth of 3 gives "[[[]]]": valid JSON by itself, so a line that carries it is refused for
  // its nesting and not for its syntax.
  return std::string(depth, '[') + std::string(depth, ']');
}

// A ping whose params hold `count` empty objects, three bytes each.
std::string many_empty_objects(int id, int count) {
  std::string line =
      R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"ping","params":{"x":[)";
  // The comma goes before each object but the first: a count of 3 gives {},{},{}. At two values an
  // object, a count of 1,500 reckons to about 3,000 and stays under 4096, while 5,000 reckons to
  // about 10,000 and is refused.
  for (int i = 0; i < count; ++i) line += i == 0 ? "{}" : ",{}";
  return line + "]}}";
}

TEST(McpSession, AnswersErrorsAsTheProtocolSays) {
  EchoSession echo({"test", "9.9.9", ""});
  McpSession& session = echo.session;
  // No row opens the session, so the whole table runs before a handshake. Watch the id column on
  // refused lines: the line with id 3 lacks its closing brace and is answered under null, while a
  // complete line with a bad byte or too deep a value is still answered under its own id, so the
  // client can match the error to its request.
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
          // Invalid UTF-8 inside a string is not JSON, but the id is still
          // told.
          {"{\"jsonrpc\":\"2.0\",\"id\":8,\"method\":\"p\xff\"}", "8", error_code::kParseError, ""},
          // Before initialize only ping is served, and what no revision has is
          // not found.
          {R"({"jsonrpc":"2.0","id":9,"method":"tools/list"})", "9", error_code::kInvalidRequest,
           ""},
          {R"({"jsonrpc":"2.0","id":10,"method":"ping"})", "10", 0, "{}"},
          {R"({"jsonrpc":"2.0","id":11,"method":"no/such/method"})", "11",
           error_code::kMethodNotFound, ""},
          // Refused before parsing, yet under the id the line starts with.
          {std::string(R"({"jsonrpc":"2.0","id":12,"method":"ping","x":"a)") + '\0' + "\"}", "12",
           error_code::kParseError, ""},
          {R"({"id":"deep","x":)" + std::string(100, '[') + std::string(100, ']') + "}",
           R"("deep")", error_code::kParseError, ""},
          {R"({"jsonrpc":"2.0","id":8,"method":"ping","params":{"a":)" + deep(1000) + "}}", "8",
           error_code::kParseError, ""},
          {R"({"id":"deep-9","jsonrpc":"2.0","method":"ping","params":)" + deep(1000) + "}",
           R"("deep-9")", error_code::kParseError, ""},
          // An id among the params is not the message's.
          {R"({"jsonrpc":"2.0","method":"ping","params":{"id":10,"a":)" + deep(1000) + "}}", "null",
           error_code::kParseError, ""},
          // Half a surrogate pair, as JavaScript writes it, is read as U+FFFD.
          {R"({"jsonrpc":"2.0","id":13,"method":"ping","params":{"s":"\ud800 \udc00x\ud83d\ude00"}})",
           "13", 0, "{}"},
          {R"([{"jsonrpc":"2.0","id":14,"method":"ping"}])", "null", error_code::kInvalidRequest,
           ""},
          // Values are counted before the reader builds a node for each: a
          // message may hold one per 16 bytes, or 4096 whatever its size (an
          // empty object and its comma count two).
          {many_empty_objects(15, 5'000), "15", error_code::kParseError, ""},
          {many_empty_objects(16, 1'500), "16", 0, "{}"},
      });
}

TEST(McpSession, ServesAfterInitialize) {
  EchoSession echo({"test", "9.9.9", ""});
  McpSession& session = echo.session;
  // The reply is dereferenced without a check, so this line relies on initialize being answered.
  // It also opens the session for the table below.
  const Json init = Json::parse(*only_reply(session, kInitialize)).at("result");
  EXPECT_EQ(init.at("protocolVersion"), "2025-06-18");
  EXPECT_EQ(init.at("serverInfo"), (Json{{"name", "test"}, {"version", "9.9.9"}}));
  EXPECT_TRUE(init.at("capabilities").contains("tools"));
  EXPECT_TRUE(init.at("capabilities").contains("resources"));
  // EchoOffer defines no prompts and the identity's last field is empty, so neither a prompts
  // capability nor an instructions member may appear, not even as an empty value.
  EXPECT_FALSE(init.at("capabilities").contains("prompts"));
  EXPECT_FALSE(init.contains("instructions"));

  // Notifications, a response nobody asked for and blank lines draw no reply. The " \r" row
  // matters because LineReader leaves the carriage return of a CRLF line in place, so a blank line
  // from such a client is not empty. A call without arguments reaches the tool as {}, while an
  // array as arguments is refused before the tool sees it.
  expect_session(
      session,
      {
          {kInitialized, "", 0, ""},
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
          // A server without prompts lists none and gets none.
          {R"({"jsonrpc":"2.0","id":13,"method":"prompts/list"})", "13", 0, R"({"prompts":[]})"},
          {R"({"jsonrpc":"2.0","id":13,"method":"prompts/get","params":{"name":"p"}})", "13",
           error_code::kInvalidParams, ""},
          {R"({"jsonrpc":"2.0","id":-14,"method":"unknown"})", "-14", error_code::kMethodNotFound,
           ""},
      });
}

TEST(McpSession, NegotiatesTheProtocolVersion) {
  // A handshake version the server speaks is echoed back; a value it cannot use, a missing one
  // included, gets 2025-11-25. The row for 2026-07-28 falls back as well, although stateless
  // requests are served in that revision, because it has no handshake to negotiate it with.
  const struct {
    std::string params;
    std::string expected;
  } cases[] = {
      {R"({"protocolVersion":"2025-11-25"})", "2025-11-25"},
      {R"({"protocolVersion":"2025-06-18"})", "2025-06-18"},
      {R"({"protocolVersion":"2025-03-26"})", "2025-03-26"},
      {R"({"protocolVersion":"2024-11-05"})", "2024-11-05"},
      {R"({"protocolVersion":"2026-07-28"})", "2025-11-25"},
      {R"({"protocolVersion":"2099-01-01"})", "2025-11-25"},
      {R"({"protocolVersion":"1999-01-01"})", "2025-11-25"},
      {R"({"protocolVersion":5})", "2025-11-25"},
      {R"({})", "2025-11-25"},
  };
  for (const auto& c : cases) {
    // A new session per case, since a second initialize on the same one would be refused.
    EchoSession echo({"test", "1", "Call echo."});
    McpSession& session = echo.session;
    const auto reply = only_reply(
        session, R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":)" + c.params + "}");
    ASSERT_TRUE(reply.has_value());
    const Json result = Json::parse(*reply).at("result");
    EXPECT_EQ(result.at("protocolVersion"), c.expected) << c.params;
    EXPECT_EQ(result.at("instructions"), "Call echo.");
  }
}

TEST(McpSession, RefusesAnOversizedLineUnderTheIdItStartsWith) {
  // The text is the start of a line and need not be complete JSON. In the first row the id is read
  // although the line breaks off inside a string. In the last row the 5 belongs to params, so the
  // answer goes out under null and not under a wrong id.
  const struct {
    std::string start;
    std::string id;
  } cases[] = {
      {R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"arguments":{"input_xml":"<a)",
       "7"},
      {"", "null"},
      {R"({"method":"tools/call","params":{"name":"x"},"id":"late"})", R"("late")"},
      {R"({"params":{"id":5},"method":"x")", "null"},
  };
  for (const auto& c : cases) {
    // Called on the class, without a session: the reply depends on the line's start alone and not
    // on whether a handshake was done.
    const Json reply = Json::parse(McpSession::reject_oversized_line(c.start));
    EXPECT_EQ(reply.at("id").dump(), c.id) << c.start;
    EXPECT_EQ(reply.at("error").at("code"), error_code::kInvalidRequest);
    EXPECT_NE(reply.at("error").at("message").get<std::string>().find("64 MiB"), std::string::npos);
  }
}

// Each byte is told apart as it stands: outside strings, a string's quotes,
// its text, and an escape's backslash and escaped byte, whatever the pieces
// the text comes in.
TEST(JsonScanner, TellsStringsAndEscapesFromStructure) {
  const struct {
    std::string text;
    std::string kinds;  // a letter a byte, in the order of JsonByte: OQTBEC
  } cases[] = {
      {R"({"a":1})", "OQTCOOO"},
      {R"( "\"}" )", "OQBETCO"},  // an escaped quote leaves the string open
      {R"("\\"})", "QBECO"},      // an escaped backslash does not
      {R"("\u0041")", "QBETTTTC"},
      {std::string("\"a\0\xff\"\0", 6), "QTTTCO"},
      {R"(["x\)", "OQTB"},  // cut inside an escape
      {"", ""},
  };
  for (const auto& c : cases) {
    // The kinds a byte, each byte seen once at its own offset.
    const auto record = [&c](std::string& kinds) {
      // The visitor holds the caller's string by reference and returns true to go on scanning, so
      // one recorder serves both the whole and the bytewise pass.
      return [&c, &kinds](JsonByte kind, std::string_view bytes, std::size_t at) {
        // The letters recorded so far equal the bytes seen so far, so this fails on a gap or a
        // repeat. In the bytewise pass it also requires that offsets count on across feeds and do
        // not restart at zero.
        EXPECT_EQ(at, kinds.size());
        EXPECT_EQ(bytes, c.text.substr(at, bytes.size()));
        // The enum value indexes the letter string, so adding or reordering members of JsonByte
        // means changing this string with them.
        kinds.append(bytes.size(), "OQTBEC"[static_cast<int>(kind)]);
        return true;
      };
    };
    std::string whole;
    EXPECT_TRUE(scan_json(c.text, record(whole)));
    EXPECT_EQ(whole, c.kinds) << c.text;
    JsonScanner scanner;
    std::string bytewise;
    // One byte per feed forces the scanner to carry its state, such as an open string or a pending
    // escape, from one call to the next.
    for (const char byte : c.text) scanner.feed(std::string_view(&byte, 1), record(bytewise));
    EXPECT_EQ(bytewise, c.kinds) << c.text;
  }
  // A string's text comes in runs that only its escapes cut.
  std::vector<std::string> runs;
  // The escaped quote splits the text into "abc" and "d", since the backslash and the quote have
  // kinds of their own. The empty string at the end adds no run.
  scan_json(R"("abc\"d" "")", [&](JsonByte kind, std::string_view bytes, std::size_t) {
    if (kind == JsonByte::Text) runs.emplace_back(bytes);
    return true;
  });
  EXPECT_EQ(runs, (std::vector<std::string>{"abc", "d"}));
  // A visitor that answers false sees no byte after.
  std::string seen;
  // The visitor records before it answers, so the refused colon is part of what was seen. The
  // comparison relies on the colon being delivered as a piece by itself and not joined to the 1
  // after it.
  EXPECT_FALSE(scan_json(R"({"a":1})", [&](JsonByte, std::string_view bytes, std::size_t) {
    seen.append(bytes);
    return bytes != ":";
  }));
  EXPECT_EQ(seen, R"({"a":)");
}

// A line and the id found in it, as JSON.
struct IdCase {
  std::string line;
  // Compared with dump(), so a string id carries its quotes here and "null" stands for no usable
  // id.
  std::string id;
};

// Lines whose id the leading scan and the stream finder answer alike.
std::vector<IdCase> ids_both_finders_find() {
  // An id counts when it is a member of the outermost object and is a whole number or a string. In
  // the third row 2 and 3 lie inside params and are passed over for 4. An array, a fraction or an
  // id within a batch gives null.
  return {
      {R"({"id":1})", "1"},
      {R"(  { "jsonrpc" : "2.0" , "id" : "a\"b" , "method":"m"})", R"("a\"b")"},
      {R"({"params":{"id":2,"list":[{"id":3}]},"id":4})", "4"},
      {R"({"id":null})", "null"},
      {R"({"id":[1]})", "null"},
      {R"({"id":1.5})", "null"},
      {R"([{"id":1}])", "null"},
      {R"({"params":{"id":2})", "null"},
      {"", "null"},
  };
}

TEST(JsonRpc, FindsTheIdALineStartsWith) {
  std::vector<IdCase> cases = ids_both_finders_find();
  // Added rows on which this scan and MessageIdFinder may differ. The -5 is accepted from an
  // unfinished line because a comma ends it, and the brace and quote before it lie inside a
  // string. The id after 5,000 characters is not reached here, though the stream finder returns 6
  // for the same line.
  cases.insert(cases.end(), {
                                {R"({"x":"}\",","id":-5,)", "-5"},
                                {R"({"x":")" + std::string(5000, 'y') + R"(","id":6})",
                                 "null"},                          // beyond the scan
                                {R"({"\u0069d":1,"id":2})", "2"},  // an escaped key is another key
                            });
  for (const auto& c : cases) EXPECT_EQ(scan_leading_id(c.line).dump(), c.id) << c.line;
}

// A bare member without braces around it, to be placed inside params. Both entries are required:
// cases below leave out or garble one of them and expect kInvalidParams.
constexpr const char* kStatelessMeta =
    R"("_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28",)"
    R"("io.modelcontextprotocol/clientCapabilities":{}})";

std::string stateless_request(int id, std::string_view method, std::string_view params = "") {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":")" + std::string(method) +
         R"(","params":{)" + std::string(params) + (params.empty() ? "" : ",") + kStatelessMeta +
         "}}";
}

// 2026-07-28: no handshake, every request on its own, results marked as
// complete and named after the server.
TEST(McpSession, ServesStatelessRequestsWithoutAHandshake) {
  EchoSession echo({"test", "9.9.9", "Call echo."});
  McpSession& session = echo.session;
  const Json server_info = {{"name", "test"}, {"version", "9.9.9"}};
  const struct {
    std::string line;
    int error;
    // True where the result must carry ttlMs and cacheScope: discovery, the lists and a resource
    // read. A tool call succeeds without them.
    bool cacheable;
  } cases[] = {
      {stateless_request(1, "server/discover"), 0, true},
      {R"({"jsonrpc":"2.0","id":1,"method":"server/discover"})", error_code::kInvalidParams, false},
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/list","params":{"_meta":{)"
       R"("io.modelcontextprotocol/clientCapabilities":{}}}})",
       error_code::kInvalidParams, false},
      {stateless_request(1, "tools/list"), 0, true},
      {stateless_request(1, "tools/call", R"("name":"echo","arguments":{"a":1})"), 0, false},
      {stateless_request(1, "resources/list"), 0, true},
      {stateless_request(1, "resources/templates/list"), 0, true},
      {stateless_request(1, "resources/read", R"("uri":"test://one")"), 0, true},
      {stateless_request(1, "resources/read", R"("uri":"test://two")"), error_code::kInvalidParams,
       false},
      {stateless_request(1, "tools/call", R"("name":"other")"), error_code::kInvalidParams, false},
      {stateless_request(1, "ping"), error_code::kMethodNotFound, false},
      {stateless_request(1, "initialize"), error_code::kMethodNotFound, false},
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/list","params":{"_meta":{)"
       R"("io.modelcontextprotocol/protocolVersion":"2026-07-28"}}})",
       error_code::kInvalidParams, false},
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/list","params":{"_meta":{)"
       R"("io.modelcontextprotocol/protocolVersion":"2026-07-28",)"
       R"("io.modelcontextprotocol/clientCapabilities":[]}}})",
       error_code::kInvalidParams, false},
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/list","params":{"_meta":{)"
       R"("io.modelcontextprotocol/protocolVersion":7,)"
       R"("io.modelcontextprotocol/clientCapabilities":{}}}})",
       error_code::kInvalidParams, false},
  };
  // One session takes the whole table, which works because these requests do not change it; the
  // tools/list after the loop proves that by being refused as not initialized.
  for (const auto& c : cases) {
    const auto reply = only_reply(session, c.line);
    ASSERT_TRUE(reply.has_value()) << c.line;
    const Json parsed = Json::parse(*reply);
    EXPECT_EQ(parsed.at("id"), 1);
    if (c.error != 0) {
      EXPECT_EQ(parsed.at("error").at("code"), c.error) << c.line;
      continue;
    }
    const Json& result = parsed.at("result");
    EXPECT_EQ(result.at("resultType"), "complete") << c.line;
    EXPECT_EQ(result.at("_meta").at("io.modelcontextprotocol/serverInfo"), server_info);
    // The two cache members must come and go together, so a result with a lifetime but no scope
    // fails as well.
    EXPECT_EQ(result.contains("ttlMs"), c.cacheable) << c.line;
    EXPECT_EQ(result.contains("cacheScope"), c.cacheable) << c.line;
  }

  const Json discovered =
      Json::parse(*only_reply(session, stateless_request(2, "server/discover")));
  // The order is part of the expectation, newest first. It includes the handshake revisions, so a
  // client that cannot use the stateless one learns what initialize would accept.
  EXPECT_EQ(discovered.at("result").at("supportedVersions"),
            (Json{"2026-07-28", "2025-11-25", "2025-06-18", "2025-03-26", "2024-11-05"}));
  EXPECT_EQ(discovered.at("result").at("instructions"), "Call echo.");
  EXPECT_TRUE(discovered.at("result").at("capabilities").contains("tools"));

  // Stateless requests leave no session behind them.
  EXPECT_EQ(Json::parse(*only_reply(session, R"({"jsonrpc":"2.0","id":3,"method":"tools/list"})"))
                .at("error")
                .at("code"),
            error_code::kInvalidRequest);
}

TEST(McpSession, RefusesAVersionItDoesNotSpeakWithTheOnesItDoes) {
  EchoSession echo;
  McpSession& session = echo.session;
  const Json reply = Json::parse(
      *only_reply(session, R"({"jsonrpc":"2.0","id":"v","method":"tools/list","params":{"_meta":{)"
                           R"("io.modelcontextprotocol/protocolVersion":"1900-01-01",)"
                           R"("io.modelcontextprotocol/clientCapabilities":{}}}})"));
  EXPECT_EQ(reply.at("id"), "v");
  // The error's data repeats the version asked for and lists the supported ones, which lets the
  // client choose another without a separate discovery request.
  EXPECT_EQ(reply.at("error").at("code"), error_code::kUnsupportedProtocolVersion);
  EXPECT_EQ(reply.at("error").at("data").at("requested"), "1900-01-01");
  EXPECT_EQ(reply.at("error").at("data").at("supported").front(), "2026-07-28");
}

// Before any handshake, which check answers a request first: in 2026-07-28
// the request's _meta before whether the revision has the method; in the
// handshake revisions whether any revision has the method before whether the
// handshake is done. Discovery alone is answered for a handshake revision.
TEST(McpSession, AnswersWhatComesFirstForAMethodOfTheWrongRevisionOrTime) {
  const std::string handshake_meta =
      R"("_meta":{"io.modelcontextprotocol/protocolVersion":"2025-06-18",)"
      R"("io.modelcontextprotocol/clientCapabilities":{}})";
  // Holds the closing brace of the error object too, so a row adds the code in front and the id
  // behind it.
  const std::string not_initialized =
      R"("message":"Invalid Request: the session is not initialized; send initialize first."})";
  // Replies are compared as whole text, which fixes the wording as well as the order of checks.
  // Row 1 has both an unknown method and incomplete _meta and gets -32602, so _meta is judged
  // first; with complete _meta, row 2 gets -32601. Without _meta, rows 5 and 6 show the unknown
  // method answered before the missing handshake.
  const struct {
    std::string line;
    std::string reply;
  } cases[] = {
      {R"({"jsonrpc":"2.0","id":1,"method":"no/such","params":{"_meta":{)"
       R"("io.modelcontextprotocol/protocolVersion":"2026-07-28"}}})",
       R"({"error":{"code":-32602,"message":"Invalid params: _meta[\"io.modelcontextprotocol/)"
       R"(clientCapabilities\"] must be an object."},"id":1,"jsonrpc":"2.0"})"},
      {stateless_request(2, "no/such"),
       R"({"error":{"code":-32601,"message":"Method not found: no/such"},"id":2,"jsonrpc":"2.0"})"},
      {stateless_request(3, "ping"),
       R"({"error":{"code":-32601,"message":"Method not found: ping"},"id":3,"jsonrpc":"2.0"})"},
      {stateless_request(4, "initialize"),
       R"({"error":{"code":-32601,"message":"Method not found: initialize"},"id":4,)"
       R"("jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","id":5,"method":"no/such"})",
       R"({"error":{"code":-32601,"message":"Method not found: no/such"},"id":5,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","id":6,"method":"prompts/get"})",
       R"({"error":{"code":-32600,)" + not_initialized + R"(,"id":6,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","id":7,"method":"resources/read","params":{)" + handshake_meta + "}}",
       R"({"error":{"code":-32600,)" + not_initialized + R"(,"id":7,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","id":8,"method":"server/discover","params":{"_meta":{)"
       R"("io.modelcontextprotocol/protocolVersion":"1900-01-01",)"
       R"("io.modelcontextprotocol/clientCapabilities":{}}}})",
       R"({"error":{"code":-32022,"data":{"requested":"1900-01-01","supported":["2026-07-28",)"
       R"("2025-11-25","2025-06-18","2025-03-26","2024-11-05"]},)"
       R"("message":"Unsupported protocol version"},"id":8,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","id":9,"method":"server/discover"})",
       R"({"error":{"code":-32602,"message":"Invalid params: _meta[\"io.modelcontextprotocol/)"
       R"(protocolVersion\"] must be a string."},"id":9,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","id":10,"method":"ping"})", R"({"id":10,"jsonrpc":"2.0","result":{}})"},
  };
  const EchoOffer offer;
  McpSession session(offer, {"test", "1", ""});
  // A single session serves the whole table, so no row may open it. Comparing the optional with a
  // string fails when there is no reply, without a separate check.
  for (const auto& c : cases) EXPECT_EQ(only_reply(session, c.line), c.reply) << c.line;

  // This request names 2025-06-18 on an unopened session, which made resources/read fail above.
  // Discovery succeeds and has the stateless form of result, cache members included.
  const auto discovered =
      only_reply(session, R"({"jsonrpc":"2.0","id":11,"method":"server/discover","params":{)" +
                              handshake_meta + "}}");
  ASSERT_TRUE(discovered.has_value());
  const Json result = Json::parse(*discovered).at("result");
  EXPECT_EQ(result.at("resultType"), "complete");
  EXPECT_EQ(result.at("ttlMs"), 3'600'000);
  EXPECT_EQ(result.at("cacheScope"), "public");
}

// A batch is answered as one array only where the negotiated revision
// (2025-03-26) has batches.
TEST(McpSession, AnswersBatchesIn2025_03_26) {
  // Five entries, four answers: the notification gets none, the bare 7 is refused under null, and
  // initialize is refused because it may not be part of a batch. The answers keep the order of the
  // entries.
  const std::string batch =
      R"([{"jsonrpc":"2.0","id":1,"method":"ping"},{"jsonrpc":"2.0","method":"notifications/x"},)"
      R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"echo"}},7,)"
      R"({"jsonrpc":"2.0","id":3,"method":"initialize"}])";
  const struct {
    std::string version;
    std::string line;
    // Empty when no line may be sent. The same batch appears under two versions: 2025-03-26
    // answers it entry by entry, 2025-06-18 refuses the array as one message that is not an
    // object. A batch cut short gets a single parse error, and the ping inside it is not answered.
    std::string expected;
  } cases[] = {
      {"2025-03-26", batch,
       R"([{"id":1,"jsonrpc":"2.0","result":{}},{"id":2,"jsonrpc":"2.0","result":{"echoed":{}}},)"
       R"({"error":{"code":-32600,"message":"Invalid Request: a message must be a JSON object."},"id":null,"jsonrpc":"2.0"},)"
       R"({"error":{"code":-32600,"message":"Invalid Request: initialize cannot be part of a batch."},"id":3,"jsonrpc":"2.0"}])"},
      {"2025-03-26", R"([{"jsonrpc":"2.0","method":"notifications/x"}])", ""},
      {"2025-03-26",
       R"([{"jsonrpc":"2.0","id":3,"method":"ping"},{"jsonrpc":"2.0","id":4,"method":"no/such"},7])",
       R"([{"id":3,"jsonrpc":"2.0","result":{}},)"
       R"({"error":{"code":-32601,"message":"Method not found: no/such"},"id":4,"jsonrpc":"2.0"},)"
       R"({"error":{"code":-32600,"message":"Invalid Request: a message must be a JSON object."},"id":null,"jsonrpc":"2.0"}])"},
      {"2025-03-26", R"([{"jsonrpc":"2.0","id":5,"method":"ping"},{"jsonrpc")",
       R"({"error":{"code":-32700,"message":"Parse error: the line is not valid JSON."},"id":null,"jsonrpc":"2.0"})"},
      {"2025-03-26", "[]",
       R"({"error":{"code":-32600,"message":"Invalid Request: a batch must not be empty."},"id":null,"jsonrpc":"2.0"})"},
      {"2025-06-18", batch,
       R"({"error":{"code":-32600,"message":"Invalid Request: a message must be a JSON object."},"id":null,"jsonrpc":"2.0"})"},
  };
  for (const auto& c : cases) {
    EchoSession echo;
    McpSession& session = echo.session;
    session.handle_line(
        R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":")" +
        c.version + R"("}})");
    // Calls the session directly, because a batch's answers must share one line; an answer sent
    // per entry would fail the size check below.
    const auto lines = session.handle_line(c.line);
    EXPECT_EQ(lines.empty() ? "" : lines.front(), c.expected) << c.version << " " << c.line;
    EXPECT_LE(lines.size(), 1u);
  }
}

constexpr const char* kInitializeWithRoots =
    R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{)"
    R"("protocolVersion":"2025-11-25","capabilities":{"roots":{"listChanged":true}}}})";

// The roots/list request a session sends, asserted to be one.
std::string roots_request_id(const std::vector<std::string>& lines) {
  // Not fatal, as the function returns a value; the empty string keeps the front of an empty list
  // from being read.
  EXPECT_EQ(lines.size(), 1u);
  if (lines.empty()) return "";
  const Json request = Json::parse(lines.front());
  EXPECT_EQ(request.at("method"), "roots/list");
  EXPECT_FALSE(request.contains("params"));
  // The id is returned as JSON text, quotes included if it is a string, so reply_to can put it
  // into a line unchanged.
  return request.at("id").dump();
}

// Opens `session` as a client that keeps roots: initialize, then initialized,
// which the session answers by asking for them; `asked` is that request's id.
void open_with_roots(McpSession& session, std::string& asked) {
  // Returns through a parameter because ASSERT needs a void function. A fatal failure here leaves
  // just this function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop the test as
  // well.
  ASSERT_EQ(session.handle_line(kInitializeWithRoots).size(), 1u);
  const std::vector<std::string> asking = session.handle_line(kInitialized);
  ASSERT_EQ(asking.size(), 1u);
  asked = roots_request_id(asking);
}

// The client's reply to the server's request `id`: `body` is its result or
// error member.
std::string reply_to(const std::string& id, const std::string& body) {
  // `body` is a bare member such as "result":{...}, and `id` must already be JSON text, as
  // roots_request_id returns it.
  return R"({"jsonrpc":"2.0","id":)" + id + "," + body + "}";
}

// A client that keeps roots is asked for them once the handshake is done and
// whenever it says they changed; a tool call waits while an answer is due.
TEST(McpSession, AsksAClientThatKeepsRootsForThemBeforeCallingATool) {
  EchoSession echo;
  McpSession& session = echo.session;
  const auto lines = [&](std::string_view line) { return session.handle_line(line); };
  const std::string call =
      R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"echo"}})";

  std::string first;
  ASSERT_NO_FATAL_FAILURE(open_with_roots(session, first));
  EXPECT_TRUE(lines(call).empty()) << "the call waits for the roots";
  // A response under an id the session did not issue is dropped in silence and must not release
  // the waiting call.
  EXPECT_TRUE(lines(reply_to(R"("someone-else")", R"("result":{"roots":[]})")).empty());
  auto released =
      lines(reply_to(first, R"("result":{"roots":[{"uri":"file:///a"},{"name":"x"}]})"));
  // The single line is the answer to the call held back above, sent because the roots came. The
  // entry with a name but no uri is left out of the list.
  ASSERT_EQ(released.size(), 1u);
  EXPECT_EQ(Json::parse(released[0]).at("result").at("roots"),
            (Json{{"uris", {"file:///a"}}, {"failure", ""}}));
  // Known roots serve at once.
  EXPECT_EQ(Json::parse(lines(call).at(0)).at("result").at("roots").at("uris"),
            Json({"file:///a"}));

  // A change asks again; a change while asking asks once more before calls go on.
  auto asked = lines(R"({"jsonrpc":"2.0","method":"notifications/roots/list_changed"})");
  ASSERT_EQ(asked.size(), 1u);
  const std::string second = roots_request_id(asked);
  // A new id per request lets the session tell an answer to this request from a late one to the
  // first.
  EXPECT_NE(second, first);
  // While a request is open a second change sends nothing at once, but it marks the coming answer
  // as out of date.
  EXPECT_TRUE(lines(R"({"jsonrpc":"2.0","method":"notifications/roots/list_changed"})").empty());
  EXPECT_TRUE(lines(call).empty());
  // This list was overtaken by the second change, so it neither releases the call nor reaches the
  // tool: the session asks a third time instead.
  asked = lines(reply_to(second, R"("result":{"roots":[{"uri":"file:///old"}]})"));
  ASSERT_EQ(asked.size(), 1u);
  const std::string third = roots_request_id(asked);
  // A refusal ends the wait just as a list does. The call runs with no roots and a failure text
  // that quotes the client's message, so the tool can say why a path is not usable.
  released = lines(reply_to(third, R"("error":{"code":-32601,"message":"no roots here"})"));
  ASSERT_EQ(released.size(), 1u);
  EXPECT_EQ(Json::parse(released[0]).at("result").at("roots"),
            (Json{{"uris", Json::array()},
                  {"failure", "the client did not list its roots (no roots here)"}}));
}

TEST(McpSession, KeepsNoRootsForAClientWithout) {
  EchoSession echo;
  McpSession& session = echo.session;
  session.handle_line(kInitialize);
  // Without the roots capability the initialized notification sends no request, and the call below
  // is answered at once with a null roots pointer.
  EXPECT_TRUE(session.handle_line(kInitialized).empty());
  const auto reply = only_reply(
      session, R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"echo"}})");
  ASSERT_TRUE(reply.has_value());
  EXPECT_FALSE(Json::parse(*reply).at("result").contains("roots"));
}

TEST(JsonRpc, RepliesCarryTextThatIsNotUtf8WithoutThrowing) {
  // The byte 0xFF cannot occur in UTF-8, and a plain nlohmann dump throws on it. The encoder must
  // put U+FFFD in its place, because an exception here would leave the request without an answer.
  const std::string line = encode_error(1, {error_code::kInternalError, "bad \xff byte"});
  // With exceptions off, malformed text gives a discarded value, so the next line can report the
  // offending line instead of ending in a throw.
  const Json reply = Json::parse(line, nullptr, /*allow_exceptions=*/false);
  ASSERT_FALSE(reply.is_discarded()) << line;
  EXPECT_EQ(reply.at("error").at("message"), "bad \xEF\xBF\xBD byte");
}

TEST(JsonRpc, SerializesAsNlohmannDumps) {
  // serialize_json must agree with dump() to the byte. The cases take in null, the largest
  // unsigned 64-bit number, a fraction, control characters, text of two, three and four bytes a
  // character, and empty containers, where a stray comma is easily written.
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
  // A megabyte of plain text with the escapes at its very end: a writer that copies long runs must
  // still notice and escape the last few characters.
  const std::string long_text = std::string(1 << 20, 'x') + "\n\"end\"";
  EXPECT_EQ(serialize_json(long_text), Json(long_text).dump());
}

TEST(JsonRpc, WritesBytesThatAreNotUtf8AsReplacementCharacters) {
  // In these rows each byte that is not valid gets its own U+FFFD. The overlong C0 80 gives two,
  // the surrogate ED A0 80 gives three, and F4 90 80 80, which would lie beyond U+10FFFF, gives
  // four before the x that is kept.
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

// A pipe that another thread writes `input` into, `piece` bytes at a time,
// and then closes, for a line reader to read from the other end.
class PipeFeed {
 public:
  // The writer thread reads `input` by reference, so the string must outlive the feed. If no pipe
  // can be made, the thread is not started and is_open() stays false, which callers test before
  // they read.
  PipeFeed(const std::string& input, std::size_t piece) {
    if (::pipe(ends_) != 0) {
      ADD_FAILURE() << "no pipe: " << std::strerror(errno);
      return;
    }
    writer_ = std::thread([this, &input, piece] {
      std::string_view rest = input;
      while (!rest.empty()) {
        // A write may take fewer bytes than offered, so the rest moves on by what was taken and
        // the loop tries again. An error leaves `rest` unfinished for the check after the loop.
        const ssize_t wrote =
            ::write(ends_[1], rest.data(), std::min<std::size_t>(rest.size(), piece));
        if (wrote <= 0) break;
        rest.remove_prefix(static_cast<std::size_t>(wrote));
      }
      EXPECT_TRUE(rest.empty()) << "the pipe took the whole input";
      ::close(ends_[1]);
    });
  }
  // A copy would close the same descriptors a second time.
  PipeFeed(const PipeFeed&) = delete;
  PipeFeed& operator=(const PipeFeed&) = delete;
  // Joins before closing the read end, because writing to a pipe nobody can read raises SIGPIPE.
  // The join waits until the input is written, so a test has to read far enough that what remains
  // fits into the pipe.
  ~PipeFeed() {
    if (!writer_.joinable()) return;
    writer_.join();
    ::close(ends_[0]);
  }

  bool is_open() const { return writer_.joinable(); }
  int read_end() const { return ends_[0]; }

 private:
  int ends_[2] = {-1, -1};
  std::thread writer_;
};

// Writes `input` into a pipe from another thread and reads it back in lines.
std::vector<std::pair<LineStatus, std::string>> read_lines(const std::string& input,
                                                           std::size_t limit) {
  // Pieces of 7 bytes make lines straddle the writes: "0123456789\n" goes out as 7 bytes and then
  // 4, so the reader has to join what arrives.
  const PipeFeed feed(input, 7);
  if (!feed.is_open()) return {};
  LineReader reader(feed.read_end(), limit);
  std::vector<std::pair<LineStatus, std::string>> lines;
  std::string line;
  // Stops at End without storing it. The line is stored for the other statuses too, which lets the
  // tables check that a skipped line leaves an empty string behind.
  for (LineStatus status; (status = reader.next(line)) != LineStatus::End;) {
    lines.emplace_back(status, line);
  }
  return lines;
}

TEST(LineReader, SplitsAtLineFeedsAndSkipsLinesOverTheLimit) {
  using L = std::vector<std::pair<LineStatus, std::string>>;
  const auto ok = LineStatus::Line;
  const auto too_long = LineStatus::TooLong;
  // With the limit of 10 used below, ten digits pass and an eleventh character makes the line too
  // long; the line feed does not count. A last line without a line feed is still returned, one
  // that has it is not followed by an empty line, and a carriage return stays in the text.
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

TEST(LineReader, KeepsTheStartOfASkippedLine) {
  const std::string input = R"({"id":9,"x":")" + std::string(10'000, 'x') + "\"}\nnext\n";
  const PipeFeed feed(input, input.size());
  ASSERT_TRUE(feed.is_open());
  LineReader reader(feed.read_end(), 100);
  std::string line;
  ASSERT_EQ(reader.next(line), LineStatus::TooLong);
  // The start that is kept may be longer than the limit: 4096 bytes here against a limit of 100,
  // enough for the id scan to find the 9.
  EXPECT_EQ(reader.skipped_line_start(), input.substr(0, 4096));
  EXPECT_EQ(scan_leading_id(reader.skipped_line_start()), 9);
  ASSERT_EQ(reader.next(line), LineStatus::Line);
  // The start belongs to the latest next() call, so it must be read before the next line is
  // fetched; an ordinary line clears it.
  EXPECT_EQ(reader.skipped_line_start(), "");
}

// The id of a line too long to keep is found wherever it stands, as the
// line's bytes go by, whatever the pieces they come in.
TEST(MessageIdFinder, FindsTheTopLevelIdInAStreamOfBytes) {
  std::vector<IdCase> cases = ids_both_finders_find();
  // Ids behind 5,000 characters or 3,000 nested arrays are found here, since the finder follows
  // the stream without keeping it. Keys such as idx, i or an escaped spelling must not match. A
  // string id of 300 characters gives null, and so does 8 without anything after it, as more
  // digits could still follow.
  cases.insert(cases.end(), {
                                {R"({"x":"}\",","id":-5})", "-5"},
                                {R"({"idx":1,"i":2,"id":"a b"})", R"("a b")"},
                                {R"({"\u0069d":1,"i\"d":2,"id":3})", "3"},
                                {R"({"x":")" + std::string(5000, 'y') + R"(","id":6})", "6"},
                                {R"({"params":{"x":[)" + std::string(3000, '[') +
                                     std::string(3000, ']') + R"(]},"id":7})",
                                 "7"},
                                {R"({"id":")" + std::string(300, 'z') + R"("})", "null"},
                                {R"({"id":8)", "null"},  // cut before the id ends
                            });
  for (const auto& c : cases) {
    MessageIdFinder whole;
    whole.feed(c.line);
    EXPECT_EQ(whole.id().dump(), c.id) << c.line.substr(0, 80);
    // A second finder gets the same bytes one at a time, so keys, ids and escapes are cut at each
    // possible place and must still give the same id.
    MessageIdFinder bytewise;
    for (const char byte : c.line) bytewise.feed(std::string_view(&byte, 1));
    EXPECT_EQ(bytewise.id().dump(), c.id) << c.line.substr(0, 80);
  }
}

TEST(LineReader, FindsTheIdOfASkippedLineWhereverItStands) {
  std::string input = R"({"jsonrpc":"2.0","method":"ping","params":{"x":")";
  // The id stands more than 300,000 bytes in, far behind the 4096 that are kept as the line's
  // start, so it can come from the stream finder alone.
  input += std::string(300'000, 'x') + R"("},"id":"after"})" + "\n{\"id\":1}\n";
  const PipeFeed feed(input, input.size());
  ASSERT_TRUE(feed.is_open());
  LineReader reader(feed.read_end(), 100);
  std::string line;
  ASSERT_EQ(reader.next(line), LineStatus::TooLong);
  EXPECT_EQ(reader.skipped_line_id(), "after");
  // The two parts are passed on together, as the start by itself holds no id and the reply would
  // otherwise go out under null.
  EXPECT_EQ(Json::parse(McpSession::reject_oversized_line(reader.skipped_line_start(),
                                                          reader.skipped_line_id()))
                .at("id"),
            "after");
  ASSERT_EQ(reader.next(line), LineStatus::Line);
  EXPECT_EQ(reader.skipped_line_id(), nullptr);
}

TEST(LineReader, SkipsALineThereIsNoMemoryForAndReadsTheNext) {
  // These strings are over 1 MiB themselves, so they must be built before the threshold is
  // lowered. The limit of 64 MiB stays far above the 3 MiB line, which makes the failed
  // allocation, not the length, the reason it is skipped.
  const std::string big(3 << 20, 'q');
  const std::string input = "a\n" + big + "\nb\n";
  failing_allocation_bytes = std::size_t{1} << 20;
  const auto lines = read_lines(input, std::size_t{64} << 20);
  // Set back before anything else runs, because the threshold holds for the whole process and
  // would fail large allocations in later tests too.
  failing_allocation_bytes = std::numeric_limits<std::size_t>::max();
  const std::vector<std::pair<LineStatus, std::string>> expected = {
      {LineStatus::Line, "a"}, {LineStatus::OutOfMemory, ""}, {LineStatus::Line, "b"}};
  EXPECT_EQ(lines, expected);
}

TEST(LineReader, ReadsLinesLongerThanItsBuffer) {
  // Two long lines in a row show that the reader starts the second afresh, with nothing left over
  // from the first. Both stay below the limit of 1,048,576 bytes.
  const std::string big(600'000, 'q');
  const auto lines = read_lines(big + "\n" + big + "\n", 1 << 20);
  // Fatal, because the next two lines index into the list.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].second, big);
  EXPECT_EQ(lines[1].second, big);
}

// Echoes like EchoOffer, but only a call with a "path" argument waits for
// the client's roots, keeping that argument alone meanwhile.
class PathOffer final : public ToolsAndResources {
 public:
  // Forwards to a member instead of inheriting, since EchoOffer is final.
  Json list_tools() const override { return offer_.list_tools(); }
  std::expected<Json, RpcError> call_tool(std::string_view name, const Json& arguments,
                                          const ClientRoots* roots) const override {
    return offer_.call_tool(name, arguments, roots);
  }
  // An empty optional tells the session to serve the call now; a value makes it wait and is what
  // the tool later gets as its arguments. EchoOffer does not override this, and its calls wait
  // under the inherited behaviour.
  std::optional<Json> arguments_awaiting_roots(std::string_view /*name*/,
                                               const Json& arguments) const override {
    if (!arguments.contains("path")) return std::nullopt;
    return Json{{"path", arguments.at("path")}};
  }
  Json list_resources() const override { return offer_.list_resources(); }
  std::expected<Json, RpcError> read_resource(std::string_view uri) const override {
    return offer_.read_resource(uri);
  }

 private:
  EchoOffer offer_;
};

std::string tool_call(int id, const std::string& arguments, std::string_view extra = "") {
  // `extra` lands inside params after the arguments, so it must begin with a comma when it is not
  // empty.
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
         R"(,"method":"tools/call","params":{"name":"echo","arguments":)" + arguments +
         std::string(extra) + "}}";
}

// A client that never answers roots/list holds no call for long: a call that
// needs no roots is served at once, one that needs them waits until the
// deadline and is then answered without them, keeping meanwhile only what the
// offer keeps of its arguments. A late answer still counts.
TEST(McpSession, AnswersCallsWithoutTheRootsOfAClientThatNeverListsThem) {
  SessionOver<PathOffer> paths;
  McpSession& session = paths.session;
  std::string asked;
  ASSERT_NO_FATAL_FAILURE(open_with_roots(session, asked));
  // The deadline exists for waiting calls: the roots request is already open here, but nothing
  // depends on it yet.
  EXPECT_FALSE(session.roots_deadline().has_value()) << "no call waits yet";

  const Json at_once = Json::parse(session.handle_line(tool_call(2, R"({"x":1})")).at(0));
  EXPECT_EQ(at_once.at("id"), 2);
  // Served before an answer was due, so the tool gets roots with a failure that says they are
  // still to come, which differs from the text after the deadline.
  EXPECT_EQ(at_once.at("result").at("roots").at("failure"),
            "the client has not listed its roots yet");

  const std::string large(1 << 20, 'a');
  EXPECT_TRUE(
      session.handle_line(tool_call(3, R"({"path":"/p","large":")" + large + R"("})")).empty());
  const auto deadline = session.roots_deadline();
  ASSERT_TRUE(deadline.has_value());
  // The clock is read after the call was queued, so a deadline counted from the queuing cannot lie
  // later than this sum.
  EXPECT_LE(*deadline, std::chrono::steady_clock::now() + kRootsWait);
  // Time is handed in as an argument, so the test steps to one millisecond before the deadline and
  // then onto it without sleeping. The deadline itself already counts as passed.
  EXPECT_TRUE(session.handle_time(*deadline - std::chrono::milliseconds(1)).empty());
  const auto released = session.handle_time(*deadline);
  ASSERT_EQ(released.size(), 1u);
  const Json answer = Json::parse(released[0]);
  EXPECT_EQ(answer.at("id"), 3);
  // The megabyte in "large" is gone: what was kept for the wait is what the tool receives.
  EXPECT_EQ(answer.at("result").at("echoed"), (Json{{"path", "/p"}}));
  EXPECT_EQ(answer.at("result").at("roots").at("failure"),
            "the client did not list its roots (no answer to roots/list within 5 seconds)");
  EXPECT_FALSE(session.roots_deadline().has_value());

  // From then on, calls are answered at once, until the answer comes late.
  const Json next = Json::parse(session.handle_line(tool_call(4, R"({"path":"/p"})")).at(0));
  EXPECT_EQ(next.at("result").at("roots").at("failure"),
            "the client did not list its roots (no answer to roots/list within 5 seconds)");
  // The request's id stays valid after the deadline. Nothing is waiting any more, so the answer
  // sends no line, but it replaces the failure for the calls that follow.
  EXPECT_TRUE(
      session.handle_line(reply_to(asked, R"("result":{"roots":[{"uri":"file:///a"}]})")).empty());
  const Json listed = Json::parse(session.handle_line(tool_call(5, R"({"path":"/p"})")).at(0));
  EXPECT_EQ(listed.at("result").at("roots"), (Json{{"uris", {"file:///a"}}, {"failure", ""}}));
}

// The offer works the roots out once, when they arrive.
TEST(McpSession, HasTheOfferSettleTheRootsWhenTheyArrive) {
  class CountingOffer final : public ToolsAndResources {
   public:
    Json list_tools() const override { return Json::array(); }
    std::expected<Json, RpcError> call_tool(std::string_view, const Json&,
                                            const ClientRoots* roots) const override {
      // Reports whether the roots it is given have already been settled, which lets each reply
      // show that the session kept the settled form.
      return Json{{"settled", roots != nullptr && roots->folders.has_value()}};
    }
    void settle_roots(ClientRoots& roots) const override {
      ++settled;
      // Puts an empty value into the optional, which is enough for has_value() to become true.
      roots.folders.emplace();
    }
    Json list_resources() const override { return Json::array(); }
    std::expected<Json, RpcError> read_resource(std::string_view) const override {
      return Json::object();
    }
    // Mutable because settle_roots is const and SessionOver holds its offer as const.
    mutable int settled = 0;
  };
  SessionOver<CountingOffer> counting;
  McpSession& session = counting.session;
  std::string asked;
  ASSERT_NO_FATAL_FAILURE(open_with_roots(session, asked));
  session.handle_line(reply_to(asked, R"("result":{"roots":[]})"));
  // Four calls, ids 2 to 5, share one answer from the client; settling per call would raise the
  // count to 4, or to 5 with the arrival.
  for (int id = 2; id < 6; ++id) {
    const Json reply = Json::parse(session.handle_line(tool_call(id, "{}")).at(0));
    EXPECT_EQ(reply.at("result").at("settled"), true);
  }
  EXPECT_EQ(counting.offer.settled, 1);
}

// Once a handshake settled the revision, a request is judged by it whatever
// its _meta says: it waits for the session's roots like any other, and gets
// no stateless result. A second initialize is refused.
TEST(McpSession, JudgesEveryRequestOfAHandshakeSessionByItsRevision) {
  EchoSession echo;
  McpSession& session = echo.session;
  std::string asked;
  ASSERT_NO_FATAL_FAILURE(open_with_roots(session, asked));
  // Adds stateless _meta to an ordinary call. If it were judged by that revision, it would be
  // answered at once instead of waiting.
  const std::string meta_call = tool_call(2, "{}", std::string(",") + kStatelessMeta);
  EXPECT_TRUE(session.handle_line(meta_call).empty()) << "the call waits for the roots";
  const auto released =
      session.handle_line(reply_to(asked, R"("result":{"roots":[{"uri":"file:///a"}]})"));
  ASSERT_EQ(released.size(), 1u);
  const Json result = Json::parse(released[0]).at("result");
  EXPECT_EQ(result.at("roots").at("uris"), Json({"file:///a"}));
  EXPECT_FALSE(result.contains("resultType"));

  const Json listed = Json::parse(*only_reply(session, stateless_request(3, "tools/list")));
  EXPECT_FALSE(listed.at("result").contains("resultType"));
  // Discovery is answered in any revision.
  const Json discovered =
      Json::parse(*only_reply(session, stateless_request(4, "server/discover")));
  EXPECT_TRUE(discovered.at("result").contains("supportedVersions"));

  const Json again = Json::parse(*only_reply(session, kInitialize));
  EXPECT_EQ(again.at("error").at("code"), error_code::kInvalidRequest);
  EXPECT_EQ(again.at("error").at("message"),
            "Invalid Request: the session is already initialized.");
  // The refused initialize must not have reset anything: the roots learned before it still reach
  // the tool, and no new handshake is needed.
  const Json still = Json::parse(*only_reply(session, tool_call(5, "{}")));
  EXPECT_EQ(still.at("result").at("roots").at("uris"), Json({"file:///a"}));
}

// What a reader builds is reckoned before it is built: dense JSON a client
// writes (an object of 5,000 facts) is read, a line of empty objects is not,
// and the id of a refused line is found wherever it stands.
TEST(JsonRpc, BoundsAMessageByWhatItsValuesCostNotByTheirCount) {
  // Each fact is an object of five strings, so 5,000 of them make 30,000 values, well over the
  // 4096 allowed whatever the size. The message must be read all the same, because its text is
  // large enough to pay for them.
  Json facts = Json::array();
  for (int i = 1; i <= 5000; ++i) {
    facts.push_back({{"id", "E" + std::to_string(i)},
                     {"type", "capability"},
                     {"subject", "S"},
                     {"state", "WORKING"},
                     {"location", "L"}});
  }
  const std::string dense = serialize_json(
      Json{{"jsonrpc", "2.0"},
           {"method", "tools/call"},
           {"params", {{"name", "echo"}, {"arguments", {{"input", {{"facts", facts}}}}}}},
           {"id", 17}});
  const Incoming read = decode_message(dense);
  // get_if gives null when the variant holds another alternative, so the assertion below also
  // checks that the line was accepted as a request.
  const auto* request = std::get_if<Request>(&read);
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(request->id, 17);

  // Opens the list with one empty object so that the loop can put a comma before each further one,
  // 200,001 in the end. The id is placed behind them, where a scan of the line's start alone would
  // miss it.
  std::string empty_objects = R"({"jsonrpc":"2.0","method":"ping","params":{"x":[{})";
  for (int i = 0; i < 200'000; ++i) empty_objects += ",{}";
  empty_objects += R"(]},"id":"after-params"})";
  const Incoming refused = decode_message(empty_objects);
  const auto* rejected = std::get_if<Rejected>(&refused);
  ASSERT_NE(rejected, nullptr);
  EXPECT_EQ(rejected->id, "after-params");
  EXPECT_EQ(rejected->error.code, error_code::kParseError);

  // The bad byte comes before the id, so the id has to be recovered from the raw text after the
  // line is refused.
  const Incoming garbled = decode_message("{\"method\":\"p\xff\",\"jsonrpc\":\"2.0\",\"id\":9}");
  const auto* not_utf8 = std::get_if<Rejected>(&garbled);
  ASSERT_NE(not_utf8, nullptr);
  EXPECT_EQ(not_utf8->id, 9);
}

}  // namespace
}  // namespace onsetra::mcp
