// A stand-in for the WebView2 runtime's EmbeddedBrowserWebView.dll, for the
// tests of onsetra.exe under Wine, where no runtime exists. It exports the
// environment-creation entry the shell's loader calls, implements the
// environment, controller and web view objects, and records every call in the
// log file named by ONSETRA_STANDIN_LOG. Once the shell navigates, it plays
// the page's part: it asks for the start page and its assets (saving what was
// served into ONSETRA_STANDIN_OUT), posts web messages as the bridge script
// would (with ONSETRA_STANDIN_DIALOGS set, also the two commands, whose
// dialogs the test answers), tries navigations away from the page, and closes
// the window. Every
// completion and event arrives from the message loop, as the runtime's do.
// At the end it records how many of its objects are still referenced.
#include <windows.h>

#include <cstdio>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/win32_webview2/com_ref.h"
#include "shell/win32_webview2/webview2_interfaces.h"

namespace wv = onsetra::webview2;

// The methods keep the names of the interfaces they implement.
// NOLINTBEGIN(readability-identifier-naming)

namespace {

// Counts the live objects built on Object: its constructor adds one, its destructor takes one
// away. DllMain writes the final figure to the log. Handlers belong to the shell and are not in
// the count; release_handler logs theirs.
int g_alive = 0;
// Steps waiting to run, oldest first. later() appends and run_next_step() takes from the front.
// Steps capture bare pointers, so whoever queues one must see to it that the object or handler is
// still referenced when its turn comes.
std::deque<std::function<void()>> g_steps;
// The window given to CreateCoreWebView2Controller. The last step of play_page posts WM_CLOSE to
// it, so a controller must have been requested before then.
HWND g_parent = nullptr;

std::string utf8(std::wstring_view wide) {
  // The conversion call treats a length of zero as an error, so empty text has to be answered
  // before it.
  if (wide.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size,
                      nullptr, nullptr);
  return text;
}

// The reverse of utf8(), in the same two passes: the two bytes C3 A9 give a string of one wide
// character. Empty text returns early here too, because the call rejects a zero length.
std::wstring wide(std::string_view text) {
  if (text.empty()) return {};
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring result(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size);
  return result;
}

// An unset variable gives a length of zero and so an empty string, which makes unset and
// set-to-nothing the same to callers. The ONSETRA_STANDIN_DIALOGS check in play_page relies on
// this.
std::string environment(const char* name) {
  // Windows limits a variable to 32767 characters, so with room for the terminator one call is
  // enough and no retry with a larger buffer is needed. The returned length leaves the terminator
  // out.
  std::vector<wchar_t> value(32768);
  const DWORD length =
      GetEnvironmentVariableW(wide(name).c_str(), value.data(), static_cast<DWORD>(value.size()));
  return utf8(std::wstring_view{value.data(), length});
}

// Appending opens the file or creates it, and FILE_APPEND_DATA puts the bytes at its end whatever
// it already holds. Otherwise CREATE_ALWAYS empties an existing file first, so a saved asset never
// keeps the tail of a longer earlier one.
void write_file(const std::string& path, std::string_view bytes, bool append) {
  const HANDLE file =
      CreateFileW(wide(path).c_str(), append ? FILE_APPEND_DATA : GENERIC_WRITE, FILE_SHARE_READ,
                  nullptr, append ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  // A path that cannot be opened drops the output without a word. There is nowhere to report it,
  // as the log itself goes through this function.
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

// One line of the log, written straight through: the last lines come from the
// DLL's detach, when the C runtime may already be gone.
void record(const std::string& line) {
  // The file is opened, appended to and closed again for every line, so what has been logged so
  // far is readable while the program still runs or after it has died.
  write_file(environment("ONSETRA_STANDIN_LOG"), line + "\n", true);
}

HRESULT unused(const char* method) {
  record(std::string{"unexpected call "} + method);
  return E_NOTIMPL;
}

// Text handed out through a COM out parameter belongs to the receiver, who frees it with
// CoTaskMemFree, so it has to come from CoTaskMemAlloc and not from new or a string's own buffer.
wchar_t* co_text(std::wstring_view text) {
  auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (copy == nullptr) return nullptr;
  text.copy(copy, text.size());
  // string_view::copy writes no terminator; the extra element allocated above is for this one.
  copy[text.size()] = L'\0';
  return copy;
}

// The steps run one at a time, each from its own timer tick of the shell's
// message loop. One timer at most: a step that blocks (a command's dialog runs
// its own loop) holds back every later step until it returns.
bool g_timer_pending = false;
// True while a step is on the stack. later() then leaves the timer alone, because a timer set in
// the middle of a step could fire inside a dialog's message loop and start the next step too
// early.
bool g_in_step = false;

// Takes one step off the queue and runs it, then sets the timer for the next if there is one. With
// three steps queued, three ticks pass, and the shell's loop can handle its own messages between
// them.
void CALLBACK run_next_step(HWND, UINT, UINT_PTR timer, DWORD) {
  // A Windows timer repeats until it is killed. Left running, it would tick again during a step
  // that runs its own message loop.
  KillTimer(nullptr, timer);
  g_timer_pending = false;
  if (g_steps.empty()) return;
  // The step is moved out and popped before it runs, so it no longer counts as waiting and may
  // itself add steps through later(), as Navigate does when a handler calls it.
  auto step = std::move(g_steps.front());
  g_steps.pop_front();
  g_in_step = true;
  step();
  g_in_step = false;
  // This also picks up steps that were queued while the one above ran, since later() set no timer
  // for them. Without a window the timer gets a fresh id from the system, which comes back as the
  // callback's timer argument.
  if (!g_steps.empty()) {
    SetTimer(nullptr, 0, 1, run_next_step);
    g_timer_pending = true;
  }
}

// Queues a step and makes sure something will run it. When idle, it sets the timer; when a timer
// is pending, that tick will get to the queue; inside a step, run_next_step sets the timer once
// the step has returned. The step therefore never runs within the call that queued it.
void later(std::function<void()> step) {
  g_steps.push_back(std::move(step));
  if (!g_timer_pending && !g_in_step) {
    SetTimer(nullptr, 0, 1, run_next_step);
    g_timer_pending = true;
  }
}

// Every object the stand-in hands out is counted while it lives, so the end of
// a run tells whether the shell released all it was given.
template <typename Interface>
class Object : public onsetra::win32::ComObject<Interface> {
 public:
  // The code below treats a new object as holding one reference, its creator's. Whoever calls new
  // must either pass that reference on, as get_Settings does, or Release it after the handler has
  // run, as request() does.
  Object() { ++g_alive; }
  ~Object() override { --g_alive; }
};

// A handler the shell registered, kept with a reference of ours.
struct Registration {
  IUnknown* handler = nullptr;
  std::int64_t token = 0;
};

// Gives back our reference and clears the caller's pointer. A null pointer is skipped without a
// log line, so calling this again is harmless: a view whose controller was closed logs nothing
// more when it is destroyed.
template <typename Handler>
void release_handler(Handler*& handler, const char* event) {
  if (handler == nullptr) return;
  // Release returns the count that remains. Zero means ours was the last reference and the handler
  // is gone; a higher number means somebody else still holds it.
  const ULONG left = handler->Release();
  handler = nullptr;
  record(std::string{"handler "} + event + " released, references left " + std::to_string(left));
}

// What the shell builds through CreateWebResourceResponse and hands back through put_Response. It
// keeps a reference to the content stream, so the shell may release its own at once. A null stream
// is allowed and reads as an empty body.
class Response final : public Object<wv::ResourceResponse> {
 public:
  Response(IStream* content, int status, std::wstring headers)
      : content_(content), status_(status), headers_(std::move(headers)) {
    if (content_ != nullptr) content_->AddRef();
  }
  ~Response() override {
    if (content_ != nullptr) content_->Release();
  }
  int status() const { return status_; }
  const std::wstring& headers() const { return headers_; }
  // Reads the whole stream into memory for request() to save. It moves the position of the stream
  // itself, which anyone else holding that stream would notice, even though the method is const.
  std::string bytes() const {
    std::string all;
    if (content_ == nullptr) return all;
    LARGE_INTEGER start{};
    // A stream that has just been written stands at its end, and reading from there would give
    // nothing.
    content_->Seek(start, STREAM_SEEK_SET, nullptr);
    char buffer[4096];
    ULONG read = 0;
    // The end of a stream may come back as a success code with nothing read, so the byte count has
    // to be tested as well. A body of 10000 bytes arrives as 4096, 4096 and 1808, and then a read
    // of zero ends the loop.
    while (SUCCEEDED(content_->Read(buffer, sizeof(buffer), &read)) && read > 0) {
      all.append(buffer, read);
    }
    return all;
  }

  HRESULT STDMETHODCALLTYPE get_Content(IStream**) override { return unused("get_Content"); }
  HRESULT STDMETHODCALLTYPE put_Content(IStream*) override { return unused("put_Content"); }
  HRESULT STDMETHODCALLTYPE get_Headers(IUnknown**) override { return unused("get_Headers"); }
  HRESULT STDMETHODCALLTYPE get_StatusCode(int*) override { return unused("get_StatusCode"); }
  HRESULT STDMETHODCALLTYPE put_StatusCode(int) override { return unused("put_StatusCode"); }
  HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR*) override {
    return unused("get_ReasonPhrase");
  }
  HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR) override {
    return unused("put_ReasonPhrase");
  }

 private:
  IStream* content_;
  int status_;
  std::wstring headers_;
};

// The request as the shell sees it: an address and the method GET. Each getter hands out a fresh
// copy for the caller to free, and asking for the body or the request headers shows up in the log
// as unexpected.
class Request final : public Object<wv::ResourceRequest> {
 public:
  explicit Request(std::wstring uri) : uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    *uri = co_text(uri_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR) override { return unused("put_Uri"); }
  HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override {
    *method = co_text(L"GET");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR) override { return unused("put_Method"); }
  HRESULT STDMETHODCALLTYPE get_Content(IStream**) override { return unused("get_Content"); }
  HRESULT STDMETHODCALLTYPE put_Content(IStream*) override { return unused("put_Content"); }
  HRESULT STDMETHODCALLTYPE get_Headers(IUnknown**) override { return unused("get_Headers"); }

