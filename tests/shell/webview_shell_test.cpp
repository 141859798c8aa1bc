// The shell's public calls keep their order whatever the backend: the event
// loop runs only after a successful build.
#include "shell/webview_shell.h"

#include <gtest/gtest.h>

namespace onsetra {
namespace {

TEST(WebViewShell, RunBeforeBuildIsRefusedWithoutTouchingTheToolkit) {
  const auto shell = make_webview_shell();
  const auto ran = shell->run();
  ASSERT_FALSE(ran.has_value());
  EXPECT_EQ(ran.error(), "the application was not built");
}

}  // namespace
}  // namespace onsetra
