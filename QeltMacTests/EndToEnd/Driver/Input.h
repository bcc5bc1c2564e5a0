#pragma once
// Input as a person gives it, through the X server's test extension (libxdo): the pointer
// moved and clicked at a place on the screen, keys and typed text to the focused window.
// And the screen as the person sees it, captured to a PNG.

#include "Accessible.h"

#include <map>
#include <string>

struct xdo;

namespace qelt::e2e {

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
    bool screenshot(const std::string& pngFile);

private:
    // A key bound to the character (0: one the keyboard has).
    unsigned char keyFor(char32_t c);

    struct xdo* m_xdo = nullptr;
    std::map<char32_t, unsigned char> m_keys;
    bool m_mapChanged = false;
    std::string m_display;
};

} // namespace qelt::e2e