 private:
  std::wstring uri_;
};

// Carries one resource request to the shell's handler and its response back. It owns the request
// from the start and a reference to the response once one is put, and gives both back when it is
// destroyed.
class ResourceArgs final : public Object<wv::ResourceRequestArgs> {
 public:
  explicit ResourceArgs(std::wstring uri) : request_(new Request(std::move(uri))) {}
  ~ResourceArgs() override {
    request_->Release();
    if (response_ != nullptr) response_->Release();
  }
  // A borrowed pointer, null if the handler put no response. It is good only while these arguments
  // live, so request() reads everything it needs before releasing them.
  Response* response() const { return response_; }
  HRESULT STDMETHODCALLTYPE get_Request(wv::ResourceRequest** request) override {
    // The caller receives a reference of its own and must release it; ours stays until the
    // destructor.
    request_->AddRef();
    *request = request_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Response(wv::ResourceResponse**) override {
    return unused("get_Response");
  }
  HRESULT STDMETHODCALLTYPE put_Response(wv::ResourceResponse* response) override {
    if (response_ != nullptr) response_->Release();
    response->AddRef();
    // The cast down holds because CreateWebResourceResponse makes plain Response objects. A
    // response of another class put here would break bytes() and status(). The pointer must not be
    // null.
    response_ = static_cast<Response*>(response);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(IUnknown**) override { return unused("GetDeferral"); }
  // The same context is reported for the page, a script and a style sheet, so the shell cannot
  // tell them apart by it and has to go by the address.
  HRESULT STDMETHODCALLTYPE get_ResourceContext(int* context) override {
    *context = wv::kWebResourceContextAll;
    return S_OK;
  }

 private:
  Request* request_;
  Response* response_ = nullptr;
};

// Carries a navigation to the shell's handler and its verdict back. The verdict starts as not
// cancelled, so a handler that does nothing lets the navigation through, and navigate_away logs it
// as allowed.
class NavigationArgs final : public Object<wv::NavigationStartingArgs> {
 public:
  NavigationArgs(std::wstring uri, bool by_user) : uri_(std::move(uri)), by_user_(by_user) {}
  bool cancelled() const { return cancel_ != FALSE; }
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    *uri = co_text(uri_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* by_user) override {
    *by_user = by_user_ ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL*) override { return unused("get_IsRedirected"); }
  HRESULT STDMETHODCALLTYPE get_RequestHeaders(IUnknown**) override {
    return unused("get_RequestHeaders");
  }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override {
    *cancel = cancel_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
    cancel_ = cancel;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64*) override {
    return unused("get_NavigationId");
  }

 private:
  std::wstring uri_;
  bool by_user_;
  BOOL cancel_ = FALSE;
};

// Carries a request for a new window and whether the shell dealt with it. A handler that never
// calls put_Handled leaves it unhandled, which open_window logs as left to the runtime.
class NewWindowArgs final : public Object<wv::NewWindowRequestArgs> {
 public:
  explicit NewWindowArgs(std::wstring uri) : uri_(std::move(uri)) {}
  bool handled() const { return handled_ != FALSE; }
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    *uri = co_text(uri_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_NewWindow(wv::WebView*) override { return unused("put_NewWindow"); }
  HRESULT STDMETHODCALLTYPE get_NewWindow(wv::WebView**) override {
    return unused("get_NewWindow");
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
    handled_ = handled;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL*) override { return unused("get_Handled"); }
  // Reported as the user's doing, so a shell that ignored only windows opened by scripts would
  // still have to deal with this one.
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* by_user) override {
    *by_user = TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(IUnknown**) override { return unused("GetDeferral"); }
  HRESULT STDMETHODCALLTYPE get_WindowFeatures(IUnknown**) override {
    return unused("get_WindowFeatures");
  }

 private:
  std::wstring uri_;
  BOOL handled_ = FALSE;
};

// One posted message with the address it claims to come from. The message is handed over as raw
// JSON, so a page that posts a bare string arrives with its quotation marks. Asking for the string
// form is logged as unexpected.
class MessageArgs final : public Object<wv::WebMessageArgs> {
 public:
  MessageArgs(std::wstring source, std::wstring json)
      : source_(std::move(source)), json_(std::move(json)) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override {
    *source = co_text(source_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) override {
    *json = co_text(json_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR*) override {
    return unused("TryGetWebMessageAsString");
  }

 private:
  std::wstring source_;
  std::wstring json_;
};

// Logs the switches the shell is expected to set: web messages, status bar, developer tools,
// context menus and host objects. The values are written as numbers, so turning one off reads as
// 0. Nothing is stored or acted on, and touching any other setting is logged as an unexpected
// call.
class Settings final : public Object<wv::WebViewSettings> {
 public:
  Settings() = default;
  HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL*) override {
    return unused("get_IsScriptEnabled");
  }
  HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL) override {
    return unused("put_IsScriptEnabled");
  }
  HRESULT STDMETHODCALLTYPE get_IsWebMessageEnabled(BOOL*) override {
    return unused("get_IsWebMessageEnabled");
  }
  HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL enabled) override {
    record("setting web messages " + std::to_string(enabled));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_AreDefaultScriptDialogsEnabled(BOOL*) override {
    return unused("get_AreDefaultScriptDialogsEnabled");
  }
  HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL) override {
    return unused("put_AreDefaultScriptDialogsEnabled");
  }
  HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled(BOOL*) override {
    return unused("get_IsStatusBarEnabled");
  }
  HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL enabled) override {
    record("setting status bar " + std::to_string(enabled));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL*) override {
    return unused("get_AreDevToolsEnabled");
  }
  HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL enabled) override {
    record("setting developer tools " + std::to_string(enabled));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_AreDefaultContextMenusEnabled(BOOL*) override {
    return unused("get_AreDefaultContextMenusEnabled");
  }
  HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL enabled) override {
    record("setting context menus " + std::to_string(enabled));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_AreHostObjectsAllowed(BOOL*) override {
    return unused("get_AreHostObjectsAllowed");
  }
  HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL allowed) override {
    record("setting host objects " + std::to_string(allowed));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsZoomControlEnabled(BOOL*) override {
    return unused("get_IsZoomControlEnabled");
  }
  HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL) override {
    return unused("put_IsZoomControlEnabled");
  }
  HRESULT STDMETHODCALLTYPE get_IsBuiltInErrorPageEnabled(BOOL*) override {
    return unused("get_IsBuiltInErrorPageEnabled");
  }
  HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL) override {
    return unused("put_IsBuiltInErrorPageEnabled");
  }
};

