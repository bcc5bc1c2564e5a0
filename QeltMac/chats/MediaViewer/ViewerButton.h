#pragma once
// A white symbol button of the always-dark viewer: the arrows sit on a faint white
// disc, the top bar's buttons stand bare. Its tooltip is its accessible name.

#include "ViewKit/KitIcons.h"

#include <QtGui/QColor>
#include <QtWidgets/QAbstractButton>

#include <optional>

namespace qelt {

class ViewerButton : public QAbstractButton {
    Q_OBJECT
public:
    ViewerButton(const QString& symbol, const QString& help, qreal symbolSize, bool disc, QWidget* parent = nullptr);

    const QString& symbol() const { return m_symbol; }
    void setSymbol(const QString& symbol, const QString& help);
    // A disc of this colour in place of the faint white one, hover or not.
    void setDiscColor(const QColor& color);
    // Draws nothing while disabled: a step that is not there is not shown.
    void setVanishesWhenDisabled(bool vanishes);
    // Borderless, the symbol dims while held down; plain (the default), a press changes nothing.
    void setDimsWhenPressed(bool dims) { m_dimsWhenPressed = dims; }
    KitIcons::Weight weight() const { return m_weight; }
    void setWeight(KitIcons::Weight weight);
    // The symbol set in the system font at its size grows with the text scale, in the same
    // frame; off, it keeps its size.
    void setFollowsTextScale(bool follows);
    // The symbol's side as the next paint draws it.
    qreal symbolBox() const;
    QSize sizeHint() const override { return m_disc ? QSize(44, 44) : QSize(34, 34); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    qreal m_symbolSize;
    bool m_disc;
    std::optional<QColor> m_discColor;
    bool m_vanishesWhenDisabled = false;
    bool m_dimsWhenPressed = false;
    bool m_followsTextScale = false;
    KitIcons::Weight m_weight = KitIcons::Weight::regular;
};

} // namespace qelt
