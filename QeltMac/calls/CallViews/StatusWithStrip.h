#pragma once
// The call's status text and the link-quality strip: side by side (centred vertically, 4
// apart, each at its own size) when both fit the width, else the status above the strip
// (centred horizontally, 2 apart). Its size hint is the row.

#include <QtWidgets/QWidget>

namespace qelt {

class StatusWithStrip final : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowSpacing = 4;
    static constexpr int columnSpacing = 2;

    // Takes both as children.
    StatusWithStrip(QWidget* status, QWidget* strip, QWidget* parent = nullptr);

    QWidget* status() const { return m_status; }
    QWidget* strip() const { return m_strip; }
    // The row fits `width`.
    bool fitsRow(int width) const;
    bool isRow() const { return fitsRow(width()); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void arrange();

    QWidget* m_status;
    QWidget* m_strip;
};

} // namespace qelt
