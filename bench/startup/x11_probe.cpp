// Watches the X11 windows of one process, for the start-up benchmark and the end-to-end
// test of tavro_client:
//   x11_probe mapped <pid> <timeout ms>   waits until a top-level window of <pid> is viewable;
//                                         prints the milliseconds it waited
//   x11_probe close <pid>                 asks its windows to close (WM_DELETE_WINDOW), as the
//                                         close button does
//   x11_probe iconify <pid>               takes its windows off the screen, as a window manager
//                                         does when it minimises them
// Exit code 0 on success, 1 when no such window appears, 2 for a usage or display error.

#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    auto cookie = xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(c, cookie, nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

// The children of the root that carry _NET_WM_PID == pid, and whether each is viewable.
std::vector<std::pair<xcb_window_t, bool>> windowsOf(xcb_connection_t *c, xcb_window_t root,
                                                     uint32_t pid, xcb_atom_t pidAtom)
{
    std::vector<std::pair<xcb_window_t, bool>> found;
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (!tree)
        return found;
    const xcb_window_t *children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        auto *prop = xcb_get_property_reply(
            c, xcb_get_property(c, 0, children[i], pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        const bool ours = prop && xcb_get_property_value_length(prop) == 4
                          && *static_cast<uint32_t *>(xcb_get_property_value(prop)) == pid;
        std::free(prop);
        if (!ours)
            continue;
        auto *attrs = xcb_get_window_attributes_reply(
            c, xcb_get_window_attributes(c, children[i]), nullptr);
        found.emplace_back(children[i], attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE);
        std::free(attrs);
    }
    std::free(tree);
    return found;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: x11_probe mapped|close|iconify <pid> [timeout ms]\n");
        return 2;
    }
    const std::string command = argv[1];
    const auto pid = uint32_t(std::strtoul(argv[2], nullptr, 10));
    const long timeoutMs = argc > 3 ? std::strtol(argv[3], nullptr, 10) : 10000;

    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 2;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t pidAtom = atom(c, "_NET_WM_PID");

    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count();
    };
    int result = 1;
    if (command == "mapped") {
        while (elapsed() < timeoutMs) {
            bool viewable = false;
            for (const auto &[window, shown] : windowsOf(c, root, pid, pidAtom))
                viewable = viewable || shown;
            if (viewable) {
                std::printf("%.1f\n", elapsed());
                result = 0;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    } else if (command == "close" || command == "iconify") {
        const xcb_atom_t protocols = atom(c, "WM_PROTOCOLS");
        const xcb_atom_t deleteWindow = atom(c, "WM_DELETE_WINDOW");
        for (const auto &[window, shown] : windowsOf(c, root, pid, pidAtom)) {
            if (command == "iconify") {
                xcb_unmap_window(c, window);
            } else {
                xcb_client_message_event_t event{};
                event.response_type = XCB_CLIENT_MESSAGE;
                event.format = 32;
                event.window = window;
                event.type = protocols;
                event.data.data32[0] = deleteWindow;
                event.data.data32[1] = XCB_CURRENT_TIME;
                xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT,
                               reinterpret_cast<const char *>(&event));
            }
            result = 0;
        }
        // A round trip before disconnecting: the server has then carried out every request
        // above. Without it a request still unread when the connection closes can be lost.
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    } else {
        result = 2;
    }
    xcb_disconnect(c);
    return result;
}
