#include "Input.h"

#include <QtGui/QImage>

#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <unistd.h>
extern "C" {
#include <xdo.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_map>

namespace qelt::e2e {

namespace {

// Between keys: fast enough for long texts, slow enough for the program to take each one.
constexpr useconds_t keyDelay = 8000;

// A window may go while the driver asks about it (the keys go to the window with the focus,
// which a call's screen leaves as its chat opens): Xlib's default handler would end the
// driver for that. Such a request's answer is only lost; the flow's next check reads the
// screen again.
int onXError(Display* display, XErrorEvent* error)
{
    char text[256] = {};
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "X request %d failed for 0x%lx: %s\n", int(error->request_code), error->resourceid, text);
    return 0;
}

// The first 32-bit item of a window's property, none when it has none.
std::optional<long> firstItem(Display* dpy, Window window, Atom property, Atom wanted)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long rest = 0;
    unsigned char* data = nullptr;
    const int status =
        XGetWindowProperty(dpy, window, property, 0, 2, False, wanted, &type, &format, &count, &rest, &data);
    std::optional<long> first;
    if (status == Success && data && format == 32 && count > 0)
        first = reinterpret_cast<const long*>(data)[0];
    if (data)
        XFree(data);
    return first;
}

} // namespace

Input::Input(const std::string& display) : m_display(display)
{
    XSetErrorHandler(onXError);
    m_xdo = xdo_new(display.c_str());
    if (!m_xdo)
        throw std::runtime_error("cannot open the display " + display + " for input");
    // A key stays down for as long as the driver is kept from its release (a loaded machine),
    // and the server repeats it meanwhile to whichever window has the focus: a Ctrl+Q for one
    // program reached the others once it had quit.
    XAutoRepeatOff(m_xdo->xdpy);
    XFlush(m_xdo->xdpy);
}

Input::~Input()
{
    if (m_xdo)
        xdo_free(m_xdo);
}

void Input::click(int x, int y, int button)
{
    xdo_move_mouse(m_xdo, x, y, 0);
    // The program sees the pointer arrive before the press, as from a hand.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    xdo_click_window(m_xdo, CURRENTWINDOW, button);
    XFlush(m_xdo->xdpy);
}

void Input::doubleClick(int x, int y)
{
    xdo_move_mouse(m_xdo, x, y, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    xdo_click_window_multiple(m_xdo, CURRENTWINDOW, 1, 2, 80000);
    XFlush(m_xdo->xdpy);
}

void Input::moveTo(int x, int y)
{
    xdo_move_mouse(m_xdo, x, y, 0);
    XFlush(m_xdo->xdpy);
}

void Input::wheel(int steps)
{
    for (int i = 0; i < std::abs(steps); ++i)
        xdo_click_window(m_xdo, CURRENTWINDOW, steps > 0 ? 5 : 4);
    XFlush(m_xdo->xdpy);
}

void Input::click(const Element& element, int button)
{
    const Rect r = element.extents();
    if (r.empty())
        throw std::runtime_error("cannot click " + element.summary() + ": it has no place on the screen");
    click(r.x + r.width / 2, r.y + r.height / 2, button);
}

void Input::key(const std::string& sequence)
{
    xdo_send_keysequence_window(m_xdo, CURRENTWINDOW, sequence.c_str(), keyDelay);
    XFlush(m_xdo->xdpy);
}

namespace {

std::u32string decode(const std::string& text)
{
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const int length = byte < 0x80 ? 1 : byte < 0xe0 ? 2 : byte < 0xf0 ? 3 : 4;
        char32_t c = length == 1 ? byte : byte & (0xff >> (length + 1));
        for (int k = 1; k < length && i + k < text.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3f);
        out.push_back(c);
        i += length;
    }
    return out;
}

} // namespace

unsigned char Input::keyFor(char32_t c)
{
    if (const auto known = m_keys.find(c); known != m_keys.end())
        return known->second;
    Display* dpy = m_xdo->xdpy;
    const KeySym sym = c < 0x100 ? KeySym(c) : KeySym(0x1000000 + c);
    if (c < 0x80) {
        // What the keyboard has already, as xdo types it.
        return 0;
    }
    int low = 0;
    int high = 0;
    XDisplayKeycodes(dpy, &low, &high);
    int perCode = 0;
    KeySym* map = XGetKeyboardMapping(dpy, KeyCode(low), high - low + 1, &perCode);
    KeyCode spare = 0;
    for (int code = high; code >= low && !spare; --code) {
        bool empty = true;
        for (int k = 0; k < perCode; ++k)
            empty = empty && map[(code - low) * perCode + k] == NoSymbol;
        if (empty)
            spare = KeyCode(code);
    }
    XFree(map);
    if (!spare)
        throw std::runtime_error("no free key left for a typed character");
    KeySym both[2] = {sym, sym};
    XChangeKeyboardMapping(dpy, spare, 2, both, 1);
    XSync(dpy, False);
    m_keys[c] = spare;
    m_mapChanged = true;
    return spare;
}

