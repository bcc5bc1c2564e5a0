// Renders the statuses pane's rows: the own row (none yet, three statuses; hovered and
// selected) and person rows with 0, 1, 3 and 21 arcs (one selected), light and dark, at the
// window's width and at its narrowest: StatusRowsShots <folder>.
// Runs under any platform; QT_QPA_PLATFORM=offscreen is set when none is given.

#include "StatusesPane/StatusRows.h"
#include "Tools/ShotFolder.h"
#include "Tools/ShotTheme.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QEnterEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>

// Builds a fresh page of rows for each of the four pairings of theme and width and saves it twice,
// plain and then with the own row hovered. The theme is switched before a page is made, and the
// rows, model and list are children of the page, so they go with it at the end of each pass. A
// picture that fails to save is counted and the rest still run; the count decides the exit code.
int main(int argc, char** argv)
{
    using namespace qelt;
    preferOffscreenPlatform();
    QApplication app(argc, argv);
    const ShotFolder shots = shotFolder(argc, argv, "StatusRowsShots");
    if (shots.exitCode != 0)
        return shots.exitCode;
    ShotTheme theme;
    // One instant serves as the clock of the rows and the base of their dates, so "40 minutes ago"
    // stays exactly that however long the run takes.
    const Date now = Date::now();
    // Dates count microseconds: 40 minutes is 2,400,000,000, more than a 32-bit int holds, so the
    // minutes come in as qint64.
    const auto minutesAgo = [now](qint64 minutes) { return Date{now.microsecondsSinceEpoch - minutes * 60'000'000}; };
    int failures = 0;
    for (const bool dark : {false, true}) {
        theme.setDark(dark);
        for (const int width : {360, 260}) {
            // Ends both file names of a pass, as in "rows-dark-260.png", so no pass overwrites
            // another's pictures.
            const QString tag = QStringLiteral("-%1-%2.png").arg(dark ? u"dark"_qs : u"light"_qs).arg(width);
            QWidget page;
            fillWithBackground(page);
            auto* column = new QVBoxLayout(&page);
            column->setContentsMargins(0, 8, 0, 8);
            UserAvatarInput anna;
            anna.firstName = QStringLiteral("Анна");
            anna.lastName = QStringLiteral("Смирнова");
            auto* empty = new StatusOwnRow(&page);
            empty->setClock([now] { return now; });
            empty->setState(anna, std::nullopt, QStringLiteral("24 часа"));
            column->addWidget(empty);
            auto* own = new StatusOwnRow(&page);
            own->setClock([now] { return now; });
            own->setState(anna, StatusOwnRow::Own{QStringLiteral("d1"), 3, 12, minutesAgo(40)},
                          QStringLiteral("24 часа"));
            own->setSelected(true);
            column->addWidget(own);
            auto* model = new StatusRowModel(&page);
            const auto person = [](const char* id, const char* name, const char* first, const char* last, int segments,
                                   int unseen, std::optional<Date> latest) {
                StatusRow row;
                row.authorId = QString::fromUtf8(id);
                row.name = QString::fromUtf8(name);
                row.firstName = QString::fromUtf8(first);
                row.lastName = QString::fromUtf8(last);
                row.segments = segments;
                row.unseen = unseen;
                row.latest = latest;
                return row;
            };
            // The ages run from 5 minutes to 26 hours, past a full day, and the unseen counts
            // cover none, some and all of the arcs.
            model->setRows({
                person("d2", "Сергей Смирнов", "Сергей", "Смирнов", 0, 0, std::nullopt),
                person("d3", "Мария Ивановна", "Мария", "Петрова", 1, 1, minutesAgo(5)),
                person("d4", "Дмитрий Петров", "Дмитрий", "Петров", 3, 1, minutesAgo(90)),
                person("d5", "Ольга Петрова", "Ольга", "Петрова", 21, 20, minutesAgo(26 * 60)),
            });
            model->setSelectedAuthor(QStringLiteral("d4"));
            auto* list = new StatusRowList(model, &page);
            // The delegate keeps a clock of its own, apart from the own rows' clocks.
            list->delegate().setClock([now] { return now; });
            list->setMinimumHeight(4 * 64);
            column->addWidget(list, 1);
            page.resize(width, 420);
            if (!saveShot(page, shots.dir.filePath(u"rows"_qs + tag)))
                ++failures;
            // The own row under the pointer.
            QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
            // Sent only after the plain picture is saved. sendEvent delivers at once, so the event
            // can live on the stack.
            QApplication::sendEvent(empty, &enter);
            if (!saveShot(page, shots.dir.filePath(u"rows-hovered"_qs + tag)))
                ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