// Holds at most one handler for each of the four events the shell listens to and plays the page
// against them. The interface methods are called by the shell; play_page and the private helpers
// call back into the shell's handlers from queued steps.
class WebView final : public Object<wv::WebView> {
 public:
  WebView() = default;
  // Covers a view that is let go without its controller having been closed. After a Close the
  // slots are already empty and this logs nothing.
  ~WebView() override { drop_handlers(); }

  // The runtime lets go of every handler when its controller closes.
  void drop_handlers() {
    release_handler(navigation_, "NavigationStarting");
    release_handler(new_window_, "NewWindowRequested");
    release_handler(message_, "WebMessageReceived");
    release_handler(resource_, "WebResourceRequested");
  }

  void play_page(const std::wstring& start);

  // Makes a new object on every call and passes its one reference to the caller. As the settings
  // keep no state, it does not matter that two calls give different objects.
  HRESULT STDMETHODCALLTYPE get_Settings(wv::WebViewSettings** settings) override {
    *settings = new Settings();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR*) override { return unused("get_Source"); }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    // Tells the test whether the shell waited for the script's completion before navigating. A
    // script added for new documents has to be in place first, or the start page would load
    // without it.
    record("navigate " + utf8(uri) + (script_added_ ? " after the script" : " before any script"));
    // The caller's text need only last for this call, while the step runs later, so the address is
    // copied.
    const std::wstring start = uri;
    // This step holds no reference to the view. The controller's reference has to keep it alive
    // until play_page takes one of its own.
    later([this, start] { play_page(start); });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR) override {
    return unused("NavigateToString");
  }
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(wv::NavigationStartingHandler* handler,
                                                   wv::EventToken* token) override {
    return keep(handler, navigation_, token, "NavigationStarting");
  }
  HRESULT STDMETHODCALLTYPE remove_NavigationStarting(wv::EventToken token) override {
    return drop(navigation_, token, "NavigationStarting");
  }
  HRESULT STDMETHODCALLTYPE add_ContentLoading(IUnknown*, wv::EventToken*) override {
    return unused("add_ContentLoading");
  }
  HRESULT STDMETHODCALLTYPE remove_ContentLoading(wv::EventToken) override {
    return unused("remove_ContentLoading");
  }
  HRESULT STDMETHODCALLTYPE add_SourceChanged(IUnknown*, wv::EventToken*) override {
    return unused("add_SourceChanged");
  }
  HRESULT STDMETHODCALLTYPE remove_SourceChanged(wv::EventToken) override {
    return unused("remove_SourceChanged");
  }
  HRESULT STDMETHODCALLTYPE add_HistoryChanged(IUnknown*, wv::EventToken*) override {
    return unused("add_HistoryChanged");
  }
  HRESULT STDMETHODCALLTYPE remove_HistoryChanged(wv::EventToken) override {
    return unused("remove_HistoryChanged");
  }
  HRESULT STDMETHODCALLTYPE add_NavigationCompleted(IUnknown*, wv::EventToken*) override {
    return unused("add_NavigationCompleted");
  }
  HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(wv::EventToken) override {
    return unused("remove_NavigationCompleted");
  }
  HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(wv::NavigationStartingHandler*,
                                                        wv::EventToken*) override {
    return unused("add_FrameNavigationStarting");
  }
  HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(wv::EventToken) override {
    return unused("remove_FrameNavigationStarting");
  }
  HRESULT STDMETHODCALLTYPE add_FrameNavigationCompleted(IUnknown*, wv::EventToken*) override {
    return unused("add_FrameNavigationCompleted");
  }
  HRESULT STDMETHODCALLTYPE remove_FrameNavigationCompleted(wv::EventToken) override {
    return unused("remove_FrameNavigationCompleted");
  }
  HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(IUnknown*, wv::EventToken*) override {
    return unused("add_ScriptDialogOpening");
  }
  HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(wv::EventToken) override {
    return unused("remove_ScriptDialogOpening");
  }
  HRESULT STDMETHODCALLTYPE add_PermissionRequested(IUnknown*, wv::EventToken*) override {
    return unused("add_PermissionRequested");
  }
  HRESULT STDMETHODCALLTYPE remove_PermissionRequested(wv::EventToken) override {
    return unused("remove_PermissionRequested");
  }
  HRESULT STDMETHODCALLTYPE add_ProcessFailed(IUnknown*, wv::EventToken*) override {
    return unused("add_ProcessFailed");
  }
  HRESULT STDMETHODCALLTYPE remove_ProcessFailed(wv::EventToken) override {
    return unused("remove_ProcessFailed");
  }
  HRESULT STDMETHODCALLTYPE
  AddScriptToExecuteOnDocumentCreated(LPCWSTR script, wv::ScriptAddedHandler* handler) override {
    record("script added");
    // Saves the script as the shell passed it, so it can be looked at after the run; it is never
    // executed here.
    write_file(environment("ONSETRA_STANDIN_OUT") + "/bridge.js", utf8(script), false);
    // Kept until the step below has called it, since the shell may drop its own reference as soon
    // as this method returns. The lambda is mutable because release_handler clears the captured
    // pointer.
    handler->AddRef();
    later([this, handler]() mutable {
      // Set before the handler is told, so a Navigate made from inside the handler is logged as
      // coming after the script.
      script_added_ = true;
      handler->Invoke(S_OK, L"1");
      release_handler(handler, "script added");
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR) override {
    return unused("RemoveScriptToExecuteOnDocumentCreated");
  }
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR, IUnknown*) override {
    return unused("ExecuteScript");
  }
  HRESULT STDMETHODCALLTYPE CapturePreview(int, IStream*, IUnknown*) override {
    return unused("CapturePreview");
  }
  HRESULT STDMETHODCALLTYPE Reload() override { return unused("Reload"); }
  // The way the shell replies to messages from post(). The reply is logged word for word and not
  // interpreted, so matching its id to a message is left to whoever reads the log.
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override {
    record("answer " + utf8(json));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR) override {
    return unused("PostWebMessageAsString");
  }
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(wv::WebMessageHandler* handler,
                                                   wv::EventToken* token) override {
    return keep(handler, message_, token, "WebMessageReceived");
  }
  HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(wv::EventToken token) override {
    return drop(message_, token, "WebMessageReceived");
  }
  HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(LPCWSTR, LPCWSTR, IUnknown*) override {
    return unused("CallDevToolsProtocolMethod");
  }
  HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32*) override {
    return unused("get_BrowserProcessId");
  }
  HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL*) override { return unused("get_CanGoBack"); }
  HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL*) override { return unused("get_CanGoForward"); }
  HRESULT STDMETHODCALLTYPE GoBack() override { return unused("GoBack"); }
  HRESULT STDMETHODCALLTYPE GoForward() override { return unused("GoForward"); }
  HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver(LPCWSTR, IUnknown**) override {
    return unused("GetDevToolsProtocolEventReceiver");
  }
  HRESULT STDMETHODCALLTYPE Stop() override { return unused("Stop"); }
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(wv::NewWindowRequestHandler* handler,
                                                   wv::EventToken* token) override {
    return keep(handler, new_window_, token, "NewWindowRequested");
  }
  HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(wv::EventToken token) override {
    return drop(new_window_, token, "NewWindowRequested");
  }
  HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(IUnknown*, wv::EventToken*) override {
    return unused("add_DocumentTitleChanged");
  }
  HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(wv::EventToken) override {
    return unused("remove_DocumentTitleChanged");
  }
  HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR*) override {
    return unused("get_DocumentTitle");
  }
  HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR, void*) override {
    return unused("AddHostObjectToScript");
  }
  HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR) override {
    return unused("RemoveHostObjectFromScript");
  }
  HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() override { return unused("OpenDevToolsWindow"); }
  HRESULT STDMETHODCALLTYPE add_ContainsFullScreenElementChanged(IUnknown*,
                                                                 wv::EventToken*) override {
    return unused("add_ContainsFullScreenElementChanged");
  }
  HRESULT STDMETHODCALLTYPE remove_ContainsFullScreenElementChanged(wv::EventToken) override {
    return unused("remove_ContainsFullScreenElementChanged");
  }
  HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL*) override {
    return unused("get_ContainsFullScreenElement");
  }
  HRESULT STDMETHODCALLTYPE add_WebResourceRequested(wv::ResourceRequestHandler* handler,
                                                     wv::EventToken* token) override {
    return keep(handler, resource_, token, "WebResourceRequested");
  }
  HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(wv::EventToken token) override {
    return drop(resource_, token, "WebResourceRequested");
  }
  // The filter is logged but not applied: request() calls the handler for any address, even one
  // outside the filter.
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri, int context) override {
    record("resource filter " + utf8(uri) + " context " + std::to_string(context));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(LPCWSTR, int) override {
    return unused("RemoveWebResourceRequestedFilter");
  }
  HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(IUnknown*, wv::EventToken*) override {
    return unused("add_WindowCloseRequested");
  }
  HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(wv::EventToken) override {
    return unused("remove_WindowCloseRequested");
  }

 private:
  // Stores a handler with a reference of ours and gives the caller a token. There is one slot per
  // event, so a second handler without a removal in between is refused and logged under the
  // event's name.
  template <typename Handler>
  HRESULT keep(Handler* handler, Handler*& slot, wv::EventToken* token, const char* event) {
    if (slot != nullptr) return unused(event);
    handler->AddRef();
    slot = handler;
    // Tokens come from one counter shared by the four events and start at 1, so no two
    // registrations on a view get the same one.
    token->value = ++last_token_;
    record(std::string{"handler "} + event + " added");
    return S_OK;
  }
  // The token is not looked at, because a slot holds a single handler and the slot alone tells
  // which one is meant. Removing from an empty slot succeeds and logs nothing.
  template <typename Handler>
  HRESULT drop(Handler*& slot, wv::EventToken, const char* event) {
    release_handler(slot, event);
    return S_OK;
  }

  void request(const std::wstring& uri);
  void post(const std::wstring& source, const std::wstring& json);
  void navigate_away(const std::wstring& uri, bool by_user);
  void open_window(const std::wstring& uri);

  // Becomes true when the script's completion is delivered, not when the script is handed in;
  // Navigate reads it for its log line.
  bool script_added_ = false;
  std::int64_t last_token_ = 0;
  // The four slots are null until the shell registers and again after a removal or a close. The
  // helpers that raise events test theirs first, which is how steps still queued after a close
  // come to nothing.
  wv::NavigationStartingHandler* navigation_ = nullptr;
  wv::NewWindowRequestHandler* new_window_ = nullptr;
  wv::WebMessageHandler* message_ = nullptr;
  wv::ResourceRequestHandler* resource_ = nullptr;
};