void Input::type(const std::string& text)
{
    Display* dpy = m_xdo->xdpy;
    const std::u32string letters = decode(text);
    // Characters the keyboard lacks get keys of their own, kept for the run: remapped for each
    // key (as xdo does), a program reading the new map late takes the key for something else.
    for (const char32_t c : letters)
        keyFor(c);
    if (m_mapChanged) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        m_mapChanged = false;
    }
    std::string ascii;
    const auto flushASCII = [&] {
        if (!ascii.empty())
            xdo_enter_text_window(m_xdo, CURRENTWINDOW, ascii.c_str(), keyDelay);
        ascii.clear();
    };
    for (const char32_t c : letters) {
        const KeyCode code = keyFor(c);
        if (!code) {
            ascii += char(c);
            continue;
        }
        flushASCII();
        XTestFakeKeyEvent(dpy, code, True, 0);
        XTestFakeKeyEvent(dpy, code, False, 0);
        XSync(dpy, False);
        usleep(keyDelay);
    }
    flushASCII();
    XFlush(dpy);
}

void Input::clickCloseButtonOfWindowAt(int x, int y)
{
    Display* dpy = m_xdo->xdpy;
    // The frame the window manager put around the window under the point: the root's child there.
    Window root = DefaultRootWindow(dpy);
    Window child = 0;
    int wx = 0;
    int wy = 0;
    if (!XTranslateCoordinates(dpy, root, root, x, y, &wx, &wy, &child) || !child)
        throw std::runtime_error("no window at " + std::to_string(x) + "," + std::to_string(y));
    XWindowAttributes frame;
    XGetWindowAttributes(dpy, child, &frame);
    // openbox's title bar: the close button is its rightmost, about a title's height from the edge.
    click(frame.x + frame.width - 14, frame.y + 11);
}

unsigned long Input::windowOf(int pid, int x, int y, int width, int height)
{
    xdo_search_t search{};
    search.pid = pid;
    search.only_visible = 1;
    search.max_depth = -1;
    search.require = xdo_search_t::SEARCH_ALL;
    search.searchmask = SEARCH_PID | SEARCH_ONLYVISIBLE;
    Window* found = nullptr;
    unsigned int count = 0;
    // The search walks the whole window tree; a window that goes meanwhile (a call's windows
    // closing) fails its queries, and libxdo's walk then frees a child list twice. With the
    // server held, the tree stands still for the walk.
    XGrabServer(m_xdo->xdpy);
    xdo_search_windows(m_xdo, &search, &found, &count);
    const bool sized = width > 0 && height > 0;
    Window best = 0;
    long bestScore = -1;
    for (unsigned int i = 0; i < count; ++i) {
        int wx = 0;
        int wy = 0;
        unsigned int w = 0;
        unsigned int h = 0;
        xdo_get_window_location(m_xdo, found[i], &wx, &wy, nullptr);
        xdo_get_window_size(m_xdo, found[i], &w, &h);
        const bool holds = x < 0 || (x >= wx && y >= wy && x < wx + int(w) && y < wy + int(h));
        if (!holds)
            continue;
        // Higher is better: the nearest size when one is given, else the largest area.
        const long score = sized ? -(std::labs(long(w) - width) + std::labs(long(h) - height)) : long(w) * long(h);
        if (!best || score > bestScore) {
            best = found[i];
            bestScore = score;
        }
    }
    XUngrabServer(m_xdo->xdpy);
    XFlush(m_xdo->xdpy);
    free(found);
    return best;
}

bool Input::bringToFront(int pid, int x, int y, int width, int height)
{
    const bool sized = width > 0 && height > 0;
    const Window best = windowOf(pid, x, y, width, height);
    if (!best)
        return false;
    Window active = 0;
    if (sized) {
        if (xdo_get_active_window(m_xdo, &active) == XDO_SUCCESS && active == best)
            return true;
        // A popup is over the rest already, and no window manager activates it.
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(m_xdo->xdpy, best, &attributes) && attributes.override_redirect)
            return true;
    }
    xdo_activate_window(m_xdo, best);
    for (int i = 0; i < 40; ++i) {
        if (xdo_get_active_window(m_xdo, &active) == XDO_SUCCESS && active == best)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

bool Input::windowManagerReady()
{
    Display* dpy = m_xdo->xdpy;
    const Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False);
    return firstItem(dpy, DefaultRootWindow(dpy), check, AnyPropertyType).has_value();
}

