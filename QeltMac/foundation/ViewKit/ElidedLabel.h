#pragma once
// A one-line plain-text label that shows its whole text where it fits and cuts it with «…»
// where it does not. A screen reader always hears the whole text, and the pointer's tooltip
// shows it while it is cut. The layout may give it any width; it asks for the whole text's.

#include <QtWidgets/QLabel>

namespace qelt {

class ElidedLabel final : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);

    // What the label says; text() is what it shows at its width.
    void setFullText(const QString& text);
    const QString& fullText() const { return m_full; }
    // A text that does not fit first shrinks, down to this share of the label's font, and
    // only then is cut. 1: it never shrinks.
    void setMinimumScale(double scale);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();

    QString m_full;
    // The font set on the label, before any shrinking.
    QFont m_base;
    int m_fullHeight = 0;
    double m_minScale = 1.0;
    bool m_shrinking = false;
};

} // namespace qelt
