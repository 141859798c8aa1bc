// Owning COM references, and COM objects of our own, above all the callbacks
// the shell hands WebView2. Windows builds only.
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

// IUnknown for an object of ours that implements `Interface`: created with one
// reference, which its creator holds (in a ComRef, or by handing it out), and
// deleted when the last one goes. It answers to IUnknown, to `Interface` and to
// whatever also_is() adds (an interface `Interface` derives from).
template <typename Interface>
class ComObject : public Interface {
 public:
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  // IUnknown's methods, by their COM names.
  // NOLINTBEGIN(readability-identifier-naming)
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, Interface::kIid) || also_is(iid)) {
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
  // NOLINTEND(readability-identifier-naming)

 protected:
  ComObject() = default;
  virtual ~ComObject() = default;
  virtual bool also_is(REFIID /*iid*/) const { return false; }

 private:
  std::atomic<ULONG> references_{1};
};

// A completion or event handler whose Invoke calls a function. The runtime
// adds a reference of its own while it keeps the handler.
template <typename Interface, typename... Arguments>
class Handler final : public ComObject<Interface> {
 public:
  using Function = std::function<HRESULT(Arguments...)>;

  static ComRef<Interface> make(Function function) {
    return ComRef<Interface>::adopt(new Handler(std::move(function)));
  }

  // The handler's method, by its COM name.
  // NOLINTNEXTLINE(readability-identifier-naming)
  HRESULT STDMETHODCALLTYPE Invoke(Arguments... arguments) override {
    return function_(arguments...);
  }

 private:
  explicit Handler(Function function) : function_(std::move(function)) {}
  ~Handler() override = default;

  Function function_;
};

}  // namespace onsetra::win32
