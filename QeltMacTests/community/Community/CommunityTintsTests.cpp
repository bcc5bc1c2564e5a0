// The community cards' accent texts read on both the page and the card, light and dark,
// also where the palette's own primary or danger would not: each text is drawn in the
// colour the section's walk towards the text colour gives.

#include "Harness/TextInk.h"

#include "Community/EventCardView.h"
#include "Community/PollCards.h"
#include "Polls/PollsText.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QTimeZone>

#include <gtest/gtest.h>

namespace qelt::test {
namespace {

RGBAColor core(const QColor& c) { return RGBAColor::make(c.redF(), c.greenF(), c.blueF(), c.alphaF()); }

// The ink laid over the surface it is read on, against that surface.
double contrastOn(const QColor& ink, const RGBAColor& surface)
{
    return core(ink).blended(surface).contrastRatio(surface);
}

Palette withAccents(Palette p, RGBAColor primary, RGBAColor danger)
{
    p.primary = primary;
    p.danger = danger;
    return p;
}

class ThemeGuard {
public:
    ThemeGuard() : m_saved(ViewTheme::current().colors()) {}
    ~ThemeGuard() { ViewTheme::current().setColors(m_saved); }

private:
    KitColors m_saved;
};

TEST(CommunityTints, AccentTextsOnCardsReadOnThePageAndTheCard)
{
    struct Case {
        const char* name;
        Palette palette;
    };
    const Case cases[] = {
        {"light", Palette::lightDefault()},
        {"dark", Palette::darkDefault()},
        // A pale accent on a light page and a deep one on a dark page: used as they are,
        // neither reads.
        {"light, pale accents",
         withAccents(Palette::lightDefault(), RGBAColor::fromBytes(255, 214, 102), RGBAColor::fromBytes(255, 170, 170))},
        {"dark, deep accents",
         withAccents(Palette::darkDefault(), RGBAColor::fromBytes(20, 40, 140), RGBAColor::fromBytes(110, 0, 0))},
    };
    const QTimeZone utc = QTimeZone::utc();

    FamilyEvent event;
    event.id = QStringLiteral("e");
    event.title = QStringLiteral("Сбор");
    event.startsAt = Date::fromMilliseconds(1'900'000'000'000);
    event.familyName = QStringLiteral("Петровы");

    Poll open;
    open.id = QStringLiteral("p1");
    open.question = QStringLiteral("Куда едем?");
    open.allowCustom = true;
    open.closesAt = Date::fromMilliseconds(1'900'000'000'000);
    open.myOptionId = QStringLiteral("a");
    open.options = {PollOption{QStringLiteral("a"), QStringLiteral("На дачу"), 3, std::nullopt},
                    PollOption{QStringLiteral("b"), QStringLiteral("В город"), 1, std::nullopt}};
    Poll closed = open;
    closed.id = QStringLiteral("p2");
    closed.closed = true;
    closed.allowCustom = false;

    ThemeGuard guard;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewTheme::current().setColors(KitColors::fromPalette(c.palette));

        EventCardView events;
        events.setTimeZone(utc);
        events.setEvents({event});
        PollCardModel polls;
        polls.setPolls({open, closed});

        TextInkRecorder device(QSize(600, 2000));
        {
            QPainter painter(&device);
            const CardLayout eventLayout = events.layout(0, 560);
            events.paint(0, painter, QRect(0, 0, 560, eventLayout.height), eventLayout, {});
            int top = eventLayout.height;
            for (int i = 0; i < 2; ++i) {
                const CardLayout layout = polls.layout(i, 560);
                polls.paint(i, painter, QRect(0, top, 560, layout.height), layout, {});
                top += layout.height;
            }
        }
        const std::optional<QString> deadline = open.deadlineText(QTimeZone::systemTimeZone());
        ASSERT_TRUE(deadline);
        const QString tinted[] = {event.dayText(utc),      event.monthText(utc), *event.familyName,
                                  *deadline,               open.percentText(open.options[0]),
                                  PollsText::customOption, PollsText::closed};
        for (const QString& text : tinted) {
            const std::optional<QColor> ink = device.inkOf(text);
            ASSERT_TRUE(ink) << text.toStdString();
            EXPECT_GE(contrastOn(*ink, c.palette.background), 4.5) << text.toStdString();
            EXPECT_GE(contrastOn(*ink, c.palette.card), 4.5) << text.toStdString();
        }
    }
}

} // namespace
} // namespace qelt::test
