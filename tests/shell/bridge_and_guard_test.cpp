// Runs the real GTK/WebKitGTK shell on a probe page under a display: the page
// calls the bridge, tries to leave, opens frames and windows, and reports what
// it saw through the bridge itself. The handler records every call that
// reaches native code.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands.h"
#include "shell/webview_shell.h"

namespace onsetra {
namespace {

// The script is a module, so it runs after the body is parsed, can find the link by its id, and
// may await at top level.
constexpr std::string_view kProbeHtml = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>probe</title>
<link rel="stylesheet" href="probe.css">
<script type="module" src="/probe.js"></script></head>
<body><a id="external" href="https://example.org/">out</a></body></html>)";

// Each settle call records one line, whether the call resolves or rejects, and is awaited before
// the next, so calls reach the handler in the order written here. The circular case rethrows the
// type of the failure, so its line reads "string" when the bridge rejects with plain text. The
// report goes last because the handler starts closing the windows on receiving it.
constexpr std::string_view kProbeJs = R"js(
const bridge = window.onsetraBridge;
const lines = [];
const settle = async (name, call) => {
  try {
    const value = await call();
    lines.push(`${name}: resolved ${typeof value} ${JSON.stringify(value)}`);
  } catch (failure) {
    lines.push(`${name}: rejected ${typeof failure} ${JSON.stringify(failure)}`);
  }
};
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

await settle("echo", () => bridge.invoke("echo", { xml: "<a>ó</a>" }));
await settle("echo without args", () => bridge.invoke("echo"));
await settle("failing command", () => bridge.invoke("fail"));
await settle("throwing command", () => bridge.invoke("throw"));
await settle("unknown command", () => bridge.invoke("nope", {}));
await settle("name with NUL", () => bridge.invoke("echo\u0000x", {}));
const circular = {};
circular.self = circular;
await settle("unserializable args", async () => {
  try { return await bridge.invoke("echo", circular); }
  catch (failure) { throw typeof failure; }
});
await settle("long answer", async () => (await bridge.invoke("long")).length);

// Frames with other content must not reach native code.
for (const src of [
  "data:text/html,<script>webkit.messageHandlers.onsetra.postMessage({command:'from-data-frame',arguments:'{}'})</script>",
  "about:blank",
  "http://127.0.0.1:9/",
]) {
  const frame = document.createElement("iframe");
  frame.src = src;
  document.body.append(frame);
}
await settle("window.open", async () => window.open("onsetra://app/index.html") === null);
await settle("script click on a web link", async () => {
  document.getElementById("external").click();
  return "clicked";
});
// A stylesheet counts only when served as text/css, a module script only as
// JavaScript: this script running at all shows the latter.
await settle("stylesheet applied", async () => getComputedStyle(document.body).color);
await settle("fetch missing asset", async () => (await fetch("/missing.css")).status);
location.href = "http://127.0.0.1:9/";
await pause(500);
await settle("still on", async () => location.href);
await bridge.invoke("report", { lines });
)js";

// The colour in the stylesheet is what the "stylesheet applied" line reads back, so that line
// matches only if the sheet took effect.
constexpr Asset kProbeAssets[] = {
    {"/index.html", kProbeHtml},
    {"/probe.js", kProbeJs},
    {"/probe.css", "body { color: rgb(1, 2, 3); }"},
};

// Filled by the shell's callbacks during the single run and only read by the tests afterwards.
struct Observed {
  std::vector<std::string> commands;  // every call that reached the handler
  std::vector<std::string> echoed_arguments;
  std::string report;  // the probe's lines, as JSON
  std::vector<std::string> opened_links;
  // Starts at the failing value, so a window that was never inspected cannot pass the drop check.
  bool window_accepts_drops = true;
  std::string window_role;
  std::expected<void, std::string> ran;
};

// Serves as both an idle and a timeout callback. Returning G_SOURCE_REMOVE makes either fire once.
gboolean close_all_windows(gpointer) {
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item != nullptr; item = item->next) {
    gtk_window_close(GTK_WINDOW(item->data));
  }
  // Frees the list alone; the windows in it belong to GTK.
  g_list_free(windows);
  return G_SOURCE_REMOVE;
}

// Looks at the running window the way only a toolkit test can.
void inspect_window(Observed& observed) {
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item != nullptr; item = item->next) {
    GtkWindow* window = GTK_WINDOW(item->data);
    // Toplevels without a role are skipped, so only a window that was given one is recorded.
    if (gtk_window_get_role(window) == nullptr) continue;
    observed.window_role = gtk_window_get_role(window);
    GtkWidget* view = gtk_bin_get_child(GTK_BIN(window));
    // A widget with no drop target list takes no drops. A missing child counts as accepting them,
    // which fails the test instead of passing with nothing checked.
    observed.window_accepts_drops =
        view == nullptr || gtk_drag_dest_get_target_list(view) != nullptr;
  }
  g_list_free(windows);
}

