#pragma once
// A grid of equal columns, as many as the width fits at their least width, the items in
// reading order; its height follows its width.

#include <QtWidgets/QLayout>

#include <vector>

namespace qelt {

class FlowGridLayout final : public QLayout {
public:
    FlowGridLayout(int minColumnWidth, int hSpacing, int vSpacing, QWidget* parent = nullptr);
    ~FlowGridLayout() override;

    static int columnsFor(int width, int minColumnWidth, int hSpacing);

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }

private:
    int arrange(const QRect& rect, bool apply) const;

    std::vector<QLayoutItem*> m_items;
    int m_minColumn;
    int m_hSpacing;
    int m_vSpacing;
};

} // namespace qelt
