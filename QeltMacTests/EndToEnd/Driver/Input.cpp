#include "Input.h"

#include <QtGui/QImage>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
extern "C" {
#include <xdo.h>
}

#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace qelt::e2e {

namespace {

// Between keys: fast enough for long texts, slow enough for the program to take each one.
constexpr useconds_t keyDelay = 8000;

} // namespace

Input::Input(const std::string& display) : m_display(display)
{
    m_xdo = xdo_new(display.c_str());
    if (!m_xdo)
        throw std::runtime_error("cannot open the display " + display + " for input");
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

void Input::type(const std::string& text)
{
    xdo_enter_text_window(m_xdo, CURRENTWINDOW, text.c_str(), keyDelay);
    XFlush(m_xdo->xdpy);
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

bool Input::windowManagerReady()
{
    Display* dpy = m_xdo->xdpy;
    const Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long rest = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(dpy, DefaultRootWindow(dpy), check, 0, 1, False, AnyPropertyType, &type,
                                          &format, &count, &rest, &data);
    if (data)
        XFree(data);
    return status == Success && count > 0;
}

bool Input::screenshot(const std::string& pngFile)
{
    Display* dpy = m_xdo->xdpy;
    Window root = DefaultRootWindow(dpy);
    XWindowAttributes attributes;
    XGetWindowAttributes(dpy, root, &attributes);
    XImage* image = XGetImage(dpy, root, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image)
        return false;
    QImage picture(attributes.width, attributes.height, QImage::Format_RGB32);
    for (int y = 0; y < attributes.height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < attributes.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            line[x] = qRgb(static_cast<int>((pixel >> 16) & 0xff), static_cast<int>((pixel >> 8) & 0xff),
                           static_cast<int>(pixel & 0xff));
        }
    }
    XDestroyImage(image);
    return picture.save(QString::fromStdString(pngFile), "PNG");
}

} // namespace qelt::e2e