// Owns the first reference to its view, for as long as it lives. It logs what the shell does with
// bounds, visibility, focus and background, without showing anything.
class Controller final : public Object<wv::WebViewControllerWithBackground> {
 public:
  explicit Controller(HWND parent) : parent_(parent), view_(new WebView()) {}
  ~Controller() override {
    if (view_ != nullptr) view_->Release();
  }

  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL*) override { return unused("get_IsVisible"); }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
    record("visible " + std::to_string(visible));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT*) override { return unused("get_Bounds"); }
  // Compares with the parent's client area at the moment of the call. All four edges count, so a
  // rectangle of the right size at the wrong place is logged as different.
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
    RECT client{};
    GetClientRect(parent_, &client);
    const bool same = EqualRect(&bounds, &client) != FALSE;
    record("bounds " + std::to_string(bounds.right - bounds.left) + "x" +
           std::to_string(bounds.bottom - bounds.top) +
           (same ? " equal the client area" : " differ from the client area"));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ZoomFactor(double*) override { return unused("get_ZoomFactor"); }
  HRESULT STDMETHODCALLTYPE put_ZoomFactor(double) override { return unused("put_ZoomFactor"); }
  HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(IUnknown*, wv::EventToken*) override {
    return unused("add_ZoomFactorChanged");
  }
  HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(wv::EventToken) override {
    return unused("remove_ZoomFactorChanged");
  }
  HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT, double) override {
    return unused("SetBoundsAndZoomFactor");
  }
  HRESULT STDMETHODCALLTYPE MoveFocus(int reason) override {
    record("focus moved in, reason " + std::to_string(reason));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(IUnknown*, wv::EventToken*) override {
    return unused("add_MoveFocusRequested");
  }
  HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(wv::EventToken) override {
    return unused("remove_MoveFocusRequested");
  }
  HRESULT STDMETHODCALLTYPE add_GotFocus(IUnknown*, wv::EventToken*) override {
    return unused("add_GotFocus");
  }
  HRESULT STDMETHODCALLTYPE remove_GotFocus(wv::EventToken) override {
    return unused("remove_GotFocus");
  }
  HRESULT STDMETHODCALLTYPE add_LostFocus(IUnknown*, wv::EventToken*) override {
    return unused("add_LostFocus");
  }
  HRESULT STDMETHODCALLTYPE remove_LostFocus(wv::EventToken) override {
    return unused("remove_LostFocus");
  }
  HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(IUnknown*, wv::EventToken*) override {
    return unused("add_AcceleratorKeyPressed");
  }
  HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(wv::EventToken) override {
    return unused("remove_AcceleratorKeyPressed");
  }
  HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) override {
    *parent = parent_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND) override { return unused("put_ParentWindow"); }
  // Accepted without a log line, so moving the window leaves no trace in the log.
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Close() override {
    record("controller closed");
    // The handlers go now, not when the view is destroyed. A handler that holds a reference to the
    // view would otherwise keep it alive, and the view would keep the handler. The view itself
    // stays valid for whoever still has a reference.
    if (view_ != nullptr) view_->drop_handlers();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(wv::WebView** view) override {
    view_->AddRef();
    *view = view_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(wv::Colour*) override {
    return unused("get_DefaultBackgroundColor");
  }
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(wv::Colour colour) override {
    char text[16];
    // Seven characters and the terminator, as each colour part is one byte and prints as two
    // digits: red 255, green 128, blue 0 gives #ff8000. Alpha is logged apart, as a decimal
    // number.
    std::snprintf(text, sizeof(text), "#%02x%02x%02x", colour.red, colour.green, colour.blue);
    record(std::string{"background "} + text + " alpha " + std::to_string(colour.alpha));
    return S_OK;
  }

 protected:
  // The class is declared with the wider interface that adds the background colour. This names the
  // plain controller's id as one the object goes by as well.
  bool also_is(REFIID iid) const override { return IsEqualIID(iid, wv::WebViewController::kIid); }

 private:
  HWND parent_;
  WebView* view_;
};

class Environment final : public Object<wv::WebViewEnvironment> {
 public:
  Environment() = default;
  HRESULT STDMETHODCALLTYPE
  CreateCoreWebView2Controller(HWND parent, wv::ControllerCreatedHandler* handler) override {
    record(std::string{"controller requested for "} +
           (IsWindow(parent) != FALSE ? "a window" : "no window"));
    // Remembered for the end of play_page, which has no other way to reach the shell's window.
    g_parent = parent;
    handler->AddRef();
    // The step below needs this object and the handler after the call has returned, when the shell
    // may have let go of both. The step gives back the two references.
    AddRef();
    later([this, parent, handler]() mutable {
      auto* controller = new Controller(parent);
      handler->Invoke(S_OK, controller);
      // Drops the creator's reference. The controller lives on only if the handler took one of its
      // own, as it must to keep using it.
      controller->Release();
      release_handler(handler, "controller created");
      // Comes last because it may destroy this object.
      Release();
    });
    return S_OK;
  }
  // The reason phrase is ignored. Missing headers become empty text, since a string cannot be
  // built from a null pointer. The caller receives the new response's one reference.
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR,
                                                      LPCWSTR headers,
                                                      wv::ResourceResponse** response) override {
    *response = new Response(content, status, headers == nullptr ? L"" : headers);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR*) override {
    return unused("get_BrowserVersionString");
  }
  HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(IUnknown*, wv::EventToken*) override {
    return unused("add_NewBrowserVersionAvailable");
  }
  HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(wv::EventToken) override {
    return unused("remove_NewBrowserVersionAvailable");
  }
};

