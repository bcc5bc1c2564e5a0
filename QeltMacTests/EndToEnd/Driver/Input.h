#pragma once
// Input as a person gives it, through the X server's test extension (libxdo): the pointer
// moved and clicked at a place on the screen, keys and typed text to the focused window.
// And the screen as the person sees it, captured to a PNG.

#include "Accessible.h"

#include <map>
#include <string>
#include <vector>

struct xdo;

namespace qelt::e2e {

// The screen's pixels at one moment, 0xRRGGBB row by row.
struct ScreenCapture {
    int width = 0;
    int height = 0;
    std::vector<unsigned> pixels;
    unsigned at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

// How a text in the box reads: the contrast ratio (1 to 21, as the accessibility guidelines
// reckon it) between the box's commonest pixel, its ground, and the pixel that differs most
// from it, its ink. A text in its ground's colour measures about 1.
struct BoxContrast {
    double ratio = 1;
    unsigned ground = 0;
    unsigned ink = 0;
};
BoxContrast contrastIn(const ScreenCapture& screen, const Rect& box);
// The relative luminance of a pixel: 0 black, 1 white.
double luminance(unsigned rgb);

class Input {
public:
    explicit Input(const std::string& display);
    ~Input();
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    void click(int x, int y, int button = 1);
    void doubleClick(int x, int y);
    void moveTo(int x, int y);
    // One notch of the wheel where the pointer is: down for a positive step.
    void wheel(int steps);
    // The middle of the element's box; throws when it has none on the screen.
    void click(const Element& element, int button = 1);
    // Key names as xdotool spells them: "Return", "Escape", "ctrl+q", "ctrl+w".
    void key(const std::string& sequence);
    // Any text, Cyrillic too (keys the keyboard lacks are mapped for the moment).
    void type(const std::string& text);
    // The window manager's close button (×) of the top-level window holding the point.
    void clickCloseButtonOfWindowAt(int x, int y);
    // Raises and focuses the window of the process that holds the point (its largest one
    // without a point), as a click on its title bar would; false when it has none showing.
    // Given the size of the window the click is meant for, the holder nearest that size is
    // taken: a program's main window may lie over its smaller call window.
    bool bringToFront(int pid, int x = -1, int y = -1, int width = -1, int height = -1);
    // A window manager has announced itself on the display.
    bool windowManagerReady();
    // The screen, or only what of it lies in the box.
    bool screenshot(const std::string& pngFile, const Rect& box = {});
    // The whole screen now; empty when it cannot be read.
    ScreenCapture capture();
    // Resizes the process's window that has the box on the screen, as a drag of its edge
    // would; false when it has none there.
    bool resizeWindow(int pid, const Rect& box, int width, int height);
    // Minimises the process's showing window of the box's size over its middle as the window
    // manager's button does (an iconify request to the window manager); its X window, 0 for none.
    unsigned long iconifyWindow(int pid, const Rect& box);
    // The window manager keeps the window minimised (its WM_STATE is iconic).
    bool iconic(unsigned long window);

private:
    // The process's showing window that holds the point (any point when x < 0): the one nearest
    // the size given, else the largest; 0 for none.
    unsigned long windowOf(int pid, int x, int y, int width = -1, int height = -1);
    // A key bound to the character (0: one the keyboard has).
    unsigned char keyFor(char32_t c);
    // The process's showing window of exactly the box's size over its middle; 0 for none.
    unsigned long windowSized(int pid, const Rect& box);

    struct xdo* m_xdo = nullptr;
    std::map<char32_t, unsigned char> m_keys;
    bool m_mapChanged = false;
    std::string m_display;
};

} // namespace qelt::e2e
