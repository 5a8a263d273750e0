#include "support/x_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

long window_pid(Display* display, Window window) {
  Atom type;
  int format;
  unsigned long count, remaining;
  unsigned char* data = nullptr;
  long pid = -1;
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), 0, 1,
                         False, XA_CARDINAL, &type, &format, &count, &remaining,
                         &data) == Success &&
      data && count == 1)
    pid = *reinterpret_cast<long*>(data);
  if (data) XFree(data);
  return pid;
}

void collect_viewable(Display* display, Window root, int pid, std::vector<unsigned long>& found) {
  Window parent_return, root_return, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, root, &root_return, &parent_return, &children, &count)) return;
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, children[i], &attributes) &&
        attributes.map_state == IsViewable && window_pid(display, children[i]) == pid)
      found.push_back(children[i]);
    collect_viewable(display, children[i], pid, found);
  }
  if (children) XFree(children);
}

Window find_titled(Display* display, Window root, const std::string& title, int pid) {
  Window parent_return, root_return, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, root, &root_return, &parent_return, &children, &count)) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes;
    char* name = nullptr;
    if (XGetWindowAttributes(display, children[i], &attributes) &&
        attributes.map_state == IsViewable && XFetchName(display, children[i], &name) && name) {
      if (title == name && window_pid(display, children[i]) == pid) found = children[i];
    }
    if (name) XFree(name);
    if (!found) found = find_titled(display, children[i], title, pid);
  }
  if (children) XFree(children);
  return found;
}

}  // namespace

XSession::XSession() : display(XOpenDisplay(nullptr)) {
  // Other programs' windows come and go while the tree is walked.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
}

XSession::~XSession() {
  if (display) XCloseDisplay(display);
}

unsigned long XSession::wait_for_window(const std::string& title, int pid, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (Window found = find_titled(display, DefaultRootWindow(display), title, pid)) return found;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return 0;
}

std::vector<unsigned long> XSession::other_windows(int pid, unsigned long except) {
  std::vector<unsigned long> found;
  collect_viewable(display, DefaultRootWindow(display), pid, found);
  found.erase(std::remove(found.begin(), found.end(), except), found.end());
  return found;
}

std::string XSession::window_class(unsigned long window) {
  XClassHint hint{};
  if (!XGetClassHint(display, window, &hint)) return "";
  std::string both = std::string(hint.res_name ? hint.res_name : "") + "/" +
                     (hint.res_class ? hint.res_class : "");
  XFree(hint.res_name);
  XFree(hint.res_class);
  return both;
}

void XSession::request_close(unsigned long window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}
