#include "Channels/ChannelComposerSheet.h"

#include "Channels/MacChannelPane.h"
#include "Channels/ChannelRules.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/KitSpinner.h"
#include "ViewKit/ViewTheme.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

namespace qelt {

ChannelComposerSheet::ChannelComposerSheet(MacChannelPane& pane, QWidget* parent) : QDialog(parent), m_pane(pane)
{
    setObjectName(QStringLiteral("channelComposer"));
    setWindowTitle(QStringLiteral("Новая публикация"));
    setWindowModality(Qt::WindowModal);
    const KitColors& colors = ViewTheme::current().colors();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    QLabel* title = kitLabel(QStringLiteral("Новая публикация"), KitTextStyle::headline, std::nullopt, colors.text, this);
    title->setObjectName(QStringLiteral("sheetTitle"));
    column->addWidget(title);
    m_text = new QPlainTextEdit(this);
    m_text->setFixedHeight(180);
    m_text->setAccessibleName(QStringLiteral("Текст публикации"));
    // Tab goes on to the sheet's buttons, as in every other field: a post needs no tab characters.
    m_text->setTabChangesFocus(true);
    column->addWidget(m_text);
    // Each item's line is a child of the sheet's stack: 14 apart like the rest.
    m_items = new QVBoxLayout;
    m_items->setSpacing(14);
    column->addLayout(m_items);
    // The platform's indeterminate indicator at its default size: a spinner.
    m_busy = new KitSpinner(24, this);
    m_busy->setAccessibleName(QStringLiteral("Загрузка файлов"));
    column->addWidget(m_busy, 0, Qt::AlignLeft);
    auto* buttons = new QHBoxLayout;
    m_pick = new TextButton(QStringLiteral("Фото или видео"), TextButtonLook::secondary, this);
    auto* cancel = new TextButton(QStringLiteral("Отмена"), TextButtonLook::secondary, this);
    m_publish = new TextButton(QStringLiteral("Опубликовать"), TextButtonLook::primary, this);
    m_publish->setObjectName(QStringLiteral("publish"));
    buttons->addWidget(m_pick);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(m_publish);
    column->addLayout(buttons);
    m_error = kitLabel(QString(), KitTextStyle::body, std::nullopt, systemColor(SystemColor::red), this);
    setTextColor(m_error, SystemColor::red);
    m_error->setWordWrap(true);
    column->addWidget(m_error);

    connect(m_text, &QPlainTextEdit::textChanged, this, [this] {
        m_pane.draftText = m_text->toPlainText();
        follow();
    });
    connect(m_pick, &QPushButton::clicked, this, &ChannelComposerSheet::pickMedia);
    // The draft stays with the pane.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_publish, &QPushButton::clicked, &m_pane, &MacChannelPane::publishDraft);
    connect(&m_pane, &MacChannelPane::draftChanged, this, &ChannelComposerSheet::follow);
    connect(m_pane.room().get(), &ChannelRoom::stateChanged, this, &ChannelComposerSheet::follow);
    follow();
}

void ChannelComposerSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_text->toPlainText() != m_pane.draftText)
        m_text->setPlainText(m_pane.draftText);
    follow();
}

void ChannelComposerSheet::pickMedia()
{
    const QStringList files = m_pane.pickFiles(this);
    if (files.isEmpty())
        return;
    m_pane.uploadPicked(files);
}

void ChannelComposerSheet::follow()
{
    // The rows are plain labels, sending nothing: gone at once, never counted twice.
    while (QLayoutItem* item = m_items->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // One caption line per attached item, its kind.
    for (const ChannelMedia& item : m_pane.draftMedia) {
        const QString kind = item.kind == QLatin1String("video") ? QStringLiteral("Видео") : QStringLiteral("Фото");
        QLabel* line = kitLabel(kind, KitTextStyle::caption, std::nullopt, ViewTheme::current().colors().text, this);
        line->setObjectName(QStringLiteral("draftItem"));
        m_items->addWidget(line);
        // Now, not on the layout's later turn: the height is measured below.
        line->show();
    }
    const bool uploading = m_pane.uploading();
    m_busy->setVisible(uploading);
    m_pick->setEnabled(!uploading);
    m_publish->setEnabled(!uploading && !m_pane.room()->busy()
                          && ChannelRules::validPost(m_pane.draftText, int(m_pane.draftMedia.size())));
    const std::optional<QString> error = m_pane.room()->error();
    m_error->setVisible(error.has_value());
    m_error->setText(error.value_or(QString()));
    fitHeight();
}

void ChannelComposerSheet::fitHeight()
{
    // As high as what it shows now: a height kept from a fuller state would spread its
    // rest over the rows and leave a band above the title.
    QLayout* column = layout();
    column->activate();
    const int height = column->hasHeightForWidth() ? column->totalHeightForWidth(kWidth)
                                                   : column->totalSizeHint().height();
    setFixedSize(kWidth, height);
}

} // namespace qelt