// Raises the resource event and logs what came back. The handler has to put its response before it
// returns, as deferrals are not supported. An address left unanswered is logged as having no
// response, and no file is written for it.
void WebView::request(const std::wstring& uri) {
  if (resource_ == nullptr) return;
  auto* args = new ResourceArgs(uri);
  resource_->Invoke(this, args);
  const Response* response = args->response();
  if (response == nullptr) {
    record("served " + utf8(uri) + " no response");
  } else {
    std::string type = utf8(response->headers());
    // Line breaks between headers would split the log entry, so each such character becomes a bar:
    // "A: 1\r\nB: 2" is logged as "A: 1||B: 2".
    for (char& c : type) {
      if (c == '\r' || c == '\n') c = '|';
    }
    record("served " + utf8(uri) + " status " + std::to_string(response->status()) + " headers " +
           type);
    // The file is named after what follows the last slash: an address ending in /main.js is saved
    // as served-main.js, and one ending in a slash as plain served-.
    const std::size_t slash = uri.find_last_of(L'/');
    write_file(environment("ONSETRA_STANDIN_OUT") + "/served-" + utf8(uri.substr(slash + 1)),
               response->bytes(), false);
  }
  // Has to come after the last use of the response, which these arguments may be the last to hold.
  args->Release();
}

