#pragma once
// The administrator's open complaints, one painted card each: what was reported and
// why, its text, author, chat and comment, who complained and how many more did, and
// the resolutions the complaint allows. Deleting asks first, a ban warns; the outcome
// is a notice. The next page comes when the last card shows. A complaint's picture
// opens large in its own sheet. The focused card answers Return by leaving the content
// and Delete by deleting it (after the confirmation).

#include "Admin/AdminPorts.h"
#include "Admin/AdminQueueScreen.h"
#include "Admin/AdminShared.h"
#include "SafetyStores/AdminReport.h"

#include "ViewKit/FormControls.h"
#include "ViewKit/PaintedListAccessible.h"
#include "ViewKit/PaintedTextSelection.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QTimeZone>
#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <QtGui/QStaticText>
#include <QtGui/QTextLayout>
#include <QtWidgets/QDialog>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAbstractItemView;
class QLabel;
class QListView;
class QMenu;
class QPushButton;
class QStackedWidget;

namespace qelt {

class KitSpinner;
class PaneNavigator;
class Toast;
struct KitColors;

// The picture of a reported thing: its thumbnail's full address, only http or https;
// none without one or for an address that does not parse.
std::optional<QUrl> reportPictureAddress(const AdminReport& report);

// One resolution button of a card: the action's title in an outline that is red for what
// takes something away, filled with the hover colour under the pointer.
struct ReportActionButton {
    static QColor outline(AdminReportAction action, const KitColors& colors);
    static QColor fill(bool hovered, const KitColors& colors);
    // `title`, when given, is the action's title laid out in the painter's font.
    static void paint(QPainter& p, const QRect& rect, AdminReportAction action, bool hovered, bool busy,
                      const KitColors& colors, const QStaticText* title = nullptr);
};

// The reported picture large: the kind and reason above it, the picture fitted to the
// area, "Открыть в браузере" for its address and "Готово". Return and Escape close it, as
// every other way out does: `close` is called once.
class ReportMediaSheet final : public QDialog {
    Q_OBJECT
public:
    static inline const QString openLarge = QStringLiteral("Открыть крупно");
    static inline const QString openInBrowser = QStringLiteral("Открыть в браузере");
    static inline const QString done = QStringLiteral("Готово");
    enum class Picture { none, loading, shown, failed };
    using OpenURL = std::function<void(const QUrl&)>;

    // `open` hands an address to the desktop (the default browser when none is given).
    ReportMediaSheet(const AdminReport& report, std::function<void()> close, QWidget* parent = nullptr,
                     OpenURL open = {});

