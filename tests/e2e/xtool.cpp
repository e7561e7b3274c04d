// xtool: what the end-to-end drivers need from the X server that xdotool cannot do.
//
//   xtool close <window>        ask the window to close as a window manager's close box does
//                               (WM_DELETE_WINDOW); xdotool's windowclose destroys the window
//                               instead, which a program never sees as a close request.
//   xtool shot <window> <png>   save the window's pixels as a PNG and print
//                               "<width>x<height> colours=<n> dark=<permille>".
//   xtool frame <window>        print the outer frame "x y width height": the window plus the
//                               frame a window manager put around it (_NET_FRAME_EXTENTS).
//                               xdotool's getwindowgeometry is off under a reparenting manager.
//   xtool wm                    exit 0 when a window manager runs (_NET_SUPPORTING_WM_CHECK).
//   xtool maximize <window>     ask the window manager to maximise the window, as its title
//                               bar's button does (_NET_WM_STATE).
//   xtool state <window>        print "normal", "maximized" or "minimized", as the window
//                               manager has it (WM_STATE, _NET_WM_STATE).
//   ("root" in place of a window: the whole screen.)
//   xtool diff <a.png> <b.png>  print the box "x y width height" of the pixels that differ
//                               between two shots of one window (exit 1 when none differ):
//                               where a control is, found from what a focus change redraws.
//
// Exit status: 0 done, 1 the X server refused, 2 bad arguments.

#include <QImage>
#include <QSet>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

struct Connection {
    xcb_connection_t *c = nullptr;
    Connection() : c(xcb_connect(nullptr, nullptr)) {}
    ~Connection() { xcb_disconnect(c); }
    bool ok() const { return c && !xcb_connection_has_error(c); }
};

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

xcb_atom_t atom(xcb_connection_t *c, const char *name) {
    Reply<xcb_intern_atom_reply_t> r(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr), &std::free);
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

xcb_window_t rootOf(xcb_connection_t *c) {
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

int closeWindow(xcb_connection_t *c, xcb_window_t window) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom(c, "WM_PROTOCOLS");
    event.data.data32[0] = atom(c, "WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_void_cookie_t cookie =
        xcb_send_event_checked(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
    Reply<xcb_generic_error_t> error(xcb_request_check(c, cookie), &std::free);
    if (error) {
        std::fprintf(stderr, "xtool: cannot send WM_DELETE_WINDOW to 0x%x\n", window);
        return 1;
    }
    return 0;
}

int shoot(xcb_connection_t *c, xcb_window_t window, const char *file) {
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr),
                                             &std::free);
    if (!geometry) {
        std::fprintf(stderr, "xtool: no window 0x%x\n", window);
        return 1;
    }
    const int w = geometry->width;
    const int h = geometry->height;
    Reply<xcb_get_image_reply_t> image(
        xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, w, h, ~0u), nullptr),
        &std::free);
    if (!image || (image->depth != 24 && image->depth != 32) ||
        xcb_get_image_data_length(image.get()) < w * h * 4) {
        std::fprintf(stderr, "xtool: cannot read the pixels of 0x%x (a 24-bit screen is needed)\n", window);
        return 1;
    }
    // 24-bit visuals come as 32 bits per pixel, little-endian BGRx: what QImage calls RGB32.
    const QImage pixels = QImage(xcb_get_image_data(image.get()), w, h, w * 4, QImage::Format_RGB32).copy();
    if (!pixels.save(QString::fromLocal8Bit(file), "PNG")) {
        std::fprintf(stderr, "xtool: cannot write %s\n", file);
        return 1;
    }
    QSet<QRgb> colours;
    qint64 dark = 0;
    for (int y = 0; y < h; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(pixels.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            colours.insert(line[x] & 0xffffff);
            if (qGray(line[x]) < 96)
                ++dark;
        }
    }
    const qint64 area = qint64(w) * h;
    std::printf("%dx%d colours=%lld dark=%lld\n", w, h, static_cast<long long>(colours.size()),
                static_cast<long long>(area ? dark * 1000 / area : 0));
    return 0;
}

// Left, right, top, bottom of the frame around the window; zeros without a window manager.
std::array<quint32, 4> frameExtents(xcb_connection_t *c, xcb_window_t window) {
    std::array<quint32, 4> extents{};
    Reply<xcb_get_property_reply_t> r(
        xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, atom(c, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 0, 4),
            nullptr),
        &std::free);
    if (r && r->format == 32 && xcb_get_property_value_length(r.get()) == 16)
        std::memcpy(extents.data(), xcb_get_property_value(r.get()), 16);
    return extents;
}

int printFrame(xcb_connection_t *c, xcb_window_t window) {
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr),
                                             &std::free);
    if (!geometry) {
        std::fprintf(stderr, "xtool: no window 0x%x\n", window);
        return 1;
    }
    Reply<xcb_translate_coordinates_reply_t> origin(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, geometry->root, 0, 0),
                                        nullptr),
        &std::free);
    if (!origin)
        return 1;
    const auto [left, right, top, bottom] = frameExtents(c, window);
    std::printf("%d %d %d %d\n", origin->dst_x - int(left), origin->dst_y - int(top),
                geometry->width + int(left + right), geometry->height + int(top + bottom));
    return 0;
}

