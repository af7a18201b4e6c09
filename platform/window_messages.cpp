#include "platform/window_messages.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/last_error.h"

namespace platform {
namespace {

// A message sent from another thread, on its sender's stack until the
// owner has handled it or has ended.
struct SentMessage {
  HWND window;
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
  LRESULT result = 0;
  bool handled = false;
  bool window_gone = false;  // destroyed before its owner came to it
};

struct MessageQueue {
  std::mutex mutex;
  // A message arrived, one was handled, or the thread ended.
  std::condition_variable changed;
  std::deque<SentMessage*> sent;
  bool quit = false;
  int exit_code = 0;
  bool ended = false;
};

struct Window {
  WNDPROC procedure;
  std::shared_ptr<MessageQueue> owner;
  std::map<std::u16string, LPVOID> properties;  // under the table's mutex
  bool destroying = false;                      // under the table's mutex
};

struct WindowTable {
  std::mutex mutex;
  std::map<std::u16string, WNDPROC> classes;
  // Ids are never reused, so a stale handle names no window.
  std::map<uintptr_t, std::shared_ptr<Window>> windows;
  uintptr_t last_id = 0;
  ATOM last_atom = 0xC000;
};

WindowTable& Table() {
  static WindowTable table;
  return table;
}

uintptr_t IdOf(HWND window) { return reinterpret_cast<uintptr_t>(window); }

std::shared_ptr<Window> FindWindow(HWND window) {
  WindowTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  const auto found = table.windows.find(IdOf(window));
  if (found == table.windows.end()) return nullptr;
  return found->second;
}

// The calling thread's queue. When the thread ends, its windows go and
// every sender still waiting on it is released.
class ThreadMessages {
 public:
  ThreadMessages() : queue_(std::make_shared<MessageQueue>()) {}
  ~ThreadMessages() {
    WindowTable& table = Table();
    {
      std::lock_guard<std::mutex> lock(table.mutex);
      for (auto it = table.windows.begin(); it != table.windows.end();) {
        it = it->second->owner == queue_ ? table.windows.erase(it)
                                         : std::next(it);
      }
    }
    std::lock_guard<std::mutex> lock(queue_->mutex);
    queue_->ended = true;
    queue_->sent.clear();
    queue_->changed.notify_all();
  }
  ThreadMessages(const ThreadMessages&) = delete;
  ThreadMessages& operator=(const ThreadMessages&) = delete;

  const std::shared_ptr<MessageQueue>& queue() const { return queue_; }