// Registers the callbacks, builds the shell, then runs it until the windows close. The callbacks
// hold a reference to observed, which is declared before the shell and so outlives it.
Observed run_probe_page() {
  Observed observed;
  const auto shell = make_webview_shell();
  shell->register_dialog_service();
  shell->register_link_opener(
      [&observed](const std::string& uri) { observed.opened_links.push_back(uri); });
  shell->register_command_handler(
      [&observed](std::string_view command,
                  std::string_view arguments) -> std::expected<std::string, std::string> {
        // Recorded before any branch, so calls that fail, throw or are unknown are listed too.
        observed.commands.emplace_back(command);
        if (command == "echo") {
          observed.echoed_arguments.emplace_back(arguments);
          return "echo:" + std::string{arguments};
        }
        if (command == "fail") return std::unexpected("The handler failed: (os error 2)");
        if (command == "throw") throw std::runtime_error("boom");
        // 1 << 20 is 1048576 characters, the length the page must report for the long answer.
        if (command == "long") return std::string(1 << 20, 'x');
        if (command == "report") {
          observed.report = arguments;
          inspect_window(observed);
          // Closing waits for the main loop to go idle, so the handler first returns its answer
          // instead of tearing down the window in the middle of a call.
          g_idle_add(close_all_windows, nullptr);
          return "done";
        }
        return std::unexpected("Unknown command: " + std::string{command});
      },
      describe_command_failure);
  // The window's name "main" is what the role check expects later.
  const auto built = shell->build({
      .identity = {"com.quillbay.onsetra.probe", "Probe", "probe", "quillbay"},
      .window = {"main", "Probe", 320, 200, "/index.html", "#0b1020"},
      .page = kProbeAssets,
      .icons = {},
  });
  // A failed build is kept in ran, so the first test reports its message and the event loop is
  // never started.
  if (!built) {
    observed.ran = std::unexpected(built.error());
    return observed;
  }
  // A page that never reports must not hang the test.
  g_timeout_add_seconds(30, close_all_windows, nullptr);
  // The timeout above and the idle callback fire only while the main loop runs. If the timeout
  // closes the windows first, report stays empty and the first test says so.
  observed.ran = shell->run();
  return observed;
}

// Runs the probe page once for the whole suite; each test then checks a different part of the same
// result.
class BridgeAndGuard : public testing::Test {
 protected:
  static void SetUpTestSuite() { observed_run = new Observed(run_probe_page()); }
  static void TearDownTestSuite() { delete observed_run; }
  static const Observed& observed() { return *observed_run; }

 private:
  // A pointer, so that the run starts in SetUpTestSuite, once the test program is under way, and
  // not during static initialisation.
  static inline Observed* observed_run = nullptr;
};

TEST_F(BridgeAndGuard, ShellRanAndThePageReported) {
  // Stops here on a failed run, since the error text explains more than an empty report would.
  ASSERT_TRUE(observed().ran) << observed().ran.error();
  EXPECT_FALSE(observed().report.empty()) << "the probe page never reported";
}

TEST_F(BridgeAndGuard, CallsResolveWithTheTextAndRejectWithThePlainErrorText) {
  // These are raw JSON as the handler received it, so strings are encoded twice: once by
  // JSON.stringify in settle and again when the report is sent. A quote around a value thus
  // appears as \" and one inside it as \\\". Numbers and booleans carry no quotes.
  const std::string_view expected_lines[] = {
      R"(echo: resolved string \"echo:{\\\"xml\\\":\\\"<a>ó</a>\\\"}\")",
      R"(echo without args: resolved string \"echo:{}\")",
      R"(failing command: rejected string \"The handler failed: (os error 2)\")",
      // An exception never crosses into WebKit: the call is answered.
      R"(throwing command: rejected string \"Unexpected internal error: boom\")",
      R"(unknown command: rejected string \"Unknown command: nope\")",
      // The handler saw the whole name (see below); the error text a reply
      // carries ends at its first NUL.
      R"(name with NUL: rejected string \"Unknown command: echo\")",
      R"(unserializable args: rejected string \"string\")",
      R"(long answer: resolved number 1048576)",
      R"(window.open: resolved boolean true)",
      R"(script click on a web link: resolved string \"clicked\")",
      R"(stylesheet applied: resolved string \"rgb(1, 2, 3)\")",
      R"(still on: resolved string \"onsetra://app/index.html\")",
  };
  for (const std::string_view line : expected_lines) {
    // Each line is searched for on its own, so this test does not check their order.
    EXPECT_NE(observed().report.find(line), std::string::npos)
        << "missing: " << line << "\nreport: " << observed().report;
  }
  // A missing asset is a failed load, never an empty success.
  EXPECT_NE(observed().report.find("fetch missing asset: rejected"), std::string::npos)
      << observed().report;
}

TEST_F(BridgeAndGuard, ArgumentsArriveAsJsonObjects) {
  // Two entries for three echo calls in the page: omitted arguments arrive as "{}", and the
  // circular object never arrives.
  const std::vector<std::string> expected{R"({"xml":"<a>ó</a>"})", "{}"};
  EXPECT_EQ(observed().echoed_arguments, expected);
}

TEST_F(BridgeAndGuard, NothingButThePageReachesNativeCode) {
  // The name arrives whole, NUL included, so it is not "echo".
  const std::vector<std::string> expected{
      "echo", "echo", "fail", "throw", "nope", std::string("echo\0x", 6), "long", "report"};
  // Compares the whole list in order, so an extra call, such as "from-data-frame" from the data:
  // frame, fails as surely as a missing one.
  EXPECT_EQ(observed().commands, expected);
}

TEST_F(BridgeAndGuard, ScriptClicksOpenNoLinkAndDropsAreNotAccepted) {
  // The page clicked its web link from script, with an opener registered, so an empty list means
  // that the click was not taken for a person's.
  EXPECT_TRUE(observed().opened_links.empty());
  EXPECT_EQ(observed().window_role, "main");
  EXPECT_FALSE(observed().window_accepts_drops);
}

}  // namespace
}  // namespace onsetra
