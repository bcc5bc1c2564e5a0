#pragma once
// The frame of every side-pane page: a 52 px header with a back button when there is
// a page to go back to, the title and subtitle, the page's trailing controls and a
// close button when the pane can be closed; the content below. Escape, anywhere in the
// window while the page is shown, goes back, or closes the pane at its root page.

#include <QtWidgets/QWidget>

#include <optional>

class QLabel;
class QShortcut;

namespace qelt {

class IconButton;
class PaneNavigator;

class PaneScaffold final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 52;

    // The navigator is the one of the pane stack the scaffold is shown in (none
    // outside a stack); `trailing` may be null.
    PaneScaffold(PaneNavigator* navigator, const QString& title, const std::optional<QString>& subtitle,
                 QWidget* trailing, QWidget* content, QWidget* parent = nullptr);

    IconButton* backButton() const { return m_back; }
    IconButton* closeButton() const { return m_close; }
    QWidget* titleBlock() const { return m_titleBlock; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    // What Escape does here: go back, close, or nothing.
    enum class Escape { back, close, none };
    Escape escape() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void takeEscape();

    PaneNavigator* m_navigator;
    IconButton* m_back = nullptr;
    IconButton* m_close = nullptr;
    QWidget* m_titleBlock = nullptr;
    QLabel* m_subtitle = nullptr;
    QShortcut* m_escape = nullptr;
};

} // namespace qelt