    const QString& reportId() const { return m_reportId; }
    QString title() const { return m_title; }
    Picture picture() const { return m_picture; }
    const QImage& image() const { return m_image; }
    // The rectangle the picture is drawn in, in the picture area; empty without one.
    QRect pictureRect() const;
    QWidget* pictureArea() const;
    QPushButton* browserButton() const { return m_browser; }
    QPushButton* doneButton() const { return m_done; }
    void reject() override;
    // The presenter's close, when it needs the sheet to exist first.
    void setClose(std::function<void()> close) { m_close = std::move(close); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    class Area;
    void finish();
    void showPicture(const QImage& image);

    QString m_reportId;
    QString m_title;
    std::function<void()> m_close;
    Picture m_picture = Picture::none;
    QImage m_image;
    Area* m_area = nullptr;
    KitSpinner* m_spinner = nullptr;
    QPushButton* m_browser = nullptr;
    QPushButton* m_done = nullptr;
    bool m_finished = false;
};

class AdminReportsModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { BusyRole = Qt::UserRole + 1 };
    explicit AdminReportsModel(AdminReportsPort& queue, QObject* parent = nullptr);
    // The complaints, then a row for the next page's spinner while it loads.
    int rowCount(const QModelIndex& parent = {}) const override;
    int reportCount() const;
    bool showsMore() const;
    bool isMoreRow(int row) const { return showsMore() && row == reportCount(); }
    QVariant data(const QModelIndex& index, int role) const override;
    const AdminReport* report(int row) const;
    bool isBusy(int row) const;
    bool isBusy(const QString& id) const;

private:
    AdminReportsPort& m_store;
};

// The card's parts at a width, shared by painting and clicking.
struct AdminReportCard {
    static constexpr int thumbSide = 64;
    // The side of the «photo» symbol a square shows until its picture comes.
    static double thumbSymbolSide();
    QString title;
    QStringList lines; // preview, author, chat, comment: those present
    // The picture's square beside the lines; empty without a picture address.
    QRect thumb;
    // The right end of the title's row, where the time stands; empty without a time.
    QRect stamp;
    static constexpr int stampWidth = 80;
    // The time's tooltip: the full date and the time of day, "5 марта 2026 г. в 17:07".
    static QString stampTip(Date createdAt, const QTimeZone& zone);
    // How far the lines beside the picture stand in; the comment line does not.
    int linesIndent = 0;
    int besideThumb = 0; // how many of the lines stand beside the picture
    QString footer;
    std::optional<QString> more;
    std::vector<std::pair<AdminReportAction, QRect>> buttons;
    // The texts laid out once at their widths, drawn as they stand while scrolling.
    QStaticText titleText, footerText, moreText;
    std::vector<QStaticText> lineTexts;
    // Each line's look: the preview in the body style at most six lines, the author, the chat
    // and "content gone" subdued, the comment in full.
    struct LineLook {
        KitTextStyle style = KitTextStyle::subheadline;
        double opacity = 1;
    };
    std::vector<LineLook> lineLooks;
    static constexpr int previewLines = 6;
    // The reported text laid out for painting and for selecting in it, at most six lines,
    // and where it stands in the card; none without one. `previewCut`: more text follows.
    std::shared_ptr<QTextLayout> preview;
    QRect previewRect;
    bool previewCut = false;
    // The wrapped heights of the title, each line and the footer, for painting.
    int titleHeight = 0;
    std::vector<int> lineHeights;
    // Where each line and the footer start, for painting.
    std::vector<int> lineTops;
    int footerTop = 0;
    int footerHeight = 0;
    int moreTop = 0;
    // The card's box in its row; `height` is the row's, the list's gaps included.
    QRect box;
    int height = 0;
    // What the first row stands lower by, and the last row is taller by.
    int leadIn = 0, leadOut = 0;
    // At the row's width: the column at most 720 wide, its side padding included, centred.
    // While `busy` a spinner stands in the buttons' place.
    static AdminReportCard layout(const AdminReport& report, int width, int leadIn = 0, int leadOut = 0,
                                  bool busy = false);
    static constexpr int busySpinnerHeight = 32;
    bool busy = false;
    QRect spinner;
};

class AdminReportDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    // The next page's row: the gap after the last card, 8 above and below a 16-point
    // spinner, and the list's lower edge.
    static constexpr int moreRowHeight = AdminListColumn::halfGap + 8 + 16 + 8 + AdminListColumn::edge;
    explicit AdminReportDelegate(QObject* parent = nullptr);
    // The spinners of the next page and of the cards being resolved turn while any shows.
    void setSpinning(bool spinning) { m_spin.setTurning(spinning); }
    bool isSpinning() const { return m_spin.isTurning(); }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
    // The card of the row's complaint at the width, laid out once until the list, the width
    // or the text scale changes.
    const AdminReportCard& card(const AdminReport& report, int width) const;
    void forgetCards() { m_cards.clear(); }
    // The list whose first and last cards stand farther from its ends.
    void setModel(const AdminReportsModel* model) { m_model = model; }
    // Where the pointer is in the viewport (none off it): the button under it is lit.
    // True when that changes which button is lit.
    bool setPointer(std::optional<QPoint> at, const QAbstractItemView& view);
    // The lit button: the complaint's id and the action.
    std::optional<std::pair<QString, AdminReportAction>> hovered() const { return m_hovered; }
    // The selection in the reported texts, painted behind them.
    void setSelection(const PaintedTextSelection* selection) { m_selection = selection; }
    // The thumbnail decoded for the address, null while none has come.
    QImage thumbnail(const QUrl& url) const { return m_thumbs.value(url); }

Q_SIGNALS:
    void actionPressed(int row, AdminReportAction action);
    void picturePressed(int row);
    // A thumbnail arrived (or failed): its cards paint again.
    void thumbnailArrived();
    void spun();

private:
    void paintThumb(QPainter& p, const QRect& square, const QUrl& url, const KitColors& colors) const;

