#pragma once
// A family's announcements: the newest first as the server lists them, each a painted
// card with the author, the time and the whole text; "Опубликовать" floats over the page
// for everyone, and only the empty list's hint differs for an administrator. The page
// marks the section seen once, when it first shows a list. A failed publish keeps its text for
// the next composer. A card's text is selected with the pointer and copied with Ctrl+C.

#include "Admin/AdminPorts.h"
#include "SectionKit/SectionLayout.h"
#include "SectionKit/SectionTextSheet.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QPointer>
#include <QtWidgets/QStyledItemDelegate>

#include "ViewKit/PaintedTextSelection.h"
#include "ViewKit/RowPictures.h"
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <optional>

class QListView;
class QTextLayout;
class QStackedWidget;

namespace qelt {

class PaneNavigator;
class PaneScaffold;
class SectionActionButton;
class SectionEmptyView;
class SectionErrorView;
class SectionHeaderButtons;
class Toast;

class AnnouncementsModel final : public QAbstractListModel {
    Q_OBJECT
public:
    explicit AnnouncementsModel(AnnouncementsPort& port, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    const Announcement* announcement(int row) const;

private:
    AnnouncementsPort& m_store;
};

// A card's parts in a list row `width` wide, shared by painting, sizing and hit tests: the
// section column's card, `gap` below the row's top (14 above the first card, 10 between).
struct AnnouncementCardLayout {
    QRect plate;
    QRect avatar;
    QRect name;
    QRect time;
    QRect text;
    int height = 0; // the row's: the gap and the card
    static int gapAbove(int row)
    {
        return int(row == 0 ? SectionMetrics::topPadding : SectionMetrics::spacing);
    }
    static AnnouncementCardLayout of(const Announcement& announcement, int width,
                                     int gap = int(SectionMetrics::topPadding));
    // The text as the card paints it at the text's width: its lines 3 points apart, its line
    // breaks one character each, so that a position in it is one in the announcement's text.
    static std::unique_ptr<QTextLayout> laidText(const QString& text, int width);
};

class AnnouncementDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit AnnouncementDelegate(QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The authors' photos, each asked once; the initials until one comes.
    const RowPictures& pictures() const { return m_pictures; }
    // The selection painted behind the cards' texts.
    void setSelection(const PaintedTextSelection* selection) { m_selection = selection; }

Q_SIGNALS:
    // An author's photo arrived: the cards paint again.
    void photoArrived();

private:
    RowPictures m_pictures;
    const PaintedTextSelection* m_selection = nullptr;
};

class AnnouncementsView final : public QWidget {
    Q_OBJECT
public:
    struct Links {
        // Whether the signed-in user is an administrator; none: a member.
        std::function<bool()> isAdmin;
        // The section's proposals chat; none: no button.
        std::function<void()> openProposals;
    };

    // `navigator`: the side pane's stack the page is shown in; none outside one.
    AnnouncementsView(std::unique_ptr<AnnouncementsPort> port, Links links, PaneNavigator* navigator = nullptr,
                      QWidget* parent = nullptr);
    ~AnnouncementsView() override;

    // 0 loading, 1 failure, 2 empty, 3 list (tests).
    int shownState() const;
    AnnouncementsPort& port() const { return *m_store; }
    QListView* list() const { return m_list; }
    SectionEmptyView* emptyView() const { return m_empty; }
    SectionHeaderButtons* headerButtons() const { return m_header; }
    PaneScaffold* scaffold() const { return m_scaffold; }
    SectionActionButton* publishButton() const { return m_publish; }
    SectionTextSheet* composer() const { return m_composer; }
    Toast* toast() const { return m_toast; }
    const QString& draft() const { return m_draft; }
    void openComposer();
    // The characters selected in a card's text; empty when none are.
    QString selectedText() const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshState();
    void composed(std::optional<QString> text);
    void copyText(const QPoint& at);
    // The card's text under a viewport point and the gap nearest to it there; `anywhere`
    // also takes a point off the text, for a drag that runs past it.
    struct TextHit {
        const Announcement* announcement = nullptr;
        int at = 0;
    };
    std::optional<TextHit> textAt(const QPoint& point, const Announcement* within = nullptr) const;
    bool selectWithPointer(QEvent* event);

    std::unique_ptr<AnnouncementsPort> m_store;
    Links m_links;
    QStackedWidget* m_stack = nullptr;
    SectionErrorView* m_error = nullptr;
    SectionEmptyView* m_empty = nullptr;
    QListView* m_list = nullptr;
    AnnouncementsModel* m_model = nullptr;
    SectionHeaderButtons* m_header = nullptr;
    PaneScaffold* m_scaffold = nullptr;
    SectionActionButton* m_publish = nullptr;
    QPointer<SectionTextSheet> m_composer;
    Toast* m_toast = nullptr;
    QString m_draft;
    bool m_markedSeen = false;
    PaintedTextSelection m_selection;
    // The text the selection was made in.
    QString m_selectedText;
};

} // namespace qelt
