// Owning COM references and the callback objects the shell hands WebView2.
// Windows builds only.
#pragma once

#include <unknwn.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <utility>

namespace onsetra::win32 {

// One reference to a COM object, released when this goes.
template <typename Interface>
class ComRef {
 public:
  ComRef() = default;
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ComRef(ComRef&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
  ComRef& operator=(ComRef&& other) noexcept {
    if (this != &other) {
      reset();
      pointer_ = std::exchange(other.pointer_, nullptr);
    }
    return *this;
  }
  ~ComRef() { reset(); }

  // Takes over a reference the caller already holds (a creation's or an
  // out-parameter's).
  static ComRef adopt(Interface* pointer) {
    ComRef ref;
    ref.pointer_ = pointer;
    return ref;
  }
  // Takes a reference of its own to an object lent for a call.
  static ComRef share(Interface* pointer) {
    if (pointer != nullptr) pointer->AddRef();
    return adopt(pointer);
  }

  Interface* get() const { return pointer_; }
  Interface* operator->() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }
  // For an out-parameter: whatever was held is released first.
  Interface** put() {
    reset();
    return &pointer_;
  }
  void reset() {
    if (pointer_ != nullptr) std::exchange(pointer_, nullptr)->Release();
  }

  template <typename Other>
  ComRef<Other> query() const {
    ComRef<Other> other;
    if (pointer_ != nullptr) {
      pointer_->QueryInterface(Other::kIid, reinterpret_cast<void**>(other.put()));
    }
    return other;
  }

 private:
  Interface* pointer_ = nullptr;
};

// A text the callee allocated with CoTaskMemAlloc, freed when this goes.
class CoTaskText {
 public:
  CoTaskText() = default;
  CoTaskText(const CoTaskText&) = delete;
  CoTaskText& operator=(const CoTaskText&) = delete;
  ~CoTaskText() { CoTaskMemFree(text_); }
  LPWSTR* put() {
    CoTaskMemFree(std::exchange(text_, nullptr));
    return &text_;
  }
  const wchar_t* get() const { return text_ == nullptr ? L"" : text_; }

 private:
  LPWSTR text_ = nullptr;
};

// A completion or event handler whose Invoke calls a function. Created with one
// reference, which the creator holds in a ComRef; the runtime adds its own
// while it keeps the handler.
template <typename Interface, typename... Arguments>
class Handler final : public Interface {
 public:
  using Function = std::function<HRESULT(Arguments...)>;

  static ComRef<Interface> make(Function function) {
    return ComRef<Interface>::adopt(new Handler(std::move(function)));
  }

  // IUnknown's methods and the handler's Invoke, by their COM names.
  // NOLINTBEGIN(readability-identifier-naming)
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, Interface::kIid)) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Arguments... arguments) override {
    return function_(arguments...);
  }
  // NOLINTEND(readability-identifier-naming)

 private:
  explicit Handler(Function function) : function_(std::move(function)) {}
  ~Handler() = default;

  std::atomic<ULONG> references_{1};
  Function function_;
};

}  // namespace onsetra::win32
