#pragma once
// Input as a person gives it, through the X server's test extension (libxdo): the pointer
// moved and clicked at a place on the screen, keys and typed text to the focused window.
// And the screen as the person sees it, captured to a PNG.

#include "Accessible.h"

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
    // A window manager has announced itself on the display.
    bool windowManagerReady();
    bool screenshot(const std::string& pngFile);

private:
    struct xdo* m_xdo = nullptr;
    std::string m_display;
};

} // namespace qelt::e2e
