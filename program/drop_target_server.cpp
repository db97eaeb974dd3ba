#include "program/drop_target_server.h"

#include <objbase.h>
#include <oleidl.h>
#include <shellapi.h>

#include <algorithm>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "app/shell_registration.h"
#include "winfw/com_scope.h"

namespace vpkapp {

namespace {

// A selection longer than this many items is refused: a drop is a person's selection.
constexpr UINT kMaxDroppedItems = 100000;
// The longest path the wide file functions accept.
constexpr UINT kMaxPathChars = 32767;

// What the server's objects share: live objects and the one selection.
struct ServerState {
  std::vector<IUnknown*> live;  // the drop targets that exist
  bool serving = true;          // the loop runs: the last object to go ends it after a drop
  std::optional<DroppedSelection> dropped;
  DWORD droppedAt = 0;  // GetTickCount() at the drop
  DWORD threadId = 0;
};

struct MediumRelease {
  void operator()(STGMEDIUM* medium) const noexcept { ::ReleaseStgMedium(medium); }
};

// Reads the file names of a CF_HDROP data object; nothing when it holds none.
std::optional<std::vector<std::wstring>> DroppedPaths(IDataObject* data) {
  if (data == nullptr) return std::nullopt;
  FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium{};
  if (FAILED(data->GetData(&format, &medium))) return std::nullopt;
  // The medium is ours to release, whatever it holds.
  const std::unique_ptr<STGMEDIUM, MediumRelease> owned(&medium);
  if (medium.tymed != TYMED_HGLOBAL || medium.hGlobal == nullptr) return std::nullopt;
  const HDROP drop = static_cast<HDROP>(medium.hGlobal);
  std::vector<std::wstring> paths;
  const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count && i < kMaxDroppedItems; ++i) {
    const UINT length = ::DragQueryFileW(drop, i, nullptr, 0);
    if (length == 0 || length > kMaxPathChars) continue;
    std::wstring path(length + 1, L'\0');
    path.resize(::DragQueryFileW(drop, i, path.data(), length + 1));
    paths.push_back(std::move(path));
  }
  return paths;
}

// COM objects end through their own Release, never by delete through an interface pointer, so
// the interfaces' non-virtual destructors are no hazard here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class DropTarget final : public IDropTarget {
 public:
  DropTarget(ServerState& state, bool decrypt) : m_state(state), m_decrypt(decrypt) {
    m_state.live.push_back(static_cast<IDropTarget*>(this));
  }
  DropTarget(const DropTarget&) = delete;
  DropTarget& operator=(const DropTarget&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IDropTarget)) {
      *object = static_cast<IDropTarget*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++m_references); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = --m_references;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject*, DWORD, POINTL, DWORD* effect) override {
    return Offer(effect);
  }
  HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override {
    return Offer(effect);
  }
  HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
    if (effect != nullptr) *effect = DROPEFFECT_NONE;
    if (m_state.dropped) return S_OK;  // one selection per start
    std::optional<std::vector<std::wstring>> paths = DroppedPaths(data);
    if (!paths || paths->empty()) return S_OK;
    m_state.dropped = DroppedSelection{m_decrypt, std::move(*paths)};
    m_state.droppedAt = ::GetTickCount();
    if (effect != nullptr) *effect = DROPEFFECT_COPY;
    // The selection is handled once the caller has let go of its objects (or has held them too
    // long): while it still calls, the loop must go on answering.
    return S_OK;
  }

 private:
  ~DropTarget() {
    auto& live = m_state.live;
    live.erase(std::remove(live.begin(), live.end(), static_cast<IDropTarget*>(this)), live.end());
    if (live.empty() && m_state.dropped && m_state.serving) {
      ::PostThreadMessageW(m_state.threadId, WM_QUIT, 0, 0);
    }
  }

  static HRESULT Offer(DWORD* effect) {
    if (effect != nullptr) *effect = DROPEFFECT_COPY;
    return S_OK;
  }

  ServerState& m_state;
  const bool m_decrypt;
  LONG m_references = 1;
};

class DropTargetFactory final : public IClassFactory {
 public:
  DropTargetFactory(ServerState& state, bool decrypt) : m_state(state), m_decrypt(decrypt) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IClassFactory)) {
      *object = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // The factory lives on the server's stack for as long as it is registered.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    DropTarget* target = new (std::nothrow) DropTarget(m_state, m_decrypt);
    if (target == nullptr) return E_OUTOFMEMORY;
    const HRESULT result = target->QueryInterface(iid, object);
    target->Release();
    return result;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

 private:
  ServerState& m_state;
  const bool m_decrypt;
};

#pragma GCC diagnostic pop

// One class object registered with COM for as long as it lives.
class ClassRegistration {
 public:
  ClassRegistration(const wchar_t* clsidText, IClassFactory* factory) {
    CLSID clsid{};
    if (FAILED(::CLSIDFromString(clsidText, &clsid))) return;
    m_registered = SUCCEEDED(::CoRegisterClassObject(clsid, factory, CLSCTX_LOCAL_SERVER,
                                                     REGCLS_MULTIPLEUSE, &m_cookie));
  }
  ~ClassRegistration() {
    if (m_registered) ::CoRevokeClassObject(m_cookie);
  }
  ClassRegistration(const ClassRegistration&) = delete;
  ClassRegistration& operator=(const ClassRegistration&) = delete;
  bool Registered() const { return m_registered; }

 private:
  DWORD m_cookie = 0;
  bool m_registered = false;
};

}  // namespace

std::optional<DroppedSelection> ServeDropTargets(DWORD idleLimitMs) {
  // The state and the factories outlive every object a client reaches: those are cut from their
  // clients before this returns (below), whatever the loop ended on.
  ServerState state;
  state.threadId = ::GetCurrentThreadId();
  DropTargetFactory encrypt(state, false);
  DropTargetFactory decrypt(state, true);
  const winfw::ComScope com;
  if (!com.SingleThreaded()) return std::nullopt;
  {
    const ClassRegistration encryptClass(kEncryptDropTargetClsid, &encrypt);
    const ClassRegistration decryptClass(kDecryptDropTargetClsid, &decrypt);
    if (!encryptClass.Registered() || !decryptClass.Registered()) return std::nullopt;
    // A thread timer ends the wait when nobody holds an object and nothing was dropped, or when
    // a client still holds its objects a whole idle limit after its drop. Never sooner: the
    // client's last calls (its Release) may be on their way, and a call that finds the server
    // gone from its loop may go unanswered for as long as the server lives.
    const UINT_PTR timer = ::SetTimer(nullptr, 0, idleLimitMs, nullptr);
    MSG message{};
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
      if (message.message == WM_TIMER && message.hwnd == nullptr &&
          (state.dropped ? ::GetTickCount() - state.droppedAt >= idleLimitMs
                         : state.live.empty())) {
        break;
      }
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
    ::KillTimer(nullptr, timer);
  }
  // COM itself may outlive this call on this thread (the program keeps the apartment until its
  // run ends): objects a client still holds, and the factories, are cut from their clients now,
  // while the state they point at lives. A late call gets an error instead. The objects that go
  // now post no end of a loop that has ended (it would end the next dialog's).
  state.serving = false;
  const std::vector<IUnknown*> left = state.live;
  for (IUnknown* object : left) {
    object->AddRef();
    ::CoDisconnectObject(object, 0);
    object->Release();
  }
  ::CoDisconnectObject(static_cast<IClassFactory*>(&encrypt), 0);
  ::CoDisconnectObject(static_cast<IClassFactory*>(&decrypt), 0);
  return std::move(state.dropped);
}

}  // namespace vpkapp