void WebView::post(const std::wstring& source, const std::wstring& json) {
  if (message_ == nullptr) return;
  // Logged before the handler runs, so an answer given during the call stands below its message in
  // the log. If the command opens a dialog, the call may not return until that is answered.
  record("message from " + utf8(source) + " " + utf8(json));
  auto* args = new MessageArgs(source, json);
  message_->Invoke(this, args);
  args->Release();
}

void WebView::navigate_away(const std::wstring& uri, bool by_user) {
  if (navigation_ == nullptr) return;
  auto* args = new NavigationArgs(uri, by_user);
  navigation_->Invoke(this, args);
  // Logged after the handler has run, because its verdict is part of the line; whatever the
  // handler causes to be logged itself stands above it.
  record("navigation " + utf8(uri) + (by_user ? " by the user" : " by a script") +
         (args->cancelled() ? " cancelled" : " allowed"));
  args->Release();
}

// Works like navigate_away: the handler runs first, then the line says whether it took charge. No
// window is opened in either case.
void WebView::open_window(const std::wstring& uri) {
  if (new_window_ == nullptr) return;
  auto* args = new NewWindowArgs(uri);
  new_window_->Invoke(this, args);
  record("new window " + utf8(uri) + (args->handled() ? " handled" : " left to the runtime"));
  args->Release();
}

