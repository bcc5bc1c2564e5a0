// A search keystroke in the member list of a family of 5,000 against a bare filter and
// sort of the same names, in the same run: from the typed text to the rows on screen
// repainted (the list inside a scrolling page of the panel's size). Each iteration times
// both, and the median of the per-iteration ratios is printed (the machine's load drifts).

#include "ChatInfo/ChatInfoMembersCard.h"
#include "ChatInfo/ChatInfoPanel.h"
#include "ChatInfo/MemberListView.h"

#include "../../PairedTimes.h"

#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace qelt;

namespace {

constexpr int kMembers = 5000;

ChatMembers family()
{
    const QStringList first{u"Анна"_qs, u"Иван"_qs, u"Мария"_qs, u"Пётр"_qs, u"Ольга"_qs, u"Сергей"_qs,
                            u"Татьяна"_qs, u"Николай"_qs, u"Елена"_qs, u"Алексей"_qs, u"Дарья"_qs, u"Михаил"_qs};
    const QStringList last{u"Иванов"_qs, u"Петров"_qs, u"Смирнов"_qs, u"Кузнецов"_qs, u"Соколов"_qs,
                           u"Попов"_qs, u"Лебедев"_qs, u"Козлов"_qs, u"Новиков"_qs, u"Морозов"_qs, u"Волков"_qs};
    ChatMembers members;
    for (int i = 0; i < kMembers; ++i) {
        ChatMember m;
        m.id = QStringLiteral("u%1").arg(i);
        m.firstName = first[i % first.size()];
        m.name = *m.firstName + u' ' + last[(i / first.size()) % last.size()] + QString::number(i / 97);
        m.login = QStringLiteral("user%1").arg(i);
        m.role = i % 50 == 0 ? QStringLiteral("admin") : QStringLiteral("member");
        members.members.push_back(m);
    }
    return members;
}

std::vector<double> ratios;

void memberSearchKeystroke(benchmark::State& state)
{
    const ChatMembers members = family();
    QStringList names;
    for (const ChatMember& m : members.members)
        names << m.name;

    QScrollArea page;
    page.setWidgetResizable(true);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    auto* list = new MemberListView(content);
    column->addWidget(list);
    column->addStretch(1);
    page.setWidget(content);
    page.resize(ChatInfoPanel::panelWidth, 700);
    page.show();
    QCoreApplication::processEvents();

    // The panel indexes the list once, when the store publishes it.
    const ChatInfoRules::MemberSearchIndex index = ChatInfoRules::MemberSearchIndex::of(members.members);
    const QStringList keys{u"а"_qs, u"ан"_qs, u"ив"_qs, u"ол"_qs};
    int turn = 0;
    for (auto _ : state) {
        const QString query = keys[turn++ % keys.size()];
        // Bare: a case-insensitive filter of the names, then a sort of what matched.
        const auto a = bench::Clock::now();
        const QString lowered = query.toLower();
        QStringList found;
        for (const QString& name : names)
            if (name.toLower().contains(lowered))
                found << name;
        std::sort(found.begin(), found.end());
        benchmark::DoNotOptimize(found);
        const auto b = bench::Clock::now();
        // The panel's keystroke: the rows for the text, handed to the list, the page repainted.
        ChatInfoMembersCard::MemberRows rows = ChatInfoMembersCard::memberRows(members, query, false, &index);
        list->setMembers(std::move(rows.shown), u"u1"_qs, false);
        content->layout()->activate();
        page.viewport()->repaint();
        const auto c = bench::Clock::now();
        ratios.push_back(bench::seconds(b, c) / bench::seconds(a, b));
    }
}

} // namespace

BENCHMARK(memberSearchKeystroke)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv)
{
    const int code = bench::runOffscreen(argc, argv);
    std::printf("member search keystroke, 5,000 members: list / bare filter and sort = %.2fx (bound 2x)\n",
                bench::median(ratios));
    return code;
}
