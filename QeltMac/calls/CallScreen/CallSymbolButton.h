#pragma once
// The small buttons of the call screen: a symbol at a fixed size on a circle or a rounded
// square, centred in a larger square that takes the clicks; a pill with a symbol and a
// title; a plain text button; a sheet row. All dim while pressed.

#include "CallViews/PressDimStyle.h"
#include "ViewKit/KitIcons.h"

#include <QtGui/QColor>
#include <QtGui/QFont>

namespace qelt {

class CallSymbolButton final : public PressDimButton {
    Q_OBJECT
public:
    struct Look {
        QString symbol;
        double symbolPoints = 18;
        QColor symbolColor = Qt::white;
        // The filled shape behind the symbol; 0: none.
        double shapeSide = 0;
        QColor shapeColor = Qt::transparent;
        // 0: a circle; otherwise a rounded square of that radius.
        double shapeRadius = 0;
        // The click square.
        int side = 44;
        KitIcons::Weight weight = KitIcons::Weight::regular;
    };

    // `label` is the spoken name; `tooltip` shows when not empty.
    CallSymbolButton(Look look, const QString& label, const QString& tooltip = {}, QWidget* parent = nullptr);
    const Look& look() const { return m_look; }
    void setSymbol(const QString& symbol);

protected:
    void paintLabel(QPainter& painter) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    Look m_look;
    bool m_keyboardFocus = false;
};

// A pill: symbol and title in white over a rounded fill, as wide as it is given and at
// least 56 high; the title shrinks to 0.7 of its size before it is cut.
class CallPillButton final : public PressDimButton {
    Q_OBJECT
public:
    CallPillButton(QString symbol, const QString& title, QColor fill, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintLabel(QPainter& painter) override;

private:
    QString m_symbol;
    QColor m_fill;
};

// A text in a colour, with no frame.
class CallTextButton final : public PressDimButton {
    Q_OBJECT
public:
    CallTextButton(const QString& title, QFont font, QColor color, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintLabel(QPainter& painter) override;

private:
    QFont m_font;
    QColor m_color;
};

} // namespace qelt