ScreenCapture Input::capture()
{
    Display* dpy = m_xdo->xdpy;
    Window root = DefaultRootWindow(dpy);
    XWindowAttributes attributes;
    XGetWindowAttributes(dpy, root, &attributes);
    XImage* image = XGetImage(dpy, root, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    ScreenCapture screen;
    if (!image)
        return screen;
    screen.width = attributes.width;
    screen.height = attributes.height;
    screen.pixels.resize(std::size_t(screen.width) * std::size_t(screen.height));
    for (int y = 0; y < screen.height; ++y) {
        for (int x = 0; x < screen.width; ++x)
            screen.pixels[std::size_t(y) * std::size_t(screen.width) + std::size_t(x)] =
                static_cast<unsigned>(XGetPixel(image, x, y) & 0xffffff);
    }
    XDestroyImage(image);
    return screen;
}

bool Input::screenshot(const std::string& pngFile, const Rect& box)
{
    const ScreenCapture screen = capture();
    if (screen.pixels.empty())
        return false;
    // The part of the box on the screen; an empty box is the whole screen.
    const int left = box.empty() ? 0 : std::clamp(box.x, 0, screen.width);
    const int top = box.empty() ? 0 : std::clamp(box.y, 0, screen.height);
    const int right = box.empty() ? screen.width : std::clamp(box.x + box.width, left, screen.width);
    const int bottom = box.empty() ? screen.height : std::clamp(box.y + box.height, top, screen.height);
    if (right <= left || bottom <= top)
        return false;
    QImage picture(right - left, bottom - top, QImage::Format_RGB32);
    for (int y = top; y < bottom; ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y - top));
        for (int x = left; x < right; ++x)
            line[x - left] = 0xff000000u | screen.at(x, y);
    }
    return picture.save(QString::fromStdString(pngFile), "PNG");
}

unsigned long Input::windowSized(int pid, const Rect& box)
{
    // The window of that size over the box's middle: a larger one of the program may hold it too.
    xdo_search_t search{};
    search.pid = pid;
    search.only_visible = 1;
    search.max_depth = -1;
    search.require = xdo_search_t::SEARCH_ALL;
    search.searchmask = SEARCH_PID | SEARCH_ONLYVISIBLE;
    Window* found = nullptr;
    unsigned int count = 0;
    xdo_search_windows(m_xdo, &search, &found, &count);
    Window window = 0;
    for (unsigned int i = 0; i < count && !window; ++i) {
        int wx = 0;
        int wy = 0;
        unsigned int w = 0;
        unsigned int h = 0;
        xdo_get_window_location(m_xdo, found[i], &wx, &wy, nullptr);
        xdo_get_window_size(m_xdo, found[i], &w, &h);
        const int cx = box.x + box.width / 2;
        const int cy = box.y + box.height / 2;
        if (int(w) == box.width && int(h) == box.height && cx >= wx && cy >= wy && cx < wx + int(w) && cy < wy + int(h))
            window = found[i];
    }
    free(found);
    return window;
}

bool Input::resizeWindow(int pid, const Rect& box, int width, int height)
{
    const Window window = windowSized(pid, box);
    if (!window)
        return false;
    xdo_set_window_size(m_xdo, window, width, height, 0);
    XFlush(m_xdo->xdpy);
    return true;
}

unsigned long Input::iconifyWindow(int pid, const Rect& box)
{
    const Window window = windowSized(pid, box);
    if (!window)
        return 0;
    Display* dpy = m_xdo->xdpy;
    if (!XIconifyWindow(dpy, window, DefaultScreen(dpy)))
        return 0;
    XFlush(dpy);
    return window;
}

bool Input::iconic(unsigned long window)
{
    Display* dpy = m_xdo->xdpy;
    const Atom state = XInternAtom(dpy, "WM_STATE", False);
    return firstItem(dpy, Window(window), state, state) == long(IconicState);
}

double luminance(unsigned rgb)
{
    const auto channel = [](unsigned v) {
        const double c = v / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel((rgb >> 16) & 0xff) + 0.7152 * channel((rgb >> 8) & 0xff) + 0.0722 * channel(rgb & 0xff);
}

BoxContrast contrastIn(const ScreenCapture& screen, const Rect& box)
{
    const int left = std::max(0, box.x);
    const int top = std::max(0, box.y);
    const int right = std::min(screen.width, box.x + box.width);
    const int bottom = std::min(screen.height, box.y + box.height);
    BoxContrast out;
    if (left >= right || top >= bottom)
        return out;
    std::unordered_map<unsigned, int> counts;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            ++counts[screen.at(x, y)];
    out.ground = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                     return a.second < b.second;
                 })->first;
    out.ink = out.ground;
    const double ground = luminance(out.ground);
    for (const auto& [rgb, count] : counts) {
        const double ink = luminance(rgb);
        const double ratio = (std::max(ground, ink) + 0.05) / (std::min(ground, ink) + 0.05);
        if (ratio > out.ratio) {
            out.ratio = ratio;
            out.ink = rgb;
        }
    }
    return out;
}

} // namespace qelt::e2e
