#pragma once
// A popover of the call screen: a borderless popup with an arrow on its top edge under
// its anchor, bound both ways to an open flag of the controller. The flag shows it; a
// click outside or Escape closes it and writes the flag back. Main thread only.

#include <QtWidgets/QWidget>

#include <functional>

namespace qelt {

class CallPopover final : public QWidget {
    Q_OBJECT
public:
    struct Binding {
        std::function<bool()> isOpen;
        std::function<void(bool)> setOpen;
    };
    static constexpr int arrowHeight = 8;

    // Takes `content`; `anchor` is where it points, and it lives as long as the anchor.
    CallPopover(QWidget* content, QWidget* anchor, Binding binding);

    QWidget* content() const { return m_content; }
    // Run each time it shows, before it is placed.
    std::function<void()> onShown;

    // Shows or hides it after the flag.
    void sync();

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void place();
    QWidget* const m_content;
    QWidget* const m_anchor;
    const Binding m_binding;
};

} // namespace qelt