 private:
  std::shared_ptr<MessageQueue> queue_;
};

const std::shared_ptr<MessageQueue>& CurrentQueue() {
  thread_local ThreadMessages messages;
  return messages.queue();
}

// The owner's side of a sent message: the sender learns the result even
// when the procedure raises.
void HandleSent(MessageQueue& queue, std::unique_lock<std::mutex>& lock,
                SentMessage& sent) {
  struct Reply {
    MessageQueue& queue;
    std::unique_lock<std::mutex>& lock;
    SentMessage& sent;
    LRESULT result = 0;
    ~Reply() {
      lock.lock();
      sent.result = result;
      sent.handled = true;
      queue.changed.notify_all();
    }
  } reply{queue, lock, sent};
  lock.unlock();
  const std::shared_ptr<Window> target = FindWindow(sent.window);
  if (target != nullptr) {
    reply.result =
        target->procedure(sent.window, sent.message, sent.wparam, sent.lparam);
  }
}

}  // namespace

ATOM RegisterClassW(const WNDCLASSW* window_class) {
  if (window_class == nullptr || window_class->lpfnWndProc == nullptr ||
      window_class->lpszClassName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WindowTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  const bool added =
      table.classes
          .emplace(window_class->lpszClassName, window_class->lpfnWndProc)
          .second;
  if (!added) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  return ++table.last_atom;
}

HWND CreateWindowExW(DWORD, LPCWSTR class_name, LPCWSTR, DWORD, int, int, int,
                     int, HWND, HMENU, HINSTANCE, LPVOID) {
  if (class_name == nullptr) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  auto window = std::make_shared<Window>();
  window->owner = CurrentQueue();
  WindowTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  const auto found = table.classes.find(class_name);
  if (found == table.classes.end()) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  window->procedure = found->second;
  const uintptr_t id = ++table.last_id;
  table.windows.emplace(id, std::move(window));
  return reinterpret_cast<HWND>(id);
}

BOOL SetPropW(HWND window, LPCWSTR name, LPVOID data) {
  if (name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  WindowTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  const auto found = table.windows.find(IdOf(window));
  if (found == table.windows.end()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  found->second->properties[name] = data;
  return TRUE;
}

LPVOID GetPropW(HWND window, LPCWSTR name) {
  if (name == nullptr) return nullptr;
  WindowTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  const auto found = table.windows.find(IdOf(window));
  if (found == table.windows.end()) return nullptr;
  const auto& properties = found->second->properties;
  const auto property = properties.find(name);
  return property == properties.end() ? nullptr : property->second;
}

BOOL GetMessageW(MSG* message, HWND window, UINT first, UINT last) {
  if (message == nullptr || window != nullptr || first != 0 || last != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  MessageQueue& queue = *CurrentQueue();
  std::unique_lock<std::mutex> lock(queue.mutex);
  for (;;) {
    if (!queue.sent.empty()) {
      SentMessage* sent = queue.sent.front();
      queue.sent.pop_front();
      HandleSent(queue, lock, *sent);
    } else if (queue.quit) {
      queue.quit = false;
      *message = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(queue.exit_code), 0};
      return 0;
    } else {
      queue.changed.wait(lock);
    }
  }
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessageW(const MSG* message) {
  if (message == nullptr) return 0;
  const std::shared_ptr<Window> target = FindWindow(message->hwnd);
  if (target == nullptr || target->owner != CurrentQueue()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return target->procedure(message->hwnd, message->message, message->wParam,
                           message->lParam);
}

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM, LPARAM) {
  if (message == WM_CLOSE) DestroyWindow(window);
  return 0;
}

BOOL DestroyWindow(HWND window) {
  const std::shared_ptr<Window> target = FindWindow(window);
  if (target == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (target->owner != CurrentQueue()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  WindowTable& table = Table();
  {
    std::lock_guard<std::mutex> lock(table.mutex);
    if (target->destroying) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    target->destroying = true;
  }
  // The window is still whole while it handles its WM_DESTROY.
  target->procedure(window, WM_DESTROY, 0, 0);
  {
    std::lock_guard<std::mutex> lock(table.mutex);
    table.windows.erase(IdOf(window));
  }
  // Senders still waiting on the window are released: its owner may not
  // run its loop again.
  MessageQueue& queue = *target->owner;
  std::lock_guard<std::mutex> lock(queue.mutex);
  for (auto it = queue.sent.begin(); it != queue.sent.end();) {
    if ((*it)->window != window) {
      ++it;
      continue;
    }
    (*it)->window_gone = true;
    it = queue.sent.erase(it);
  }
  queue.changed.notify_all();
  return TRUE;
}

void PostQuitMessage(int exit_code) {
  MessageQueue& queue = *CurrentQueue();
  std::lock_guard<std::mutex> lock(queue.mutex);
  queue.quit = true;
  queue.exit_code = exit_code;
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  const std::shared_ptr<Window> target = FindWindow(window);
  if (target == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (target->owner == CurrentQueue()) {
    return target->procedure(window, message, wparam, lparam);
  }
  MessageQueue& queue = *target->owner;
  SentMessage sent{window, message, wparam, lparam};
  std::unique_lock<std::mutex> lock(queue.mutex);
  // Looked up again under the queue's lock: a destruction that has not
  // yet released the queue's senders will release this one too.
  if (queue.ended || FindWindow(window) == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  queue.sent.push_back(&sent);
  queue.changed.notify_all();
  queue.changed.wait(
      lock, [&] { return sent.handled || sent.window_gone || queue.ended; });
  if (!sent.handled) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return sent.result;
}

void ResetWindowClassesForTesting() {
  WindowTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  table.classes.clear();
}

}  // namespace platform
