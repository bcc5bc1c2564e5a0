// The people section against bare baselines of the same run: scrolling 2,000 painted
// results (one repainted frame per step) against a bare QListView with a one-line text
// delegate over as many rows, and a person's name asked of the phone book's names
// (10,000 of them, the book readable) against a bare QHash lookup of the same ids.
// Prints the two ratios (CPU time) at the end.

#include "../../BareList.h"

#include "Contacts/ContactNamesStore.h"
#include "Contacts/MacContacts.h"
#include "Contacts/PeopleRows.h"
#include "Contacts/PhoneBook.h"
#include "Cache/JSONDiskCache.h"
#include "People/PeoplePane.h"

#include <QtCore/QStringListModel>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QListView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyledItemDelegate>

#include <benchmark/benchmark.h>

#include <QCoro/QCoroTask>

#include <cstdio>
#include <map>

using namespace qelt;

namespace {

// Builds two fixtures, one with the real people pane and phone-book names and one with a plain
// list, and runs four benchmarks over them. The benchmarks are free functions that reach the
// fixtures through global pointers, so main must create both and set the pointers before running
// anything. A reporter keeps the CPU time of each run by name, and main divides the matching pairs
// at the end.
constexpr int kPeople = 2000;
constexpr int kNames = 10000;

const QStringList kFirst{QStringLiteral("Сергей"), QStringLiteral("Мария"), QStringLiteral("Дмитрий"),
                         QStringLiteral("Ольга"), QStringLiteral("Анна"), QStringLiteral("Пётр")};
const QStringList kLast{QStringLiteral("Смирнов"), QStringLiteral("Петрова"), QStringLiteral("Иванов"),
                        QStringLiteral("Кузнецова")};

// A phone book in memory with access granted. Its coroutines finish without suspending, and
// entries() hands out a copy so the book stays whole for another read.
struct Book final : PhoneBook {
    std::vector<PhoneBookEntry> book;
    PhoneBookAccess currentAccess() const override { return PhoneBookAccess::granted; }
    QCoro::Task<std::vector<PhoneBookEntry>> entries() override { co_return std::vector<PhoneBookEntry>(book); }
    QCoro::Task<PhoneBookAccess> requestAccess() override { co_return PhoneBookAccess::granted; }
    QCoro::Task<QStringList> phoneNumbers() override { co_return QStringList(); }
};

std::vector<UserBrief> people()
{
    std::vector<UserBrief> out;
    // Ids are unique but names repeat every 12 people: i = 7 gives u7 with first name 7 % 6 = 1
    // and last name 7 % 4 = 3.
    for (int i = 0; i < kPeople; ++i)
        out.push_back(UserBrief{QStringLiteral("u%1").arg(i), QStringLiteral("login%1").arg(i), kFirst[i % kFirst.size()],
                                kLast[i % kLast.size()], std::nullopt});
    return out;
}

struct Rig {
    Rig()
    {
        cache.setUser(QStringLiteral("me"));
        // Blocks until the cache has loaded for this user, before the names store starts to use
        // it.
        cache.whenLoaded().waitForFinished();
        for (int i = 0; i < kNames; ++i) {
            // The number is padded to seven digits, so i = 42 gives +79000000042. The matcher of
            // the store relies on this fixed form.
            const QString phone = QStringLiteral("+7900%1").arg(i, 7, 10, QLatin1Char('0'));
            book->book.push_back({phone, kFirst[i % kFirst.size()] + QStringLiteral(" из книжки %1").arg(i)});
            bare.insert(QStringLiteral("u%1").arg(i), book->book.back().name);
        }
        store.setUser(QStringLiteral("me"));
        contacts.setStore(&store);
        // The refresh must finish before the pane is built and before any lookup is timed.
        QCoro::waitFor(store.refresh());
        PeopleLinks links;
        const std::vector<UserBrief> found = people();
        // Answers any query with the same full list, copied per call so that a repeated search
        // finds it intact.
        links.search = [found](QString) -> QCoro::Task<std::vector<UserBrief>> { co_return std::vector<UserBrief>(found); };
        links.contacts = &contacts;
        pane = std::make_unique<PeoplePane>(std::move(links));
        pane->resize(960, 800);
        pane->show();
        // Stops as soon as all rows are in, and gives up after ten rounds; main prints the row
        // count actually reached.
        for (int i = 0; i < 10 && pane->rows()->rowCount() < kPeople; ++i)
            QCoreApplication::processEvents();
        for (const PeopleRow& row : pane->rows()->rows())
            titles << row.name;
    }
    // Members are built in this order and destroyed in reverse: the pane goes before the contacts
    // it points to, the contacts before the store, and the cache before its folder.
    QTemporaryDir dir;
    JSONDiskCache cache{dir.filePath(QStringLiteral("cache"))};
    std::shared_ptr<Book> book = std::make_shared<Book>();
    ContactNamesStore store{book, cache, [](QStringList phones) -> QCoro::Task<std::vector<ContactMatch>> {
                                std::vector<ContactMatch> found;
                                // Dropping the five characters +7900 leaves the padded index:
                                // +79000000042 becomes 0000042, read as 42, so the match is u42.
                                // That is the id the bare hash uses for the same name.
                                for (const QString& phone : phones)
                                    found.push_back(ContactMatch{QStringLiteral("u%1").arg(phone.mid(5).toInt()), {}, {},
                                                                 {}, {}, {}, {}, phone});
                                co_return found;
                            }};
    MacContacts contacts{book};
    std::unique_ptr<PeoplePane> pane;
    QStringList titles;
    QHash<QString, QString> bare;
};

// The view is declared last so that it is destroyed before the model and delegate it points to.
struct BareRig {
    BareRig(const QStringList& titles, int rowHeight, QSize size) : delegate(rowHeight)
    {
        model.setStringList(titles);
        view.setModel(&model);
        view.setItemDelegate(&delegate);
        // Lets the view take one row's size for all of them instead of asking the delegate for
        // each.
        view.setUniformItemSizes(true);
        view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view.resize(size);
        view.show();
        QCoreApplication::processEvents();
    }
    QStringListModel model;
    bench::PlainDelegate delegate;
    QListView view;
};

Rig* rig = nullptr;
BareRig* bareRig = nullptr;
// The initial value holds only until main measures the pane's first row.
int rowHeight = 54;

void scroll(benchmark::State& state, QAbstractScrollArea& view)
{
    QScrollBar* bar = view.verticalScrollBar();
    int value = 0;
    for (auto _ : state) {
        // With rows of 54 pixels a step is 3 * 54 + 11 = 173 pixels, so rows are cut at a new
        // offset in the next frame.
        value += 3 * rowHeight + 11;
        if (value > bar->maximum())
            value = 0;
        bar->setValue(value);
        view.viewport()->repaint();
    }
}

void paneScroll(benchmark::State& state) { scroll(state, *rig->pane->list()); }
void bareScroll(benchmark::State& state) { scroll(state, bareRig->view); }

void namesLookup(benchmark::State& state)
{
    int i = 0;
    const QString fallback = QStringLiteral("Сервер");
    for (auto _ : state) {
        const QString id = QStringLiteral("u%1").arg(i++ % kNames);
        benchmark::DoNotOptimize(rig->contacts.name(id, fallback));
    }
}

void bareLookup(benchmark::State& state)
{
    int i = 0;
    const QString fallback = QStringLiteral("Сервер");
    for (auto _ : state) {
        // Building the id is timed here as in namesLookup, so both sides carry its cost. After
        // u9999 the ids start again at u0, and all of them are in the hash, so the fallback is not
        // returned.
        const QString id = QStringLiteral("u%1").arg(i++ % kNames);
        benchmark::DoNotOptimize(rig->bare.value(id, fallback));
    }
}

BENCHMARK(bareScroll)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(paneScroll)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(bareLookup)->Unit(benchmark::kNanosecond)->MinTime(0.5);
BENCHMARK(namesLookup)->Unit(benchmark::kNanosecond)->MinTime(0.5);

class RatioReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // The adjusted time is per iteration in the benchmark's own unit, so the two sides of a
        // ratio must be registered with the same unit.
        for (const Run& run : runs)
            if (!run.error_occurred)
                times[run.benchmark_name()] = run.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Needs the QApplication above, and as a later local it is destroyed before it.
    Rig people;
    // Must precede the bare list, which takes this height, and the runs, whose step depends on it.
    rowHeight = people.pane->list()->sizeHintForRow(0);
    BareRig bare(people.titles, rowHeight, people.pane->list()->size());
    rig = &people;
    bareRig = &bare;
    std::printf("%d people in %d rows, %d phone-book names\n", kPeople, int(people.pane->rows()->rowCount()),
                int(people.store.names().size()));
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&](const char* mine, const char* base) {
        auto find = [&](const std::string& name) -> double {
            // The library appends settings such as the minimum time to the name after a slash.
            // Requiring that slash keeps a longer benchmark name from matching.
            for (const auto& [key, time] : reporter.times)
                if (key == name || key.rfind(name + "/", 0) == 0)
                    return time;
            return -1;
        };
        const double a = find(mine);
        const double b = find(base);
        // A side that did not run, for example because a filter left it out, gives -1 and prints
        // as -1.00x.
        return a > 0 && b > 0 ? a / b : -1.0;
    };
    std::printf("scrolling, one frame: people list / bare list = %.2fx (bound 2x)\n", ratio("paneScroll", "bareScroll"));
    std::printf("a name: phone-book names / bare QHash = %.2fx (bound 3x)\n", ratio("namesLookup", "bareLookup"));
    benchmark::Shutdown();
    return 0;
}
