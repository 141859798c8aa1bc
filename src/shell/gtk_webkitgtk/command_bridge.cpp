#include "shell/gtk_webkitgtk/command_bridge.h"

#include <memory>
#include <optional>
#include <string>

#include "shell/command_failure.h"
#include "shell/gtk_webkitgtk/gobject_ptr.h"

namespace onsetra::gtk {
namespace {

constexpr const char* kHandlerName = "onsetra";

// Runs in the top frame before any page script. WebKit rejects a reply's error
// with an Error whose message is our text; the page expects the text itself,
// so every rejection is unwrapped to a string here. The handler object is taken
// once, so a page script that replaces window.webkit cannot redirect calls.
constexpr const char* kBridgeScript = R"js((() => {
  const handler = window.webkit.messageHandlers.onsetra;
  const asText = (failure) =>
    failure instanceof Error ? failure.message : String(failure);
  const invoke = async (command, args) => {
    try {
      const message = {
        command: String(command),
        arguments: JSON.stringify(args ?? {}),
      };
      return await handler.postMessage(message);
    } catch (failure) {
      throw asText(failure);
    }
  };
  Object.defineProperty(window, "onsetraBridge", {
    value: Object.freeze({ invoke }),
    enumerable: true,
  });
})();)js";

std::optional<std::string> string_property(JSCValue* object, const char* name) {
  const GObjectPtr<JSCValue> value{jsc_value_object_get_property(object, name)};
  if (!value || !jsc_value_is_string(value.get())) return std::nullopt;
  // As bytes with their length: a C string would end at the first NUL, and
  // "save_onsetra_package\0x" must stay a different name.
  const GBytesPtr bytes{jsc_value_to_string_as_bytes(value.get())};
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  return std::string(data == nullptr ? "" : data, data == nullptr ? 0 : size);
}

struct ScriptMessageReplyUnref {
  void operator()(WebKitScriptMessageReply* reply) const {
    webkit_script_message_reply_unref(reply);
  }
};
using ScriptMessageReplyPtr = std::unique_ptr<WebKitScriptMessageReply, ScriptMessageReplyUnref>;

void answer_message(JSCValue* message, WebKitScriptMessageReply* reply,
                    const CommandHandler& handler) {
  const auto command =
      jsc_value_is_object(message) ? string_property(message, "command") : std::nullopt;
  const auto arguments =
      jsc_value_is_object(message) ? string_property(message, "arguments") : std::nullopt;
  if (!command || !arguments) {
    webkit_script_message_reply_return_error_message(reply, "Malformed command call.");
  } else if (!handler) {
    webkit_script_message_reply_return_error_message(reply, "No command handler is registered.");
  } else if (const auto answer = handler(*command, *arguments)) {
    // From bytes, so that the text arrives whole even if it held a NUL.
    const GBytesPtr bytes{g_bytes_new(answer->data(), answer->size())};
    const GObjectPtr<JSCValue> value{
        jsc_value_new_string_from_bytes(jsc_value_get_context(message), bytes.get())};
    webkit_script_message_reply_return_value(reply, value.get());
  } else {
    webkit_script_message_reply_return_error_message(reply, answer.error().c_str());
  }
}

// The handler runs to completion here, dialogs included (they spin a nested
// main loop), and answers before returning; the reply is held for that time.
// No exception may cross back into WebKit's C code: one becomes the call's
// error answer, worded by the application.
gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                    gpointer user_data) {
  webkit_script_message_reply_ref(reply);
  const ScriptMessageReplyPtr held{reply};
  const auto* commands = static_cast<const PageCommands*>(user_data);
  try {
    answer_message(message, reply, commands->handler);
  } catch (...) {
    const std::string text = describe_current_failure(commands->describe_failure);
    webkit_script_message_reply_return_error_message(reply, text.c_str());
  }
  return TRUE;
}

}  // namespace

void install_command_bridge(WebKitUserContentManager* content, const PageCommands* commands) {
  WebKitUserScript* script =
      webkit_user_script_new(kBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  g_signal_connect(content, "script-message-with-reply-received::onsetra", G_CALLBACK(on_message),
                   const_cast<PageCommands*>(commands));
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandlerName,
                                                                         nullptr);
}

}  // namespace onsetra::gtk
