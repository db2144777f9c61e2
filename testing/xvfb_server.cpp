/*
 * Runs Xvfb as a child process and talks to it as an ordinary X client. start() forks it, learns
 * its display number through a pipe and stores the display name. Each query then opens its own
 * connection by that name and closes it before returning, so start() has to succeed first. Both
 * window queries use one tree walk and match titles by their beginning. The destructor stops the
 * child and reaps it.
 */
#include "testing/xvfb_server.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>

namespace mv2::testing {

namespace {

// Windows come and go while the tree is walked: a request on one that has just gone
// fails, and must not end the test (Xlib's own handler exits the process).
int ignoreXError(Display*, XErrorEvent*) { return 0; }

Display* openDisplay(const std::string& name) {
    // The handler holds for the whole process and is set before any request can fail.
    XSetErrorHandler(ignoreXError);
    return XOpenDisplay(name.c_str());
}

// Calls `found` with every top-level window (the root's children and theirs, as a
// window manager-less server keeps them) until it returns true.
bool forEachWindow(Display* x, Window parent, const std::function<bool(Window)>& found) {
    Window root = 0, up = 0;
    Window* children = nullptr;
    unsigned count = 0;
    // A window that vanished counts as having no match, and the walk goes on with its siblings.
    if (!XQueryTree(x, parent, &root, &up, &children, &count)) return false;
    bool done = false;
    for (unsigned i = 0; i < count && !done; ++i) done = found(children[i]) || forEachWindow(x, children[i], found);
    if (children) XFree(children);
    return done;
}

bool titleStartsWith(Display* x, Window w, const std::string& title) {
    char* name = nullptr;
    if (!XFetchName(x, w, &name) || !name) return false;
    // Comparing only the title's own length makes this a prefix test; an empty title matches any
    // named window.
    const bool match = std::strncmp(name, title.c_str(), title.size()) == 0;
    XFree(name);
    return match;
}

}  // namespace

XvfbServer::~XvfbServer() {
    // Without this check kill(-1) would signal every process the user may signal.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

bool XvfbServer::start(std::string& why, int width, int height) {
    int fds[2];
    if (pipe(fds) != 0) return why = "no pipe", false;
    // Depth 24 gives the 8-bit colour channels that screenshot() unpacks.
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    pid_ = fork();
    if (pid_ == 0) {
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        // With -displayfd the server picks a free display number itself and writes it to the pipe.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
               "-nolisten", "unix", static_cast<char*>(nullptr));
        // Reached only when Xvfb could not be run. _exit skips the exit handlers and buffers
        // copied from the test process.
        _exit(127);
    }
    // With this end left open, the read below would not see end of file when Xvfb dies.
    close(fds[1]);
    if (pid_ < 0) return close(fds[0]), why = "no fork", false;
    // Xvfb writes its display number once it accepts clients.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    // Ends at the newline, at end of file, or when no byte comes for 10 s.
    while (poll(&p, 1, 10000) > 0) {
        char c;
        if (read(fds[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) return why = "Xvfb did not start (is it installed?)", false;
    // Without a Unix socket Xvfb listens on an abstract one, which Xlib finds by the display name.
    display_ = ":" + number;
    return true;
}

std::vector<uint8_t> XvfbServer::screenshot(int x, int y, int width, int height) const {
    Display* dpy = openDisplay(display_);
    if (!dpy) return {};
    std::vector<uint8_t> rgb;
    // A rectangle that reaches off the screen makes this fail, and the result stays empty.
    if (XImage* image = XGetImage(dpy, DefaultRootWindow(dpy), x, y, width, height, AllPlanes, ZPixmap)) {
        rgb.reserve(static_cast<std::size_t>(width) * height * 3);
        for (int row = 0; row < height; ++row) {
            for (int col = 0; col < width; ++col) {
                const unsigned long pixel = XGetPixel(image, col, row);
                // The shifts expect red in the top byte: 0x336699 becomes 0x33, 0x66, 0x99.
                rgb.push_back(static_cast<uint8_t>((pixel & image->red_mask) >> 16));
                rgb.push_back(static_cast<uint8_t>((pixel & image->green_mask) >> 8));
                rgb.push_back(static_cast<uint8_t>(pixel & image->blue_mask));
            }
        }
        XDestroyImage(image);
    }
    XCloseDisplay(dpy);
    return rgb;
}

bool XvfbServer::hasViewableWindow(const std::string& title) const {
    Display* dpy = openDisplay(display_);
    if (!dpy) return false;
    const bool found = forEachWindow(dpy, DefaultRootWindow(dpy), [&](Window w) {
        XWindowAttributes attributes{};
        return titleStartsWith(dpy, w, title) && XGetWindowAttributes(dpy, w, &attributes) &&
               attributes.map_state == IsViewable;
    });
    XCloseDisplay(dpy);
    return found;
}

bool XvfbServer::closeWindow(const std::string& title) const {
    Display* dpy = openDisplay(display_);
    if (!dpy) return false;
    const Atom protocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    const bool sent = forEachWindow(dpy, DefaultRootWindow(dpy), [&](Window w) {
        if (!titleStartsWith(dpy, w, title)) return false;
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = w;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        // This only asks: the program that owns the window decides what to do.
        event.xclient.data.l[0] = static_cast<long>(deleteWindow);
        event.xclient.data.l[1] = CurrentTime;
        return XSendEvent(dpy, w, False, NoEventMask, &event) != 0;
    });
    // Makes the server take the message before the connection closes.
    XSync(dpy, False);
    XCloseDisplay(dpy);
    return sent;
}

}  // namespace mv2::testing
