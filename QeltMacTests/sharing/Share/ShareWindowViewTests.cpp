/*
 * Drives ShareWindowView and its parts over a working MacShareModel, with FakePreparer standing in
 * for media work. A test changes the model or sends clicks and keys, then reads the window back
 * through its rows, geometry, accessible names or painted pixels. The fixture's open() saves a
 * snapshot, starts the model from it and waits for the window to be exposed; later layout changes
 * need processEvents() before they are measured. Pixel tests render a widget into an image and
 * compare it with a symbol drawn by the kit or with a computed colour. The thumbnail tests need no
 * model and wait for images loaded on a worker.
 */
#include "Extension/ShareComponents.h"
#include "Extension/ShareWindowView.h"
#include "ViewKit/LineLimitedLabel.h"
#include "Share/ShareRules.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/KitSpinner.h"
#include "ViewKit/SearchField.h"
#include "ViewKit/ViewTheme.h"

#include "ShareTestParts.h"

#include <QtGui/QAccessible>
#include <QtGui/QImageWriter>
#include <QtGui/QPainter>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>
#include <gtest/gtest.h>

#include <cmath>

using namespace qelt;
using namespace qelt::test;

namespace {

// Headings, problem lines and status lines are rows as well, so an expected list has to name them
// along with the chats.
QStringList rowTexts(const ShareWindowView& window)
{
    QStringList out;
    for (const ShareListRow& row : window.listModel()->rows())
        out << row.text;
    return out;
}

bool hasKind(const ShareWindowView& window, ShareListRow::Kind kind)
{
    for (const ShareListRow& row : window.listModel()->rows())
        if (row.kind == kind)
            return true;
    return false;
}

class ShareWindowViewTest : public ::testing::Test {
protected:
    // The snapshot must be on disk before start(), which is handed what snapshot() loads. With
    // signedIn false nothing is saved and the model starts signed out. The ASSERT at the end
    // leaves only this function on failure, not the test that called it.
    void open(std::vector<ChatSummary> chats, std::vector<MyChatActivity> activity = {}, bool signedIn = true)
    {
        if (signedIn)
            folder.signIn(QStringLiteral("u1"), std::move(chats), std::move(activity));
        model = std::make_unique<MacShareModel>(folder.deps(media, &handOffs));
        model->start(folder.snapshot());
        // The last argument answers whether the look is dark; here it is light throughout.
        window = std::make_unique<ShareWindowView>(*model, nullptr, [] { return false; });
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // For a look at the window: QELT_SHARE_SHOTS names a folder.
    void shot(const QString& name)
    {
        // With the variable unset or empty nothing is grabbed, so ordinary runs write no pictures.
        const QString folderPath = qEnvironmentVariable("QELT_SHARE_SHOTS");
        if (!folderPath.isEmpty())
            window->grab().save(folderPath + u'/' + name + QStringLiteral(".png"));
    }

    ShareFolder folder;
    FakePreparer media;
    int handOffs = 0;
    // The window is built over a reference to the model, and the model over pointers to media and
    // handOffs. In this order the fixture's end takes the window down first, then the model, then
    // what it points to.
    std::unique_ptr<MacShareModel> model;
    std::unique_ptr<ShareWindowView> window;
};

} // namespace

TEST(ShareChatAvatar, InitialsTakeWholeLettersOfTheFirstTwoWords)
{
    // Words are parted by spaces: two in a row make no empty word, while a tab parts nothing, so
    // "анна\tпетрова" is one word with one initial. A letter here is what a reader sees as one:
    // «𝔸» takes two UTF-16 units and the thumb with its skin tone four, so cutting by unit would
    // break both.
    struct Case {
        QString title;
        QString initials;
    } cases[] = {
        {QStringLiteral("анна петровна иванова"), QStringLiteral("АП")},
        {QStringLiteral("мама"), QStringLiteral("М")},
        {QStringLiteral("анна  петрова"), QStringLiteral("АП")},
        {QStringLiteral("анна\tпетрова"), QStringLiteral("А")},
        {QStringLiteral("Чат"), QStringLiteral("Ч")},
        // A letter outside the basic plane and an emoji with its modifier stay whole.
        {QStringLiteral("𝔸лекс 👍🏽друг"), QStringLiteral("𝔸👍🏽")},
        {QStringLiteral("straße"), QStringLiteral("S")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShareChatAvatar::initials(c.title), c.initials) << c.title.toStdString();
}

TEST_F(ShareWindowViewTest, TheListShowsLoadingNoMatchAndSections)
{
    // Signed in with no chats kept: the list says that they are loading and not that nothing was
    // found.
    open({});
    EXPECT_EQ(rowTexts(*window), QStringList{ShareTexts::loadingChats});
    // The entry's name, ending in the name the desktop would otherwise add after it.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Отправить в VAMO"));
    // Blanks count as no search, so the rows stay the same, yet the field is not empty and its
    // clear button shows.
    window->search()->setText(QStringLiteral("   "));
    EXPECT_EQ(rowTexts(*window), QStringList{ShareTexts::loadingChats});
    EXPECT_TRUE(window->search()->clearButton()->isVisibleTo(window.get()));
    window->search()->setText(QString());
    EXPECT_FALSE(window->search()->clearButton()->isVisibleTo(window.get()));

    model.reset();
    window.reset();
    // Activity for "b" lifts it into the frequent section. It is not repeated under recent, where
    // the other two keep their order.
    open({shareChat(QStringLiteral("a"), QStringLiteral("Анна"), QStringLiteral("direct")),
          shareChat(QStringLiteral("b"), QStringLiteral("Семья")), shareChat(QStringLiteral("c"), QStringLiteral("Работа"))},
         {MyChatActivity{QStringLiteral("b"), 4, std::nullopt}});
    shot(QStringLiteral("chats"));
    EXPECT_EQ(rowTexts(*window), (QStringList{ShareTexts::frequent, QStringLiteral("Семья"), ShareTexts::recent,
                                              QStringLiteral("Анна"), QStringLiteral("Работа")}));
    window->search()->setText(QStringLiteral("зз"));
    EXPECT_EQ(rowTexts(*window), QStringList{ShareTexts::nothingFound});
    shot(QStringLiteral("no-match"));
    // Capitals match «Анна». The frequent heading is gone, as a section without a matching chat is
    // left out.
    window->search()->setText(QStringLiteral("АН"));
    EXPECT_EQ(rowTexts(*window), (QStringList{ShareTexts::recent, QStringLiteral("Анна")}));
}

// The lines above the chats (problems, the copying line) and a choice change their own rows:
// the chats are not laid out again, the list stays where it was scrolled, and the rows are
// those of a window opened afresh over the same model.
TEST_F(ShareWindowViewTest, ProblemsTheCopyingLineAndAChoiceLeaveTheChatsWhereTheyAre)
{
    std::vector<ChatSummary> chats;
    for (int i = 0; i < 40; ++i)
        chats.push_back(shareChat(QStringLiteral("c%1").arg(i), QStringLiteral("Чат %1").arg(i, 2, 10, QChar(u'0'))));
    open(chats);
    // Kind, text and choice go into one string per row, so comparing two lists notices a change in
    // any of them.
    auto rowsOf = [](const ShareWindowView& w) {
        QStringList out;
        for (const ShareListRow& row : w.listModel()->rows())
            out << QStringLiteral("%1 %2%3").arg(int(row.kind)).arg(row.text, row.selected ? QStringLiteral(" ✓") : QString());
        return out;
    };
    // The reference is a second window, built from nothing over the same model and dropped again.
    // Its rows come from a full build, while those of the window under test were changed step by
    // step.
    auto asFresh = [&] {
        ShareWindowView fresh(*model, nullptr, [] { return false; });
        return rowsOf(fresh);
    };
    QCoreApplication::processEvents();
    QScrollBar* scroll = window->list()->verticalScrollBar();
    // The layout must be done for the range to be known. setValue() clamps, so with a shorter
    // range the list could not be put at 300 and the check at the end would mean nothing.
    ASSERT_GT(scroll->maximum(), 300);
    scroll->setValue(300);
    // Attached after open(), so the first filling is not counted. A count that stays at 0 shows
    // that rows were inserted, removed or changed in place.
    QSignalSpy resets(window->listModel(), &QAbstractItemModel::modelReset);

    const std::optional<QString> staging = model->beginCopying();
    ASSERT_TRUE(staging);
    EXPECT_EQ(rowsOf(*window), asFresh());
    EXPECT_EQ(window->listModel()->rows().front().kind, ShareListRow::Kind::copying);
    QCoreApplication::processEvents();
    // The copying row's spinner is a widget laid over the list and not part of the row's painting.
    // It has to be moved along with row 0, which the events processed above allow for.
    const auto spinners = window->list()->viewport()->findChildren<KitSpinner*>();
    ASSERT_EQ(spinners.size(), 1);
    EXPECT_TRUE(spinners.front()->isVisible());
    // Both rectangles are in viewport coordinates, so the check holds even though the scrolled
    // list has row 0 above its visible part.
    EXPECT_TRUE(window->list()->visualRect(window->listModel()->index(0)).contains(spinners.front()->geometry().center()));

    model->toggle(QStringLiteral("c05"));
    model->toggle(QStringLiteral("c07"));
    model->toggle(QStringLiteral("c05"));
    EXPECT_EQ(rowsOf(*window), asFresh());
    // Ends the copying. The oversized a.iso and the trailing count of 1 give a problem line each,
    // so two problems stand where the copying line was, with the chats' heading after them.
    model->setIncoming({}, QStringLiteral("текст"), {{QStringLiteral("a.iso"), 30'000'000}}, 1);
    EXPECT_EQ(rowsOf(*window), asFresh());
    EXPECT_EQ(window->listModel()->rows()[0].kind, ShareListRow::Kind::problem);
    EXPECT_EQ(window->listModel()->rows()[1].kind, ShareListRow::Kind::problem);
    EXPECT_EQ(window->listModel()->rows()[2].kind, ShareListRow::Kind::heading);
    QCoreApplication::processEvents();
    // The pointer taken earlier is used again, so the spinner is expected to be hidden and kept
    // when its row goes.
    EXPECT_FALSE(spinners.front()->isVisible());
    EXPECT_EQ(resets.size(), 0);
    EXPECT_EQ(scroll->value(), 300);

    // A search is a new list of chats.
    window->search()->setText(QStringLiteral("Чат 0"));
    EXPECT_EQ(rowsOf(*window), asFresh());
    // One reset for the whole search; the windows made by asFresh() have list models of their own,
    // which this spy does not see.
    EXPECT_EQ(resets.size(), 1);
}

TEST_F(ShareWindowViewTest, ALongProblemLineWrapsToTheListsWidth)
{
    open({shareChat(QStringLiteral("a"), QStringLiteral("Анна"))});
    const QString name = QStringLiteral("очень длинное имя файла из отпуска на море прошлым летом с друзьями.iso");
    model->setIncoming({}, QString(), {{name, 3'000'000'000LL}}, 0);
    QCoreApplication::processEvents();
    ASSERT_EQ(window->listModel()->rows().front().kind, ShareListRow::Kind::problem);
    const QString text = window->listModel()->rows().front().text;
    QListView* list = window->list();
    const QFontMetrics metrics(ViewTheme::current().styleFont(KitTextStyle::subheadline));
    // Measured afresh at each call, so it follows the window's later resize.
    const auto height = [&] { return list->visualRect(window->listModel()->index(0)).height(); };
    // The text's width is the viewport's less 32 points of side room. The row height is checked
    // against the same wrapping the font metrics give for that width.
    const int room = list->viewport()->width() - 32;
    ASSERT_GT(metrics.horizontalAdvance(text), room); // longer than one line
    // A lower bound: besides the text and 8 points around it, the first row also carries the
    // list's blank space at the top.
    EXPECT_GE(height(), metrics.boundingRect(QRect(0, 0, room, 100000), Qt::TextWordWrap, text).height() + 8);
    EXPECT_GT(height(), metrics.height() + 8);
    shot(QStringLiteral("problem-wrapped"));
    // Wider, it takes fewer lines.
    const int narrow = height();
    // Row heights depend on the viewport's width, so the resize has to make the view ask for them
    // again. With the old heights kept, the row would stay as tall as before.
    window->resize(1400, window->height());
    QCoreApplication::processEvents();
    EXPECT_LT(height(), narrow);
}

// A problem line is set in the system's red, in either look, not in the theme's warning colour.
TEST_F(ShareWindowViewTest, AProblemLineIsInTheSystemRed)
{
    open({shareChat(QStringLiteral("a"), QStringLiteral("Анна"))});
    model->setIncoming({}, QString(), {{QStringLiteral("a.iso"), 3'000'000'000LL}}, 0);
    QCoreApplication::processEvents();
    ASSERT_EQ(window->listModel()->rows().front().kind, ShareListRow::Kind::problem);
    const QModelIndex index = window->listModel()->index(0);
    const QRect rect = window->list()->visualRect(index);
    for (const bool dark : {false, true}) {
        // The delegate is painted directly, once for each look, since the open window is fixed to
        // the light one.
        ShareChatRowDelegate delegate(nullptr, [dark] { return dark; });
        QImage image(rect.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            QStyleOptionViewItem option;
            // The row's rectangle is moved to the origin, because the image holds this row alone.
            option.rect = QRect(QPoint(0, 0), rect.size());
            delegate.paint(&painter, option, index);
        }
        // The glyphs' fullest pixel: the one farthest from the white behind them.
        QColor ink(Qt::white);
        int farthest = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Red is left out of the distance, as white and red ink are both high in it. Pure
                // red (255, 0, 0) scores 255 + 255 = 510 and white 0, so the blended edges of the
                // glyphs fall in between.
                const int away = (255 - c.green()) + (255 - c.blue());
                if (away > farthest) {
                    farthest = away;
                    ink = c;
                }
            }
        const QColor red = systemColor(SystemColor::red, dark);
        // A thin stroke may not cover any pixel fully, so a small rest of the white is allowed
        // for.
        EXPECT_NEAR(ink.red(), red.red(), 12) << dark;
        EXPECT_NEAR(ink.green(), red.green(), 12) << dark;
        EXPECT_NEAR(ink.blue(), red.blue(), 12) << dark;
    }
}

// The list has 6 blank points above its first row and below its last, inside what scrolls.
TEST_F(ShareWindowViewTest, TheListIsPaddedAboveItsFirstRowAndBelowItsLast)
{
    open({shareChat(QStringLiteral("a"), QStringLiteral("Анна")), shareChat(QStringLiteral("b"), QStringLiteral("Семья")),
          shareChat(QStringLiteral("c"), QStringLiteral("Работа"))});
    QListView* list = window->list();
    const int count = window->listModel()->rowCount();
    ASSERT_EQ(count, 4); // heading, then three chats
    const auto rect = [&](int row) { return list->visualRect(window->listModel()->index(row)); };
    const QFontMetrics metrics(ViewTheme::current().styleFont(KitTextStyle::subheadline));
    // The row itself starts at 0: the blank space is part of the first row's height and not a
    // margin of the view, so it scrolls away with the row.
    EXPECT_EQ(rect(0).top(), 0);
    // The heading's own height is its font's plus 14; the last 6 is the list's top space.
    EXPECT_EQ(rect(0).height(), metrics.height() + 14 + 6);
    EXPECT_EQ(rect(1).height(), ShareChatRowDelegate::rowHeight);
    EXPECT_EQ(rect(count - 1).height(), ShareChatRowDelegate::rowHeight + 6);
    // content() takes the added space off again, giving the part to paint in: row 0 starts 6
    // lower, and the last row ends 6 higher. Code that paints or places something in a row has to
    // go through it, or the end rows sit off centre.
    EXPECT_EQ(ShareChatRowDelegate::content(rect(0), 0, count), rect(0).adjusted(0, 6, 0, 0));
    EXPECT_EQ(ShareChatRowDelegate::content(rect(count - 1), count - 1, count), rect(count - 1).adjusted(0, 0, 0, -6));
    // A lone row takes both.
    window->search()->setText(QStringLiteral("зз"));
    // The no-match line is first and last at once, so it is 6 + 6 = 12 taller than its own height.
    EXPECT_EQ(rect(0).height(), metrics.height() + 48 + 12);
}

TEST_F(ShareWindowViewTest, ChoosingChatsFillsTheNamesLineAndEnablesSend)
{
    open({shareChat(QStringLiteral("a"), QStringLiteral("Анна"), QStringLiteral("direct")),
          shareChat(QStringLiteral("b"), QStringLiteral("Семья"))});
    const std::optional<QString> staging = model->beginCopying();
    ASSERT_TRUE(staging);
    EXPECT_TRUE(hasKind(*window, ShareListRow::Kind::copying));
    EXPECT_TRUE(window->thumbnail()->isSpinning());
    // Setting the items ends the copying: its row goes and the badge takes the number of items,
    // three here.
    model->setIncoming({folder.stage(*staging, QStringLiteral("a.pdf"), ShareKind::file),
                        folder.stage(*staging, QStringLiteral("b.pdf"), ShareKind::file),
                        folder.stage(*staging, QStringLiteral("c.pdf"), ShareKind::file)},
                       std::nullopt, {}, 0);
    EXPECT_FALSE(hasKind(*window, ShareListRow::Kind::copying));
    EXPECT_EQ(window->thumbnail()->badge(), 3);
    EXPECT_EQ(window->thumbnail()->placeholderName(), QStringLiteral("Файл"));
    // The painted count reaches a reader.
    EXPECT_EQ(window->thumbnail()->accessibleName(), QStringLiteral("Файл, 3"));
    // With nothing chosen the line holds a single space, not an empty text.
    EXPECT_EQ(window->namesLine()->text(), QStringLiteral(" "));
    EXPECT_FALSE(window->sendButton()->isEnabled());

    // Rows: recent heading, Анна, Семья; clicking takes the whole row.
    const QRect second = window->list()->visualRect(window->listModel()->index(2));
    // A third of the width right of the centre is five sixths of the way across, far from the
    // avatar and the title, so the hit area must be the whole row.
    QTest::mouseClick(window->list()->viewport(), Qt::LeftButton, {}, second.center() + QPoint(second.width() / 3, 0));
    const QRect first = window->list()->visualRect(window->listModel()->index(1));
    QTest::mouseClick(window->list()->viewport(), Qt::LeftButton, {}, first.center());
    // The choice keeps the order of the clicks, «Семья» before «Анна», although the rows stand the
    // other way round. The names line follows the same order.
    EXPECT_EQ(model->selected(), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    EXPECT_EQ(window->namesLine()->text(), QStringLiteral("Семья, Анна"));
    EXPECT_TRUE(window->sendButton()->isEnabled());
    // The choice is put into words for a screen reader, and toggling the chat takes them out
    // again.
    EXPECT_EQ(window->listModel()->index(1).data(Qt::AccessibleTextRole).toString(), QStringLiteral("Анна, выбран"));
    model->toggle(QStringLiteral("a"));
    EXPECT_EQ(window->listModel()->index(1).data(Qt::AccessibleTextRole).toString(), QStringLiteral("Анна"));
    shot(QStringLiteral("selection"));
}

// Many chats chosen: their names take two lines at most, the second ending with «…».
TEST_F(ShareWindowViewTest, TheNamesLineKeepsToTwoLines)
{
    std::vector<ChatSummary> chats;
    for (int i = 0; i < 24; ++i)
        chats.push_back(shareChat(QString::number(i), QStringLiteral("Садовое товарищество %1").arg(i)));
    open(chats);
    const int line = QFontMetrics(window->namesLine()->font()).lineSpacing();
    model->toggle(QStringLiteral("0"));
    QCoreApplication::processEvents();
    EXPECT_EQ(window->namesLine()->shownLines(), QStringList{QStringLiteral("Садовое товарищество 0")});
    // Together with the one above, all 24 chats are chosen, far more than two lines of names can
    // hold.
    for (int i = 1; i < 24; ++i)
        model->toggle(QString::number(i));
    QCoreApplication::processEvents();
    const QStringList shown = window->namesLine()->shownLines();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[1].endsWith(QStringLiteral("…"))) << shown[1].toStdString();
    // The first line is an unchanged start of the full text, so the shortening touches the second
    // line alone.
    EXPECT_TRUE(window->namesLine()->text().startsWith(shown[0]));
    EXPECT_EQ(window->namesLine()->height(), 2 * line);
}

TEST_F(ShareWindowViewTest, SignedOutShowsThePanelAndReturnCloses)
{
    // No snapshot is saved here, so the sign-in panel takes the place of the search field and the
    // list.
    open({}, {}, false);
    EXPECT_FALSE(window->showsList());
    EXPECT_FALSE(window->search()->isVisibleTo(window.get()));
    EXPECT_TRUE(window->signInPanel()->isVisibleTo(window.get()));
    const QList<QLabel*> labels = window->signInPanel()->findChildren<QLabel*>();
    QStringList texts;
    for (QLabel* l : labels)
        texts << l->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Войдите в VAMO на этом компьютере")));
    shot(QStringLiteral("signed-out"));
    // Return has nothing to send when signed out, so it closes the share as cancelled.
    QTest::keyClick(window.get(), Qt::Key_Return);
    EXPECT_EQ(model->closing(), MacShareModel::Closing::cancelled);
}

namespace {

// The larger side of the ink in an image: a symbol's drawn extent.
int inkExtent(const QImage& image)
{
    // The bounds start inside out, so the first inked pixel sets all four. If none is found, right
    // stays -1 and the extent is 0. Both end pixels count, hence the + 1: ink from column 3 to
    // column 7 is 5 wide.
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() > 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    return right < 0 ? 0 : std::max(right - left, bottom - top) + 1;
}

// How many pixels of an image are mostly opaque: a symbol's inked area.
int inkArea(const QImage& image)
{
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            inked += image.pixelColor(x, y).alpha() > 128 ? 1 : 0;
    return inked;
}

// The extent of a system symbol set in a font of `points`, as the kit draws one.
int symbolExtent(const QString& symbol, double points)
{
    // The box may be a fraction of a pixel, so the image is rounded up to hold it whole, while the
    // symbol is painted in the exact box.
    const int side = int(std::ceil(KitIcons::boxFor(points)));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    KitIcons::paint(p, symbol, QRectF(0, 0, KitIcons::boxFor(points), KitIcons::boxFor(points)), Qt::black);
    // Painting has to be finished before the pixels are read.
    p.end();
    return inkExtent(image);
}

} // namespace

// The send button's plane is a symbol of the 12-point font.
TEST_F(ShareWindowViewTest, TheSendPlaneIsAsLargeAsItsFont)
{
    open({shareChat(QStringLiteral("a"), QStringLiteral("Анна"))});
    // Taken at a device pixel ratio of 1, so a pixel is a point and the extent compares with
    // symbolExtent(), which draws at that scale as well.
    const QImage plane = window->sendButton()->icon().pixmap(window->sendButton()->iconSize(), 1.0).toImage();
    EXPECT_NEAR(inkExtent(plane), symbolExtent(QStringLiteral("paperplane.fill"), 12), 1);
}

// The sign-in panel's symbol is one of the 44-point font.
TEST_F(ShareWindowViewTest, TheSignInSymbolIsAsLargeAsItsFont)
{
    open({}, {}, false);
    ASSERT_TRUE(window->signInPanel());
    QWidget* glyph = window->signInPanel()->findChild<QWidget*>(QStringLiteral("signInSymbol"));
    ASSERT_TRUE(glyph);
    QImage drawn(glyph->size(), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    // DrawChildren without the window background leaves the ground transparent. inkExtent() goes
    // by alpha, so a filled ground would count as ink over the whole widget.
    glyph->render(&drawn, {}, {}, QWidget::DrawChildren);
    EXPECT_NEAR(inkExtent(drawn), symbolExtent(QStringLiteral("person.crop.circle.badge.exclamationmark"), 44), 1);
}

TEST_F(ShareWindowViewTest, TheCloseSymbolIsSemibold)
{
    // The 13-point "xmark" of the header is semibold: more ink than at the regular weight.
    open({shareChat(QStringLiteral("a"), QStringLiteral("Анна"))});
    IconButton* close = window->closeButton();
    EXPECT_EQ(close->weight(), KitIcons::Weight::semibold);
    const QColor ground = ViewTheme::current().colors().background;
    const auto inked = [&] {
        // Filled with the theme's background, so that a pixel the symbol does not touch adds
        // nothing to the sum.
        QImage image(close->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(ground);
        close->render(&image, {}, {}, QWidget::DrawChildren);
        // The summed difference from the ground: a wider stroke covers more of it.
        qint64 ink = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                ink += std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) +
                       std::abs(c.blue() - ground.blue());
            }
        return ink;
    };
    // Measured before the weight is changed, as inked() draws the button as it is at that moment.
    const qint64 semibold = inked();
    close->setWeight(KitIcons::Weight::regular);
    // Asks for at least 5 % more, so a difference of a few edge pixels would not pass for a
    // heavier stroke.
    EXPECT_GT(semibold, inked() * 1.05);
}

// The header's close symbol is in the secondary text colour, as the search's magnifier is.
TEST_F(ShareWindowViewTest, TheCloseSymbolIsInTheSecondaryTextColour)
{
    open({shareChat(QStringLiteral("a"), QStringLiteral("Анна"))});
    IconButton* close = window->closeButton();
    const KitColors& colors = ViewTheme::current().colors();
    const QColor ground = colors.background;
    QImage image(close->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(ground);
    close->render(&image, {}, {}, QWidget::DrawChildren);
    // The stroke's fullest pixel: the symbol's colour over the ground.
    QColor ink = ground;
    int most = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int away = std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green())
                + std::abs(c.blue() - ground.blue());
            if (away > most) {
                most = away;
                ink = c;
            }
        }
    // The kit's icon buttons draw their symbol at 0.85.
    const QColor symbol = withOpacity(colors.textSecondary, 0.85);
    const auto over = [&](int fore, int back) { return int(std::lround(back + (fore - back) * symbol.alphaF())); };
    EXPECT_NEAR(ink.red(), over(symbol.red(), ground.red()), 3);
    EXPECT_NEAR(ink.green(), over(symbol.green(), ground.green()), 3);
    EXPECT_NEAR(ink.blue(), over(symbol.blue(), ground.blue()), 3);
}

TEST_F(ShareWindowViewTest, TheOverlayCoversASendAndEscapeCancelsItWithoutClosing)
{
    open({shareChat(QStringLiteral("a"), QStringLiteral("Анна"))});
    // A share below 0 or above 1 is held to the ends of the bar, which runs from 0 to 1000: -0.2
    // shows as 0, and 1.7 further down as 1000.
    model->setProgress(ShareProgress{-0.2, QStringLiteral("Готовим…")});
    EXPECT_TRUE(window->overlay()->isVisible());
    EXPECT_EQ(window->overlay()->barValue(), 0);
    EXPECT_FALSE(window->closeButton()->isEnabled());
    model->setProgress(ShareProgress{1.7, QStringLiteral("Готовим 2 из 3…")});
    EXPECT_EQ(window->overlay()->barValue(), 1000);
    EXPECT_EQ(window->overlay()->label(), QStringLiteral("Готовим 2 из 3…"));
    model->setProgress(ShareProgress{0.4, QStringLiteral("Готовим 2 из 3…")});
    shot(QStringLiteral("sending"));
    // Escape means two things. While a send is under way it drops the progress and leaves the
    // share open; the next one, with no send left, closes it.
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(model->progress());
    EXPECT_FALSE(window->overlay()->isVisible());
    EXPECT_FALSE(model->closing());
    EXPECT_TRUE(window->closeButton()->isEnabled());
    // Without a send under way Escape closes the share.
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_EQ(model->closing(), MacShareModel::Closing::cancelled);
}

TEST_F(ShareWindowViewTest, TheSendingCardsShadowSpreadsEvenlyAllRound)
{
    open({shareChat(QStringLiteral("a"), QStringLiteral("Анна"))});
    model->setProgress(ShareProgress{0.5, QStringLiteral("Готовим…")});
    // An empty name matches any widget, so the card is found as the overlay's first direct child.
    // Another direct child placed before it would be measured in its stead.
    QWidget* card = window->overlay()->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(card, nullptr);
    const QImage image = window->overlay()->grab().toImage();
    const double scale = image.devicePixelRatio();
    const QRect c = card->geometry();
    // Takes points and reads pixels: on a screen with a ratio of 2, point 50 is pixel 100. The
    // grab has the screen's ratio, while the card's geometry is in points.
    const auto lightness = [&](int x, int y) { return image.pixelColor(int(x * scale), int(y * scale)).lightness(); };
    // QRect's bottom() and right() name the last row and column inside the card, so 5 beyond them
    // and 5 before top() and left() lie equally far from its edge. That makes the four samples
    // comparable.
    const int x = c.center().x(), y = c.center().y();
    // As deep above as below and on either side, and deeper than the dim far from the card.
    const int above = lightness(x, c.top() - 5), below = lightness(x, c.bottom() + 5);
    const int left = lightness(c.left() - 5, y), right = lightness(c.right() + 5, y);
    EXPECT_LE(std::abs(above - below), 2) << above << " " << below;
    EXPECT_LE(std::abs(left - right), 2) << left << " " << right;
    EXPECT_LE(std::abs(above - left), 2) << above << " " << left;
    // Thirty points out is the plain dim of the overlay. Five points out must be at least 5 levels
    // of 255 darker, which rules out a card with no shadow.
    EXPECT_LT(above, lightness(x, c.top() - 30) - 4);
    // Nothing of it reaches past 12.
    EXPECT_EQ(lightness(x, c.top() - 14), lightness(x, c.top() - 30));
}

// The card's shadow is black at 0.33 blurred 12: at the card's edge about half of it shows,
// and outward it fades with every point, not in flat steps to a hard end.
TEST_F(ShareWindowViewTest, TheSendingCardsShadowIsHalfDeepAtTheEdgeAndFadesSmoothly)
{
    open({shareChat(QStringLiteral("a"), QStringLiteral("Анна"))});
    model->setProgress(ShareProgress{0.5, QStringLiteral("Готовим…")});
    QWidget* card = window->overlay()->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(card, nullptr);
    const QImage image = window->overlay()->grab().toImage();
    const double scale = image.devicePixelRatio();
    const QRect c = card->geometry();
    const int x = c.center().x();
    const auto value = [&](int y) { return image.pixelColor(int(x * scale), int(y * scale)).valueF(); };
    const double far = value(c.top() - 40);
    // The brightness far away is the divisor below, so it must not be black.
    ASSERT_GT(far, 0);
    // The shadow's own opacity at a distance above the card: how much darker than far away.
    std::vector<double> shade;
    // Black at opacity a turns a brightness v into v × (1 - a), so 1 - value / far gives back a.
    // With 0.60 far away and 0.50 near the card it is about 0.17, half of 0.33.
    for (int d = 1; d <= 16; ++d)
        shade.push_back(1 - value(c.top() - d) / far);
    // Half of 0.33 is 0.165; the two bounds leave about 0.116 to 0.215 around it.
    EXPECT_GT(shade[0], 0.33 * 0.35);
    EXPECT_LT(shade[0], 0.33 * 0.65);
    for (size_t i = 1; i < shade.size(); ++i) {
        // Each step must be fainter than the one before while there is something to see. Below
        // 0.02 the 8-bit colours are too coarse for that, and two neighbouring points may come out
        // equal.
        if (shade[i - 1] > 0.02) {
            EXPECT_LT(shade[i], shade[i - 1]) << "point " << i + 1;
        }
    }
    EXPECT_LT(shade.back(), 0.01);
}

// A failure in the server's words is shown as written, whatever it looks like.
TEST_F(ShareWindowViewTest, AFailureAlertShowsMarkupInTheServersWordsAsText)
{
    open({shareChat(QStringLiteral("a"), QStringLiteral("Анна"))});
    const QString failure = QStringLiteral("Файл <b>отклонён</b>");
    model->setError(failure);
    ASSERT_TRUE(window->alert());
    // Qt's own object name for the message box's informative line, not one set by the window.
    auto* line = window->alert()->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_TRUE(line);
    // Compares what a screen reader is given, tags included, and not just the string that was set.
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(line);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->text(QAccessible::Name), failure);
    // A later failure takes the same line, still as written.
    model->setError(QStringLiteral("<i>Нет места</i>"));
    // Read through the interface taken before the second failure, so the open alert's label is
    // expected to be changed and not replaced by another alert's.
    EXPECT_EQ(read->text(QAccessible::Name), QStringLiteral("<i>Нет места</i>"));
}

TEST_F(ShareWindowViewTest, AFailureAlertClosesTheShareOnlyWhenItMust)
{
    open({shareChat(QStringLiteral("a"), QStringLiteral("Анна"))});
    model->toggle(QStringLiteral("a"));
    model->setError(QStringLiteral("Не удалось подготовить отправку. Попробуйте ещё раз."));
    ASSERT_TRUE(window->alert());
    EXPECT_EQ(window->alert()->text(), ShareTexts::notSent);
    EXPECT_EQ(window->alert()->informativeText(), QStringLiteral("Не удалось подготовить отправку. Попробуйте ещё раз."));
    shot(QStringLiteral("failure"));
    window->alert()->buttons().first()->click();
    // Dismissing the alert clears the error and nothing else. The chosen chat stays, so the user
    // can send again.
    EXPECT_FALSE(model->error());
    EXPECT_FALSE(model->closing());
    EXPECT_EQ(model->selected(), QStringList{QStringLiteral("a")});

    const std::optional<QString> staging = model->beginCopying();
    // Copying ended with no items, no text and no problems to list, so there is nothing to share.
    // An alert appears for this too, but here dismissing it closes the share and removes the
    // staging folder made by beginCopying().
    model->setIncoming({}, std::nullopt, {}, 0);
    ASSERT_TRUE(window->alert());
    window->alert()->buttons().first()->click();
    EXPECT_EQ(model->closing(), MacShareModel::Closing::cancelled);
    EXPECT_FALSE(QDir(*staging).exists());
}

TEST_F(ShareWindowViewTest, TheWindowNeverGetsSmallerThanItsMinimum)
{
    open({shareChat(QStringLiteral("a"), QStringLiteral("Анна"))});
    EXPECT_EQ(window->size(), QSize(440, 580));
    // Asks for less than the minimum of 440 by 420 and must be held to it on both sides.
    window->resize(300, 200);
    EXPECT_GE(window->width(), 440);
    EXPECT_GE(window->height(), 420);
    window->resize(700, 900);
    QCoreApplication::processEvents();
    // The height gained by growing from 580 to 900 goes mostly to the list, which then has more
    // than 500 of it.
    EXPECT_GT(window->list()->height(), 500);
}

// The thumbnail is the 44-point square; its count badge stands 2 inside its bottom-right corner.
TEST(ShareThumbnail, TheCountBadgeStandsInsideTheSquaresCorner)
{
    ShareThumbnail thumbnail([] { return false; });
    EXPECT_EQ(thumbnail.size(), QSize(ShareThumbnail::side, ShareThumbnail::side));
    // With a side of 44, a badge of 17 by 14 has its right and bottom edges at 42, so it starts at
    // 25 across and 28 down.
    const QRectF badge = ShareThumbnail::badgeFrame(QSizeF(17, 14));
    EXPECT_EQ(badge.size(), QSizeF(17, 14));
    EXPECT_DOUBLE_EQ(badge.right(), ShareThumbnail::side - 2.0);
    EXPECT_DOUBLE_EQ(badge.bottom(), ShareThumbnail::side - 2.0);
}

TEST(ShareThumbnail, ShowsThePictureOfTheFirstItemOrItsPlaceholder)
{
    QTemporaryDir dir;
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString photo = dir.filePath(QStringLiteral("in_a.jpg"));
    ASSERT_TRUE(picture.save(photo, "JPEG"));
    ShareThumbnail thumbnail([] { return false; });
    // No items and no copying stands for a share of text alone.
    thumbnail.show({}, false);
    EXPECT_EQ(thumbnail.placeholderName(), QStringLiteral("Текст"));
    EXPECT_EQ(thumbnail.accessibleName(), QStringLiteral("Текст"));
    EXPECT_FALSE(thumbnail.badge());
    QSignalSpy loaded(&thumbnail, &ShareThumbnail::imageLoaded);
    thumbnail.show({ShareIncoming{photo, QStringLiteral("a.jpg"), QStringLiteral("image/jpeg"), ShareKind::image, 1}}, false);
    // The picture is decoded away from this thread, so the signal is awaited unless it has already
    // come.
    ASSERT_TRUE(!loaded.isEmpty() || loaded.wait(5000));
    // The picture, 400 wide, is reduced to 160 and not kept in full. A single item shows no badge.
    EXPECT_EQ(thumbnail.image().width(), 160);
    EXPECT_FALSE(thumbnail.badge());
    // While copying, the spinner takes the square's place and no placeholder is named, even though
    // an item is given.
    thumbnail.show({ShareIncoming{photo, {}, {}, ShareKind::image, 1}}, true);
    EXPECT_TRUE(thumbnail.isSpinning());
    EXPECT_EQ(thumbnail.placeholderName(), QString());
    // A file the decoder cannot read gives the placeholder of its kind.
    EXPECT_TRUE(ShareThumbnail::loadThumbnail(ShareIncoming{dir.filePath(QStringLiteral("none")), {}, {}, ShareKind::image, 1}).isNull());
    // With no first item the loader returns the same null image as for a file it cannot read, so
    // callers have one case to handle.
    EXPECT_TRUE(ShareThumbnail::loadThumbnail(std::nullopt).isNull());
}

// The placeholder symbol has no font of its own: it is body text's size, for each kind.
TEST(ShareThumbnail, ThePlaceholderSymbolIsBodyTextsSize)
{
    const struct {
        std::vector<ShareIncoming> items;
        QString symbol;
    } cases[] = {
        {{}, QStringLiteral("text.bubble")},
        {{ShareIncoming{QStringLiteral("/none/a.pdf"), {}, {}, ShareKind::file, 1}}, QStringLiteral("doc.fill")},
    };
    for (const auto& c : cases) {
        ShareThumbnail thumbnail([] { return false; });
        thumbnail.show(c.items, false);
        QCoreApplication::processEvents();
        QImage drawn(thumbnail.size(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        thumbnail.render(&drawn, {}, {}, QWidget::DrawChildren);
        // Only the symbol's ink is opaque: the square's fill is a faint tint. The inked area
        // tells the size apart better than the extent, which the antialiased edge blurs.
        const double side = KitIcons::boxFor(KitFonts::baseSize(KitTextStyle::body));
        QImage alone(thumbnail.size(), QImage::Format_ARGB32_Premultiplied);
        alone.fill(Qt::transparent);
        QPainter p(&alone);
        p.setRenderHint(QPainter::Antialiasing);
        KitIcons::paint(p, c.symbol, QRectF((alone.width() - side) / 2, (alone.height() - side) / 2, side, side),
                        Qt::black);
        p.end();
        const double area = inkArea(drawn), expected = inkArea(alone);
        // The tolerance goes with the symbol's own area, so a large and a small symbol are held to
        // the same 10 %.
        EXPECT_NEAR(area, expected, 0.1 * expected) << c.symbol.toStdString();
    }
}

// Taking every item away drops the load still running for the old first one.
TEST(ShareThumbnail, ALoadForItemsTakenAwayIsDropped)
{
    QTemporaryDir dir;
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString photo = dir.filePath(QStringLiteral("in_a.jpg"));
    ASSERT_TRUE(picture.save(photo, "JPEG"));
    const ShareIncoming item{photo, QStringLiteral("a.jpg"), QStringLiteral("image/jpeg"), ShareKind::image, 1};
    ShareThumbnail thumbnail([] { return false; });
    QSignalSpy loaded(&thumbnail, &ShareThumbnail::imageLoaded);
    // The two calls follow each other with no events processed in between, so the first load has
    // not been delivered when its item is taken away. Whatever it brings later must be ignored.
    thumbnail.show({item}, false);
    thumbnail.show({}, false);
    // The loads share one worker: the second thumbnail's ends after the first one's.
    ShareThumbnail after([] { return false; });
    QSignalSpy afterLoaded(&after, &ShareThumbnail::imageLoaded);
    after.show({item}, false);
    // Waits without first checking for an earlier signal, as no events have been processed since
    // show(). Once this load has arrived, the one before it on the worker is done too, so its
    // absence can be checked without a fixed delay.
    ASSERT_TRUE(afterLoaded.wait(5000));
    // Delivers what is still queued, so a late result for the first thumbnail would show up in the
    // checks below.
    QCoreApplication::processEvents();
    EXPECT_TRUE(loaded.isEmpty());
    EXPECT_TRUE(thumbnail.image().isNull());
    EXPECT_EQ(thumbnail.placeholderName(), QStringLiteral("Текст"));
}
