#pragma once
// One clickable row of the call screen's popovers: a symbol and a text, highlighted under
// the pointer while enabled, drawn faint and deaf to clicks when not. Main thread only.

#include <QtWidgets/QAbstractButton>

#include <functional>

namespace qelt {

class MenuRow final : public QAbstractButton {
    Q_OBJECT
public:
    MenuRow(QString symbol, const QString& text, bool enabled, std::function<void()> action,
            QWidget* parent = nullptr);

    const QString& symbol() const { return m_symbol; }
    QString shownText() const;
    bool hovered() const { return m_hover; }
    // The highlight shows only while the row is both hovered and enabled.
    bool highlighted() const { return m_hover && isEnabled(); }

    QSize sizeHint() const override;
    // A text longer than the row wraps onto more lines, and the row grows to hold them.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    double textWidth(double rowWidth) const;

    const QString m_symbol;
    std::function<void()> m_action;
    bool m_hover = false;
};

} // namespace qelt
