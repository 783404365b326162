// Times a program's start from outside, as a user sees it: from launch until the X server
// maps a top-level window with the given title. Reports the time and the program's peak
// resident memory at that moment, then ends the program.
// Usage: bench_startwatch TITLE PROGRAM [ARGS...]   (DISPLAY names the X server)
#include <signal.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "measure.h"

namespace {

// The length 256 counts four-byte units, so up to 1024 bytes of title are read. A window already
// destroyed gives no reply and so an empty title; the reply is the caller's to free.
std::string WindowTitle(xcb_connection_t* x, xcb_window_t window) {
    xcb_get_property_cookie_t cookie =
        xcb_get_property(x, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(x, cookie, nullptr);
    if (reply == nullptr) return {};
    std::string title(static_cast<const char*>(xcb_get_property_value(reply)),
                      static_cast<std::size_t>(xcb_get_property_value_length(reply)));
    std::free(reply);
    return title;
}

// Works only while the process exists. For "VmHWM:   5124 kB" the text after the six-character
// label goes to stol, which skips the blanks and stops at the unit: 5124. Gives -1 if the line is
// not found.
long PeakKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_startwatch TITLE PROGRAM [ARGS...]\n");
        return 2;
    }
    const std::string wanted = argv[1];
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) {
        std::fprintf(stderr, "bench_startwatch: no X server\n");
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // Asks for map events of the root's direct children, and is flushed before the fork so that an
    // early window is not missed.
    xcb_change_window_attributes(x, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x);

    const auto start = bench::Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[2], argv + 2);
        // Reached only if execvp fails; _Exit keeps the child from running the parent's exit
        // handlers.
        std::_Exit(127);
    }
    double ms = -1;
    pollfd pfd{xcb_get_file_descriptor(x), POLLIN, 0};
    while (ms < 0) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            std::fprintf(stderr, "bench_startwatch: the program ended before its window showed\n");
            return 1;
        }
        if (bench::MsSince(start) > 180000) {
            std::fprintf(stderr, "bench_startwatch: no window after three minutes\n");
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return 1;
        }
        // The 100 ms limit brings the loop back to the exit and time checks when no event comes.
        poll(&pfd, 1, 100);
        while (xcb_generic_event_t* event = xcb_poll_for_event(x)) {
            // The mask drops the bit that marks events sent by other clients. After a match the
            // queue is still drained, but the first time stands.
            if ((event->response_type & 0x7F) == XCB_MAP_NOTIFY && ms < 0) {
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                if (WindowTitle(x, map->window) == wanted) ms = bench::MsSince(start);
            }
            std::free(event);
        }
    }
    // Read before the kill, while the process still has its memory figures.
    const long peak = PeakKb(pid);
    kill(pid, SIGTERM);
    int status = 0;
    // Allows about five seconds (50 waits of 100 ms) for a normal end. Once the child is reaped
    // here, the next waitpid returns -1, not 0, so SIGKILL is skipped.
    for (int i = 0; i < 50 && waitpid(pid, &status, WNOHANG) == 0; ++i) usleep(100000);
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    xcb_disconnect(x);
    std::printf("{\"ms\": %.3f, \"hwm_kb\": %ld}\n", ms, peak);
    return 0;
}
