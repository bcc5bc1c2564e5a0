#pragma once
// A section card's menu (the ellipsis button and the same entries as its context menu),
// the confirmation of archiving or deleting an item, and the page header's buttons:
// refresh, the archive when the section has one, and the section's proposals chat.

#include "Account/SectionKey.h"

#include <QtCore/QUuid>
#include <QtWidgets/QToolButton>

class QPainter;
class QRectF;

#include <functional>
#include <optional>
#include <vector>

class QMenu;
class QMessageBox;

namespace qelt {

class SectionRefreshButton;

struct SectionMenuItem {
    QUuid id = QUuid::createUuid();
    QString title;
    QString systemImage;
    bool destructive = false;
    std::function<void()> action;

    static SectionMenuItem make(QString title, QString systemImage, bool destructive, std::function<void()> action);
};

// The entries in list order; destructive ones drawn in the danger colour.
QMenu* sectionMenu(const std::vector<SectionMenuItem>& items, QWidget* parent);
// Whether a menu row is destructive, as the menus mark it.
bool isDestructiveEntry(const QAction* action);
// The entries as the widget's context menu; nothing for an empty list.
void sectionContextMenu(QWidget* widget, std::vector<SectionMenuItem> items);

// The card's 28 x 28 ellipsis button, with no menu arrow, never stretched.
class SectionMenuButton final : public QToolButton {
    Q_OBJECT
public:
    static constexpr int side = 28;
    explicit SectionMenuButton(std::vector<SectionMenuItem> items, QWidget* parent = nullptr);
    bool isHovered() const { return m_hover; }
    QSize sizeHint() const override { return QSize(side, side); }
    // The button's face in a 28-point square, for the cards that paint theirs: the
    // 14-point semibold "ellipsis" centred, over a rounded plate of radius 7 while hovered.
    static void paintFace(QPainter& painter, const QRectF& square, bool hover);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_hover = false;
};

// A pending confirmation of a page: archive an item or delete it for good.
struct SectionConfirm {
    enum class Kind { archive, deleteForever };
    Kind kind = Kind::archive;
    QString itemId;

    // "archive:<id>" or "delete:<id>".
    QString id() const;
    friend bool operator==(const SectionConfirm&, const SectionConfirm&) = default;
};

// The alert's title for a pending value; empty for none.
QString sectionConfirmTitle(const std::optional<SectionConfirm>& value);
// Shows the window-modal alert for `value` over `over`: "Отмена" does nothing, the second
// button ("В архив", or the destructive "Удалить") runs `perform` with the value shown;
// `closed` runs whenever the alert closes, whichever way.
QMessageBox* sectionConfirm(QWidget* over, const SectionConfirm& value, const QString& archiveMessage,
                            const QString& deleteForeverMessage, std::function<void(const SectionConfirm&)> perform,
                            std::function<void()> closed = {});

// Refresh, the archive (only with `openArchive`) and the proposals chat, 2 apart.
class SectionHeaderButtons final : public QWidget {
    Q_OBJECT
public:
    SectionHeaderButtons(SectionKey key, bool loading, std::function<void()> refresh,
                         std::function<void()> openArchive, std::function<void()> openProposals,
                         QWidget* parent = nullptr);
    SectionRefreshButton* refreshButton() const { return m_refresh; }
    QAbstractButton* archiveButton() const { return m_archive; }
    QAbstractButton* proposalsButton() const { return m_proposals; }

private:
    SectionRefreshButton* m_refresh = nullptr;
    QAbstractButton* m_archive = nullptr;
    QAbstractButton* m_proposals = nullptr;
};

} // namespace qelt
