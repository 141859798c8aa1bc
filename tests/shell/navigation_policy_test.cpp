/*
 * Checks the decision on where a navigation may go, as a pure function of the address, whether a
 * person started it, and whether a link opener is registered. One table pairs these inputs with a
 * verdict, and a single loop runs through it. No window or toolkit is needed.
 */
#include "shell/navigation_policy.h"

#include <gtest/gtest.h>

#include <string_view>

namespace onsetra {
namespace {

// One row of the table: the three inputs, then the verdict they must give.
struct Case {
  std::string_view uri;
  bool by_user_gesture;
  bool link_opener_registered;
  NavigationVerdict expected;
};

// Short names keep each row of the table on one line.
constexpr auto kLoad = NavigationVerdict::Load;
constexpr auto kOpen = NavigationVerdict::OpenWithSystem;
constexpr auto kRefuse = NavigationVerdict::Refuse;

TEST(NavigationPolicy, OnlyTheBuiltInOriginLoadsAndOnlyClickedWebOrMailLinksLeave) {
  const Case cases[] = {
      // The built-in page and its assets, however the navigation started.
      {"onsetra://app/index.html", false, false, kLoad},
      {"onsetra://app/index.html#top", true, true, kLoad},
      {"onsetra://app", false, false, kLoad},
      {"onsetra://app?x=1", false, false, kLoad},
      {"ONSETRA://APP/index.html", false, false, kLoad},
      // Look-alikes of the built-in origin.
      {"onsetra://apple/index.html", false, false, kRefuse},
      {"onsetra://other/index.html", true, true, kRefuse},
      {"onsetra:", false, false, kRefuse},
      {"onsetra://ap", false, false, kRefuse},
      // Web and mail links: to the system only when a person clicked them.
      {"https://example.org/", true, true, kOpen},
      {"http://example.org/", true, true, kOpen},
      {"HTTPS://example.org/", true, true, kOpen},
      {"mailto:someone@example.org", true, true, kOpen},
      {"https://example.org/", false, true, kRefuse},
      {"https://example.org/", true, false, kRefuse},
      // Everything else stays out, clicked or not.
      {"file:///etc/passwd", true, true, kRefuse},
      {"data:text/html,<script>1</script>", true, true, kRefuse},
      {"javascript:alert(1)", true, true, kRefuse},
      {"about:blank", true, true, kRefuse},
      {"blob:onsetra://app/1234", true, true, kRefuse},
      {"tel:+100", true, true, kRefuse},
      {"ftp://example.org/", true, true, kRefuse},
      {"", true, true, kRefuse},
      {"//example.org/", true, true, kRefuse},
      {"https//example.org/", true, true, kRefuse},
  };
  for (const Case& c : cases) {
    // The flags are printed with the address because the same address appears in several rows.
    EXPECT_EQ(decide_navigation({.uri = c.uri,
                                 .by_user_gesture = c.by_user_gesture,
                                 .link_opener_registered = c.link_opener_registered}),
              c.expected)
        << c.uri << " gesture=" << c.by_user_gesture << " opener=" << c.link_opener_registered;
  }
}

}  // namespace
}  // namespace onsetra