// The page's part, one step at a time from the message loop.
void WebView::play_page(const std::wstring& start) {
  const std::wstring origin = start.substr(0, start.find(L'/', start.find(L"//") + 2));
  // One reference covers the whole performance: the steps below capture the bare pointer, and the
  // last of them releases it. A step added after that one would have nothing to keep the view
  // alive.
  AddRef();
  // The start page's own navigation passes through the shell's handler too, so a shell that
  // cancelled everything would show here.
  later([this, start] { navigate_away(start, false); });
  for (const wchar_t* path : {L"", L"/main.js", L"/styles.css", L"/missing.js"}) {
    // The empty path stands for the start page, which is asked for by its full address; the others
    // are joined to the origin.
    const std::wstring uri = *path == L'\0' ? start : origin + path;
    later([this, uri] { request(uri); });
  }
  // A resource on a foreign host, handed to the same handler to show what the shell makes of it.
  later([this] { request(L"https://example.com/tracker.js"); });
  const std::vector<std::pair<std::wstring, std::wstring>> messages{
      {start, LR"({"id":1,"command":"save_onsetra_package","arguments":"{}"})"},
      {start, LR"({"id":2,"command":"save_onsetra_package","arguments":"{\"xml\":7}"})"},
      {start, LR"({"id":3,"command":"delete_everything","arguments":"{}"})"},
      {start, LR"({"id":4,"command":"run_onsetra_file"})"},
      {start, LR"("just a text")"},
      {start, LR"({"command":"run_onsetra_file","arguments":"{}"})"},
      {L"https://example.com/", LR"({"id":5,"command":"delete_everything","arguments":"{}"})"},
      {origin + L"ple.com/", LR"({"id":6,"command":"delete_everything","arguments":"{}"})"},
  };
  for (const auto& [source, json] : messages) {
    // Source and text are copied into the step, because the list is gone by the time it runs.
    later([this, source, json] { post(source, json); });
  }
  // The same foreign host is tried once as the user's click and once as a script's doing, so the
  // log shows whether the shell treats them differently. A local file and a new window follow.
  later([this] { navigate_away(L"https://example.com/elsewhere", true); });
  later([this] { navigate_away(L"https://example.com/scripted", false); });
  later([this] { navigate_away(L"file:///C:/windows/win.ini", true); });
  later([this] { open_window(L"https://example.org/window"); });
  // The two commands with their dialogs, which the test answers from outside
  // (a chosen input, the question, a cancelled pick, a chosen destination).
  if (!environment("ONSETRA_STANDIN_DIALOGS").empty()) {
    const std::vector<std::wstring> calls{
        LR"({"id":7,"command":"run_onsetra_file","arguments":"{}"})",
        LR"({"id":8,"command":"run_onsetra_file","arguments":"{}"})",
        LR"({"id":9,"command":"save_onsetra_package","arguments":"{\"xml\":\"<p>\u00e9</p>\\n\"}"})",
    };
    for (const std::wstring& json : calls) {
      later([this, start, json] { post(start, json); });
    }
  }
  later([this] {
    record("closing the window");
    // Posted, not sent, so the shell closes its window from its own loop after this step has
    // returned, and not while the view is still in use here.
    PostMessageW(g_parent, WM_CLOSE, 0, 0);
    Release();
  });
}

}  // namespace

