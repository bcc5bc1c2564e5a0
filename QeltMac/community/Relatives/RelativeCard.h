#pragma once
// One relative on the relatives page: the avatar, the name on one line and a subtitle
// that wraps, a pencil and a chevron, in a card outlined in the person's tint. A click on
// the card opens the relative's page; the pencil and the card's menu edit the person.

#include "Trees/KinTree.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>

#include <functional>

class QLabel;
class QMenu;

namespace qelt {

class IconButton;

class RelativeCard final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinHeight = 52;
    static constexpr int kAvatarSize = 36;

    RelativeCard(const KinPerson& person, const QString& subtitle, std::function<void()> open,
                 std::function<void()> edit, QWidget* parent = nullptr);

    const KinPerson& person() const { return m_person; }
    bool isHovered() const { return m_hover; }
    // The outline's colour: the gender's tint at 40 %.
    QColor outline() const;
    QAbstractButton* openArea() const { return m_open; }
    IconButton* editButton() const { return m_edit; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    QWidget* chevron() const { return m_chevron; }
    // The card's context menu: its one item runs `edit`.
    QMenu* makeMenu();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    KinPerson m_person;
    QString m_titleText;
    std::function<void()> m_editAction;
    bool m_hover = false;
    QAbstractButton* m_open = nullptr;
    IconButton* m_edit = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QWidget* m_chevron = nullptr;
};

} // namespace qelt
