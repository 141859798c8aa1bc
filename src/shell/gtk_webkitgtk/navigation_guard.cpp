#include "shell/gtk_webkitgtk/navigation_guard.h"

#include <string>

#include "shell/navigation_policy.h"

namespace onsetra::gtk {
namespace {

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer user_data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;  // responses: WebKit's default handling
  }
  const auto* opener = static_cast<const LinkOpener*>(user_data);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const NavigationVerdict verdict =
      decide_navigation({.uri = uri,
                         .by_user_gesture = webkit_navigation_action_is_user_gesture(action) != 0,
                         .link_opener_registered = static_cast<bool>(*opener)});
  if (verdict == NavigationVerdict::Load && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  webkit_policy_decision_ignore(decision);
  if (verdict == NavigationVerdict::OpenWithSystem) (*opener)(uri);
  return TRUE;
}

// Only reached if a new-window request got past the policy above; the one
// window is all there ever is.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;
}

}  // namespace

void guard_navigation(WebKitWebView* view, const LinkOpener* opener) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy),
                   const_cast<LinkOpener*>(opener));
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
  // A dropped file or link would otherwise navigate the view to it. Without a
  // drop target the window ignores drops entirely.
  gtk_drag_dest_unset(GTK_WIDGET(view));
}

}  // namespace onsetra::gtk
