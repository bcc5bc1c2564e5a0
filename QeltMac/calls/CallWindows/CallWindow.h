#pragma once
// The window classes of calls: the call window, whose close button only asks its owner;
// the floating panel of the mini call, the incoming call and toasts, shown without taking
// the keyboard from the window the user types in; a drag area that moves a borderless
// panel by its background; and the root that keeps a call window's content dark in the
// application's colours and text scale. No call logic here. Main thread only.

#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

namespace qelt {

class ViewTheme;

class CallWindow final : public QWidget {
    Q_OBJECT
public:
    explicit CallWindow(QWidget* parent = nullptr);

    // What the close button does; the window never closes itself while it is set. Without
    // it the window hides, so that a call window can always be put away.
    std::function<void()> onClose;
    // Every change of its minimised, maximised or full-screen state, the window manager's too.
    std::function<void()> onStateChanged;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
};

class FloatingPanel final : public QWidget {
    Q_OBJECT
public:
    // The floating level (the mini call panel) and the status level (toasts, the incoming call).
    static constexpr int floatingLevel = 3;
    static constexpr int statusLevel = 25;

    explicit FloatingPanel(int level, QWidget* parent = nullptr);
    int level() const { return m_level; }

    // Every move of the panel.
    std::function<void()> onMoved;

    // Takes the keyboard only once the user has clicked it, or when asked to.
    bool acceptsFocus() const;
    // Activates the panel with the keys on `start` (one of its widgets).
    void takeKeyboard(QWidget* start);

protected:
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const int m_level;
    bool m_clicked = false;
};

// Hosts `content` as the panel's only child and sizes the panel to fit it.
void installContent(QWidget* content, QWidget& panel);
// At the top right of the primary screen's available area, 16 from its right and 12 plus
// `offset` from its top; left where it is when there is no screen.
void placeTopRight(QWidget& panel, double offset);

// Dragging it moves its window: by the window system where it can, else by hand.
class WindowDragArea final : public QWidget {
public:
    explicit WindowDragArea(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::optional<QPoint> m_grab;
};

// The root of a call window's content: the theme's colours under a dark scheme whatever
// the system's, and the text scale; both followed while it lives.
class CallWindowRoot final : public QWidget {
    Q_OBJECT
public:
    CallWindowRoot(QWidget* content, ViewTheme& theme, QWidget* parent = nullptr);
    QWidget* content() const { return m_content; }

private:
    void apply();
    QWidget* const m_content;
    ViewTheme& m_theme;
};

} // namespace qelt