// The first call the shell's loader makes. Success here only says that the request was taken; the
// environment itself arrives through the handler, from a later step. The arguments are logged and
// otherwise have no effect.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateWebViewEnvironmentWithOptionsInternal(BOOL check_running_instance, int runtime_kind,
                                                LPCWSTR user_data_folder, IUnknown* options,
                                                wv::EnvironmentCreatedHandler* handler) {
  // Only the low byte of the flag is logged, so the line does not depend on what the upper bytes
  // hold.
  record("environment requested: check " + std::to_string(check_running_instance & 0xff) +
         ", runtime kind " + std::to_string(runtime_kind) + ", options " +
         (options == nullptr ? "none" : "given") + ", user data folder " +
         utf8(user_data_folder == nullptr ? L"" : user_data_folder));
  // Held until the step has delivered the environment, as the caller may release its own reference
  // right after this call.
  handler->AddRef();
  later([handler]() mutable {
    auto* environment = new Environment();
    handler->Invoke(S_OK, environment);
    // As with the controller, the environment outlives the step only if the handler took a
    // reference.
    environment->Release();
    release_handler(handler, "environment created");
  });
  return S_OK;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_DETACH) {
    // Zero means the shell gave back everything it was handed. A positive number counts objects
    // that were never destroyed, including one kept alive by another that still holds it.
    record("objects still referenced at exit: " + std::to_string(g_alive));
  }
  return TRUE;
}

// NOLINTEND(readability-identifier-naming)