    mutable QHash<QString, AdminReportCard> m_cards;
    const AdminReportsModel* m_model = nullptr;
    const PaintedTextSelection* m_selection = nullptr;
    // The buttons' titles laid out once per text scale, by action.
    mutable QHash<int, QStaticText> m_buttonTitles;
    // The readable red of the count line and the colours it was made for.
    mutable std::optional<std::pair<std::pair<QRgb, QRgb>, QColor>> m_countColor;
    mutable double m_cardsScale = 0;
    mutable int m_cardsWidth = -1;
    std::optional<std::pair<QString, AdminReportAction>> m_hovered;
    // Thumbnails asked once per address; a failed one keeps its placeholder.
    mutable QHash<QUrl, QImage> m_thumbs;
    mutable QSet<QUrl> m_asked;
    SpinnerSteps m_spin;
};

// A screen reader reads each complaint with its buttons and its picture inside it, and its menu.
// Its pages: 0 spinner, 1 failure, 2 empty, 3 list, 4 no access.
class AdminReportsScreen final : public AdminQueueScreen {
    Q_OBJECT
public:
    static inline const QString& refreshHelp = AdminRefreshButton::help;

    struct Links {
        // The signed-in user's id; none while nobody is.
        std::function<std::optional<QString>()> me;
        AdminPeopleLinks people;
    };

    AdminReportsScreen(std::unique_ptr<AdminReportsPort> queue, PaneNavigator* navigator, QWidget* parent = nullptr);
    AdminReportsScreen(std::unique_ptr<AdminReportsPort> queue, Links links, PaneNavigator* navigator,
                       QWidget* parent = nullptr);
    ~AdminReportsScreen() override;

    AdminReportsModel* model() const { return m_model; }
    QLabel* failureLabel() const { return m_failure; }
    ReportMediaSheet* mediaSheet() const { return m_sheet; }
    // What a card's button does: at once, after a confirmation, or after a warning.
    void act(const AdminReport& report, AdminReportAction action);
    // Opens the complaint's picture large; nothing without a picture address.
    void viewPicture(const AdminReport& report);
    // The card's menu: its resolutions, the author's "Написать" and "Профиль", and
    // "Открыть крупно"; empty while it is resolved.
    std::unique_ptr<QMenu> cardMenu(int row);
    // The author's private chat, and the author's card.
    void writeToAuthor(const AdminReport& report);
    void openAuthor(const AdminReport& report);
    // The characters selected in a card's reported text; empty when none are.
    QString selectedText() const;
    // Where the sheet sends an address (the default browser by default).
    void setOpenURL(ReportMediaSheet::OpenURL open) { m_openURL = std::move(open); }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<PaintedListRow> accessibleRows() const override;
    void pressPart(const QString& rowId, const QString& partId) override;
    std::optional<QString> cardId(int row) const override;
    void popupMenu(int row, const QPoint& globalPos) override;

    void refreshState();
    void resolve(AdminReport report, AdminReportAction action);
    void pageIfAtEnd();
    // The gap of a card's reported text nearest to a viewport point: over the text, or
    // anywhere once `within` (the complaint the selection is in) is given.
    std::optional<std::pair<const AdminReport*, int>> previewAt(const QPoint& point,
                                                                const AdminReport* within = nullptr) const;
    bool selectWithPointer(QEvent* event);

    std::unique_ptr<AdminReportsPort> m_store;
    Links m_links;
    QPointer<PaneNavigator> m_navigator;
    DirectChatPort* m_chats = nullptr;
    QLabel* m_failure = nullptr;
    AdminReportsModel* m_model = nullptr;
    QPointer<ReportMediaSheet> m_sheet;
    ReportMediaSheet::OpenURL m_openURL;
    AdminReportDelegate* m_delegate = nullptr;
    PaintedTextSelection m_selection;
    // The reported text the selection was made in.
    QString m_selectedText;
};

} // namespace qelt
