// Windows and their messages. Every thread has one message queue, made on
// first use; a window belongs to the thread that created it and its
// procedure runs only there. A message sent from another thread waits in
// the owner's queue until the owner's GetMessageW handles it.
#pragma once

#include "platform/win_types.h"

namespace platform {

constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_DEVICECHANGE = 0x0219;

constexpr DWORD WS_DISABLED = 0x08000000;

// A class name can be registered once per process: a second registration
// fails with ERROR_CLASS_ALREADY_EXISTS. Returns 0 on failure.
ATOM RegisterClassW(const WNDCLASSW* window_class);

// Creates a window of a registered class, owned by the calling thread.
// Position, size, parent, menu, instance and parameter are not used: the
// windows are never shown. Null with the last error set on failure.
HWND CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name,
                     DWORD style, int x, int y, int width, int height,
                     HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID parameter);

// A named value of the window, kept until the window is destroyed.
BOOL SetPropW(HWND window, LPCWSTR name, LPVOID data);
// Null when the window or the name is unknown.
LPVOID GetPropW(HWND window, LPCWSTR name);

// Waits for the next message of the calling thread. Messages sent from
// other threads are handled inside and never returned. Returns 0 with
// WM_QUIT once PostQuitMessage has been called on this thread. Only the
// form for every window of the thread is available: window null and the
// range 0, 0; anything else returns -1.
BOOL GetMessageW(MSG* message, HWND window, UINT first, UINT last);
// Makes no character messages: FALSE.
BOOL TranslateMessage(const MSG* message);
// Calls the procedure of the message's window; 0 when that window is gone.
LRESULT DispatchMessageW(const MSG* message);
// WM_CLOSE destroys the window; every message gives 0.
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// Sends WM_DESTROY to the window, then forgets it and its properties. Only
// the owning thread can destroy a window.
BOOL DestroyWindow(HWND window);
// Makes the calling thread's GetMessageW return 0 once no other message is
// waiting.
void PostQuitMessage(int exit_code);

// From the owning thread: calls the window procedure directly. From any
// other thread: waits until the owner's message loop has handled it and
// returns the procedure's result. A window that is destroyed, or whose
// thread has ended, before the message is handled gives 0 at once.
LRESULT SendMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Tests only: forgets every registered class, so that each case can
// register its own again. Windows that exist keep their procedures.
void ResetWindowClassesForTesting();

}  // namespace platform
