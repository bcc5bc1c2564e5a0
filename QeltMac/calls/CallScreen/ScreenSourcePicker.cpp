/*
 * Lists the controller's sources under a fixed heading, in a scrolling body. The list is built
 * once at construction and compared again on each change the controller signals; a different list
 * replaces every header and row. A click on a row hands its source back to the controller, which
 * may signal a change while that row is still handling the click. The header and row lookups read
 * the body's children, so a rebuild has to detach old widgets at once, not just schedule their
 * deletion.
 */
#include "CallScreen/ScreenSourcePicker.h"

#include "CallScreen/CallScreenControls.h"
#include "CallScreen/CallScreenPaint.h"
#include "CallScreen/MenuRow.h"

#include <QtCore/QPointer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

ScreenSourcePicker::ScreenSourcePicker(CallScreenControls& controls, QWidget* parent)
    : QWidget(parent), m_controls(controls)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* headingRow = new QVBoxLayout();
    headingRow->setContentsMargins(16, 16, 16, 16);
    auto* heading = new QLabel(title, this);
    heading->setFont(callFont(16, QFont::DemiBold));
    QPalette palette = heading->palette();
    palette.setColor(QPalette::WindowText, callPrimary());
    heading->setPalette(palette);
    headingRow->addWidget(heading);
    column->addLayout(headingRow);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_body = new QWidget(m_scroll);
    m_body->setAutoFillBackground(false);
    m_column = new QVBoxLayout(m_body);
    m_column->setContentsMargins(0, 0, 0, 10);
    m_column->setSpacing(2);
    m_scroll->setWidget(m_body);
    column->addWidget(m_scroll);
    // Set before the first refresh, which measures the rows' wrapped height at this width.
    setFixedWidth(360);

    connect(&controls, &CallScreenControls::changed, this, &ScreenSourcePicker::refresh);
    refresh();
}

QString ScreenSourcePicker::rowText(const ScreenSource& source)
{
    const QString title = QString::fromStdString(source.title);
    if (!source.subtitle)
        return title;
    // The presence of a subtitle decides, not its length: "Notes" with "Draft" gives "Notes —
    // Draft", without one just "Notes".
    return title + QStringLiteral(" — ") + QString::fromStdString(*source.subtitle);
}

QList<QLabel*> ScreenSourcePicker::headers() const
{
    // Direct children only, so a label nested inside a row can't count as a section header.
    // Children come in the order they were made, which is also their order in the column.
    return m_body->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
}

QList<MenuRow*> ScreenSourcePicker::rows() const
{
    return m_body->findChildren<MenuRow*>(QString(), Qt::FindDirectChildrenOnly);
}

void ScreenSourcePicker::refresh()
{
    std::vector<ScreenSource> sources = m_controls.sources();
    // The flag lets the first pass through even when the list is empty: an empty list equals the
    // initial one, and the screens' header would never be made.
    if (m_built && sources == m_shown)
        return;
    m_built = true;
    m_shown = std::move(sources);
    while (QLayoutItem* item = m_column->takeAt(0)) {
        // A row may be the one whose click asked for the new list.
        if (QWidget* widget = item->widget()) {
            widget->hide();
            // Detached now because deletion waits for the event loop; until then the old row would
            // still be found among the body's children.
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // The layout gave up the item with takeAt, and deleting it leaves its widget alone. The
        // trailing stretch has no widget and ends here too.
        delete item;
    }
    const QPointer<CallScreenControls> target(&m_controls);
    const auto addSection = [&](const QString& name, const char* symbol, ScreenShareTarget::Kind kind) {
        auto* header = new QLabel(name, m_body);
        header->setFont(callFont(12, QFont::DemiBold));
        header->setContentsMargins(16, 6, 16, 0);
        QPalette palette = header->palette();
        palette.setColor(QPalette::WindowText, callSecondary());
        header->setPalette(palette);
        m_column->addWidget(header);
        for (const ScreenSource& source : m_shown) {
            if (source.kind != kind)
                continue;
            // The row's action keeps its own copy of the source, since a rebuild during the click
            // replaces the shown list.
            m_column->addWidget(new MenuRow(QString::fromLatin1(symbol), rowText(source), true,
                                            [target, source] {
                                                if (target)
                                                    target->chooseSource(source);
                                            },
                                            m_body));
        }
    };
    // The screens' section is always there; the windows' only with a window.
    addSection(screensTitle, "display", ScreenShareTarget::Kind::display);
    const bool anyWindow = std::any_of(m_shown.begin(), m_shown.end(), [](const ScreenSource& source) {
        return source.kind == ScreenShareTarget::Kind::window;
    });
    if (anyWindow)
        addSection(windowsTitle, "macwindow", ScreenShareTarget::Kind::window);
    // Takes up spare height, so rows stay packed at the top.
    m_column->addStretch();
    m_body->adjustSize();
    // A long title wraps: the list is as tall as its rows at the picker's width.
    m_scroll->setFixedHeight(std::min(maxListHeight, m_column->totalHeightForWidth(width())));
    // The list's height has just changed, so the picker refits around it: rows needing 200 get
    // 200, rows needing 500 get 380 and scroll.
    adjustSize();
}

} // namespace qelt
