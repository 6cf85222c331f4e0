// Watches the X11 windows of one process, for the start-up benchmark and the end-to-end
// test of tavro_client:
//   x11_probe mapped <pid> <timeout ms>   waits until a top-level window of <pid> is viewable;
//                                         prints the milliseconds it waited
//   x11_probe close <pid>                 asks its windows to close (WM_DELETE_WINDOW), as the
//                                         close button does
//   x11_probe iconify <pid>               takes its windows off the screen, as a window manager
//                                         does when it minimises them
//   x11_probe type <pid> <text>           gives its window the keyboard focus and types the
//                                         ASCII text through the XTEST extension, as a keyboard
//                                         does; "\t" and "\n" in the text press Tab and Return
//   x11_probe click <pid> <x> <y>         clicks at a point of its window (window pixels)
//   x11_probe shot <pid> <file.ppm>       saves its window's pixels as a PPM image
// Exit code 0 on success, 1 when no such window appears, 2 for a usage or display error.

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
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

// Waits until the server has handled everything sent so far.
void roundTrip(xcb_connection_t *c)
{
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

xcb_window_t firstViewable(xcb_connection_t *c, xcb_window_t root, uint32_t pid, xcb_atom_t pidAtom)
{
    for (const auto &[window, shown] : windowsOf(c, root, pid, pidAtom)) {
        if (shown)
            return window;
    }
    return XCB_WINDOW_NONE;
}

// The window that takes the keys: the content window inside the top-level one when there is
// one (the UI engine's view), as the window manager's focus would reach it.
xcb_window_t focusTarget(xcb_connection_t *c, xcb_window_t window)
{
    if (window == XCB_WINDOW_NONE)
        return window;
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
    xcb_window_t target = window;
    if (tree && xcb_query_tree_children_length(tree) > 0)
        target = xcb_query_tree_children(tree)[0];
    std::free(tree);
    return target;
}

// Presses and releases the key that makes `keysym`, with Shift when the keysym sits in the
// shifted column of the keyboard map. False when no key makes it.
bool pressKeysym(xcb_connection_t *c, xcb_window_t root, uint32_t keysym)
{
    const xcb_setup_t *setup = xcb_get_setup(c);
    const uint8_t first = setup->min_keycode;
    const int count = setup->max_keycode - first + 1;
    auto *map = xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, first, uint8_t(count)), nullptr);
    if (!map)
        return false;
    const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(map);
    const int perCode = map->keysyms_per_keycode;
    int code = -1;
    bool shift = false;
    xcb_keycode_t shiftCode = 0;
    for (int i = 0; i < count; ++i) {
        for (int col = 0; col < std::min(perCode, 2); ++col) {
            const xcb_keysym_t sym = syms[i * perCode + col];
            if (sym == 0xffe1 && col == 0 && !shiftCode)
                shiftCode = xcb_keycode_t(first + i);
            if (sym == keysym && code < 0) {
                code = first + i;
                shift = col == 1;
            }
        }
    }
    std::free(map);
    if (code < 0 || (shift && !shiftCode))
        return false;
    auto fake = [&](uint8_t type, xcb_keycode_t key) {
        xcb_test_fake_input(c, type, key, XCB_CURRENT_TIME, root, 0, 0, 0);
    };
    if (shift)
        fake(XCB_KEY_PRESS, shiftCode);
    fake(XCB_KEY_PRESS, xcb_keycode_t(code));
    fake(XCB_KEY_RELEASE, xcb_keycode_t(code));
    if (shift)
        fake(XCB_KEY_RELEASE, shiftCode);
    roundTrip(c);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: x11_probe mapped|close|iconify|type|click|shot <pid> [arguments]\n");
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
        // A round trip before disconnecting: the server has then carried out the request.
        // Without it a request still unread when the connection closes can be lost.
        roundTrip(c);
    } else if (command == "type" && argc > 3) {
        const xcb_window_t window = focusTarget(c, firstViewable(c, root, pid, pidAtom));
        if (window != XCB_WINDOW_NONE) {
            xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
            roundTrip(c);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            result = 0;
            const std::string text = argv[3];
            for (size_t i = 0; i < text.size() && result == 0; ++i) {
                uint32_t keysym = uint8_t(text[i]);
                if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 't' || text[i + 1] == 'n'))
                    keysym = text[++i] == 't' ? 0xff09 : 0xff0d; // Tab, Return
                result = pressKeysym(c, root, keysym) ? 0 : 2;
                // Let the client take each key before the next; a burst can outrun its focus
                // changes.
                std::this_thread::sleep_for(std::chrono::milliseconds(15));
            }
        }
    } else if (command == "click" && argc > 4) {
        const xcb_window_t window = firstViewable(c, root, pid, pidAtom);
        auto *at = window == XCB_WINDOW_NONE
                       ? nullptr
                       : xcb_translate_coordinates_reply(
                             c,
                             xcb_translate_coordinates(c, window, root, int16_t(std::atoi(argv[3])),
                                                       int16_t(std::atoi(argv[4]))),
                             nullptr);
        if (at) {
            xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, at->dst_x, at->dst_y, 0);
            xcb_test_fake_input(c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, root, 0, 0, 0);
            xcb_test_fake_input(c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, root, 0, 0, 0);
            roundTrip(c);
            std::free(at);
            result = 0;
        }
    } else if (command == "shot" && argc > 3) {
        const xcb_window_t window = firstViewable(c, root, pid, pidAtom);
        auto *geometry = window == XCB_WINDOW_NONE
                             ? nullptr
                             : xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
        auto *image = geometry ? xcb_get_image_reply(c,
                                                     xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                                                                   geometry->width, geometry->height, ~0u),
                                                     nullptr)
                               : nullptr;
        FILE *out = image ? std::fopen(argv[3], "wb") : nullptr;
        if (out && xcb_get_image_data_length(image) == geometry->width * geometry->height * 4) {
            // 32-bit pixels, blue first.
            std::fprintf(out, "P6\n%d %d\n255\n", geometry->width, geometry->height);
            const uint8_t *p = xcb_get_image_data(image);
            for (int i = 0; i < geometry->width * geometry->height; ++i, p += 4) {
                const uint8_t rgb[3] = {p[2], p[1], p[0]};
                std::fwrite(rgb, 1, 3, out);
            }
            result = 0;
        }
        if (out)
            std::fclose(out);
        std::free(image);
        std::free(geometry);
    } else {
        result = 2;
    }
    xcb_disconnect(c);
    return result;
}