int windowManagerRuns(xcb_connection_t *c) {
    Reply<xcb_get_property_reply_t> r(
        xcb_get_property_reply(
            c, xcb_get_property(c, 0, rootOf(c), atom(c, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1),
            nullptr),
        &std::free);
    return r && xcb_get_property_value_length(r.get()) == 4 ? 0 : 1;
}

int maximize(xcb_connection_t *c, xcb_window_t window) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom(c, "_NET_WM_STATE");
    event.data.data32[0] = 1; // add
    event.data.data32[1] = atom(c, "_NET_WM_STATE_MAXIMIZED_VERT");
    event.data.data32[2] = atom(c, "_NET_WM_STATE_MAXIMIZED_HORZ");
    event.data.data32[3] = 2; // asked for by a user's tool, as a pager or task bar asks
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_void_cookie_t cookie =
        xcb_send_event_checked(c, 0, rootOf(c), mask, reinterpret_cast<const char *>(&event));
    Reply<xcb_generic_error_t> error(xcb_request_check(c, cookie), &std::free);
    return error ? 1 : 0;
}

int printState(xcb_connection_t *c, xcb_window_t window) {
    const xcb_atom_t wmState = atom(c, "WM_STATE");
    Reply<xcb_get_property_reply_t> icccm(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, wmState, wmState, 0, 2), nullptr),
        &std::free);
    if (icccm && icccm->format == 32 && xcb_get_property_value_length(icccm.get()) >= 4 &&
        *static_cast<const uint32_t *>(xcb_get_property_value(icccm.get())) == 3 /* IconicState */) {
        std::printf("minimized\n");
        return 0;
    }
    Reply<xcb_get_property_reply_t> net(
        xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 32), nullptr),
        &std::free);
    int maximized = 0;
    if (net && net->format == 32) {
        const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(net.get()));
        const int n = xcb_get_property_value_length(net.get()) / 4;
        const xcb_atom_t vert = atom(c, "_NET_WM_STATE_MAXIMIZED_VERT");
        const xcb_atom_t horz = atom(c, "_NET_WM_STATE_MAXIMIZED_HORZ");
        for (int i = 0; i < n; ++i)
            maximized += atoms[i] == vert || atoms[i] == horz;
    }
    std::printf("%s\n", maximized == 2 ? "maximized" : "normal");
    return 0;
}

int printDifference(const char *first, const char *second) {
    const QImage a(QString::fromLocal8Bit(first));
    const QImage b(QString::fromLocal8Bit(second));
    if (a.isNull() || b.isNull() || a.size() != b.size()) {
        std::fprintf(stderr, "xtool: %s and %s are not two shots of one size\n", first, second);
        return 2;
    }
    int left = a.width(), top = a.height(), right = -1, bottom = -1;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0)
        return 1;
    std::printf("%d %d %d %d\n", left, top, right - left + 1, bottom - top + 1);
    return 0;
}

bool parseWindow(const char *text, xcb_window_t &window) {
    char *end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 0);
    if (!*text || *end || value == 0 || value > 0xffffffffUL)
        return false;
    window = static_cast<xcb_window_t>(value);
    return true;
}

} // namespace

int main(int argc, char **argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    xcb_window_t window = 0;
    if (command == "diff" && argc == 4)
        return printDifference(argv[2], argv[3]);
    const bool wmArgs = command == "wm" && argc == 2;
    const bool windowArgs =
        ((command == "close" || command == "frame" || command == "maximize" || command == "state") &&
         argc == 3) ||
        (command == "shot" && argc == 4);
    // "root" stands for the whole screen (a shot of everything when a test fails).
    const bool root = windowArgs && std::strcmp(argv[2], "root") == 0;
    if (!wmArgs && !root && (!windowArgs || !parseWindow(argv[2], window))) {
        std::fprintf(
            stderr,
            "usage: xtool close|frame|maximize|state <window> | xtool shot <window> <file.png> | xtool wm | "
            "xtool diff <a.png> <b.png>\n");
        return 2;
    }
    Connection x;
    if (!x.ok()) {
        std::fprintf(stderr, "xtool: cannot open the display\n");
        return 1;
    }
    if (root)
        window = rootOf(x.c);
    int rc = 0;
    if (wmArgs)
        rc = windowManagerRuns(x.c);
    else if (command == "close")
        rc = closeWindow(x.c, window);
    else if (command == "frame")
        rc = printFrame(x.c, window);
    else if (command == "maximize")
        rc = maximize(x.c, window);
    else if (command == "state")
        rc = printState(x.c, window);
    else
        rc = shoot(x.c, window, argv[3]);
    xcb_flush(x.c);
    return rc;
}
