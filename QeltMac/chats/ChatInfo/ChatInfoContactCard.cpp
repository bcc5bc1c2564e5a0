#include "ChatInfo/ChatInfoContactCard.h"

#include "ChatInfo/ChatInfoRules.h"
#include "ChatInfo/InfoParts.h"
#include "ChatInfo/InfoRowLabels.h"
#include "ChatInfoStore/ChatInfoPort.h"
#include "ViewKit/ViewTheme.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>

namespace qelt {

namespace {

// One field of the person's card: symbol, a small label and the selectable value.
QWidget* fieldRow(const QString& symbol, const QString& label, const QString& value)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 7, 12, 7);
    layout->setSpacing(12);
    layout->addWidget(new InfoIcon(symbol, [](const KitColors& c) { return c.textSecondary; }), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(1);
    auto* caption = new QLabel(label, row);
    caption->setTextFormat(Qt::PlainText);
    auto* shown = new QLabel(value, row);
    shown->setTextFormat(Qt::PlainText);
    shown->setWordWrap(true);
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    shown->setObjectName(QStringLiteral("infoFieldValue"));
    texts->addWidget(caption);
    texts->addWidget(shown);
    layout->addLayout(texts, 1);
    const auto restyle = [caption, shown] {
        const ViewTheme& theme = ViewTheme::current();
        followTextStyle(caption, KitTextStyle::caption);
        setTextColor(caption, theme.colors().textSecondary);
        followTextStyle(shown, KitTextStyle::body);
        setTextColor(shown, theme.colors().text);
    };
    restyle();
    QObject::connect(&ViewTheme::current(), &ViewTheme::changed, row, restyle);
    return row;
}

} // namespace

ChatInfoContactCard::ChatInfoContactCard(ChatInfoPort* info, QWidget* parent)
    : InfoCard(headerText, std::nullopt, parent)
    , m_info(info)
{
    m_rows = InfoParts::rowColumn();
    addRow(m_rows);
    if (m_info)
        connect(m_info, &ChatInfoPort::cardChanged, this, &ChatInfoContactCard::rebuild);
    rebuild();
}

QString ChatInfoContactCard::fieldLabel(PublicProfileRow::Kind kind)
{
    switch (kind) {
    case PublicProfileRow::Kind::secondName: return QStringLiteral("Второе имя");
    case PublicProfileRow::Kind::phone: return QStringLiteral("Телефон");
    case PublicProfileRow::Kind::birthDate: return QStringLiteral("Дата рождения");
    case PublicProfileRow::Kind::gender: return QStringLiteral("Пол");
    case PublicProfileRow::Kind::maritalStatus: return QStringLiteral("Семейный статус");
    case PublicProfileRow::Kind::bio: return QStringLiteral("О себе");
    }
    return {};
}

QString ChatInfoContactCard::fieldSymbol(PublicProfileRow::Kind kind)
{
    switch (kind) {
    case PublicProfileRow::Kind::secondName: return QStringLiteral("person");
    case PublicProfileRow::Kind::phone: return QStringLiteral("phone");
    case PublicProfileRow::Kind::birthDate: return QStringLiteral("gift");
    case PublicProfileRow::Kind::gender: return QStringLiteral("person.crop.square");
    case PublicProfileRow::Kind::maritalStatus: return QStringLiteral("heart");
    case PublicProfileRow::Kind::bio: return QStringLiteral("info.circle");
    }
    return {};
}

void ChatInfoContactCard::rebuild()
{
    if (!m_info)
        return;
    const bool shown = m_info->menu().contactData;
    setVisible(shown);
    if (!shown)
        return;
    InfoParts::clearRows(m_rows);
    auto* rows = static_cast<QVBoxLayout*>(m_rows->layout());
    const std::optional<PublicProfile>& card = m_info->card();
    const std::vector<PublicProfileRow> fields = card ? card->rows(m_info->timeZone()) : std::vector<PublicProfileRow>{};
    if (card && card->login && !card->login->isEmpty()) {
        rows->addWidget(fieldRow(QStringLiteral("at"), loginLabel, QStringLiteral("@") + *card->login));
        if (!fields.empty())
            rows->addWidget(new InfoDivider(44));
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const PublicProfileRow& field = fields[i];
        if (i > 0)
            rows->addWidget(new InfoDivider(44));
        const QString value =
            field.kind == PublicProfileRow::Kind::phone ? ChatInfoRules::readablePhone(field.value) : field.value;
        rows->addWidget(fieldRow(fieldSymbol(field.kind), fieldLabel(field.kind), value));
    }
    if (fields.empty()) {
        auto* line = new QLabel(m_info->cardLoading() ? loadingText : hiddenText);
        line->setTextFormat(Qt::PlainText);
        line->setWordWrap(true);
        line->setContentsMargins(12, 12, 12, 12);
        line->setObjectName(QStringLiteral("infoCardNote"));
        followTextStyle(line, KitTextStyle::subheadline);
        setTextColor(line, ViewTheme::current().colors().textSecondary);
        rows->addWidget(line);
    }
}

} // namespace qelt
