#include "shell/navigation_policy.h"

#include <gtest/gtest.h>

#include <string_view>

namespace onsetra {
namespace {

struct Case {
  std::string_view uri;
  bool by_user_gesture;
  bool link_opener_registered;
  NavigationVerdict expected;
};

constexpr auto load = NavigationVerdict::load;
constexpr auto open = NavigationVerdict::open_with_system;
constexpr auto refuse = NavigationVerdict::refuse;

TEST(NavigationPolicy, OnlyTheBuiltInOriginLoadsAndOnlyClickedWebOrMailLinksLeave) {
  const Case cases[] = {
      // The built-in page and its assets, however the navigation started.
      {"onsetra://app/index.html", false, false, load},
      {"onsetra://app/index.html#top", true, true, load},
      {"onsetra://app", false, false, load},
      {"onsetra://app?x=1", false, false, load},
      {"ONSETRA://APP/index.html", false, false, load},
      // Look-alikes of the built-in origin.
      {"onsetra://apple/index.html", false, false, refuse},
      {"onsetra://other/index.html", true, true, refuse},
      {"onsetra:", false, false, refuse},
      {"onsetra://ap", false, false, refuse},
      // Web and mail links: to the system only when a person clicked them.
      {"https://example.org/", true, true, open},
      {"http://example.org/", true, true, open},
      {"HTTPS://example.org/", true, true, open},
      {"mailto:someone@example.org", true, true, open},
      {"https://example.org/", false, true, refuse},
      {"https://example.org/", true, false, refuse},
      // Everything else stays out, clicked or not.
      {"file:///etc/passwd", true, true, refuse},
      {"data:text/html,<script>1</script>", true, true, refuse},
      {"javascript:alert(1)", true, true, refuse},
      {"about:blank", true, true, refuse},
      {"blob:onsetra://app/1234", true, true, refuse},
      {"tel:+100", true, true, refuse},
      {"ftp://example.org/", true, true, refuse},
      {"", true, true, refuse},
      {"//example.org/", true, true, refuse},
      {"https//example.org/", true, true, refuse},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decide_navigation({.uri = c.uri,
                                 .by_user_gesture = c.by_user_gesture,
                                 .link_opener_registered = c.link_opener_registered}),
              c.expected)
        << c.uri << " gesture=" << c.by_user_gesture << " opener=" << c.link_opener_registered;
  }
}

}  // namespace
}  // namespace onsetra
