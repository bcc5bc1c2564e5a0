#include "ChatInfo/ChatInfoFamilyCard.h"

#include "ChatInfo/InfoParts.h"
#include "ChatInfo/InfoRowLabels.h"
#include "ChatInfoStore/ChatInfoPort.h"
#include "PaneNavigation/PaneSheet.h"

namespace qelt {

ChatInfoFamilyCard::ChatInfoFamilyCard(ChatInfoPort* info, QWidget* parent)
    : InfoCard(std::nullopt, std::nullopt, parent)
    , m_info(info)
{
    const std::pair<Screen, const char*> family[] = {{Screen::settings, "gearshape"},
                                                     {Screen::tree, "point.3.connected.trianglepath.dotted"},
                                                     {Screen::subgroups, "bubble.left.and.bubble.right"}};
    for (const auto& [screen, symbol] : family) {
        if (!m_rows.isEmpty())
            addRow(new InfoDivider(44));
        auto* row = new HoverRow(new InfoNavigationRow(QString::fromLatin1(symbol), title(screen), std::nullopt),
                                 [this, screen = screen] { openScreen(screen); });
        row->setAccessibleName(title(screen));
        addRow(row);
        m_rows << row;
    }
    refresh();
}

QString ChatInfoFamilyCard::title(Screen screen)
{
    switch (screen) {
    case Screen::settings: return settingsTitle;
    case Screen::tree: return treeTitle;
    case Screen::subgroups: return subgroupsTitle;
    }
    return {};
}

void ChatInfoFamilyCard::setPage(Page page)
{
    m_page = std::move(page);
    refresh();
}

void ChatInfoFamilyCard::refresh()
{
    // The route alone decides: a family chat with its family's id.
    setVisible(m_info && m_info->menu().familyRows && m_info->route().familyId && bool(m_page));
}

void ChatInfoFamilyCard::openScreen(Screen screen)
{
    if (!m_info || !m_page || !m_info->route().familyId)
        return;
    // Another family row replaces the screen shown.
    InfoParts::dismiss(m_sheet);
    const QString familyId = *m_info->route().familyId;
    const QString name = m_info->route().title;
    Page page = m_page;
    auto* sheet = new PaneSheet(
        title(screen), 720, 600,
        [page, screen, familyId, name](PaneNavigator& navigator) { return page(screen, familyId, name, navigator); },
        this);
    connect(sheet, &QDialog::finished, this, [this, shown = QPointer<QDialog>(sheet)] {
        if (m_sheet == shown)
            closeScreen();
    });
    m_sheet = sheet;
    InfoParts::present(sheet);
}

void ChatInfoFamilyCard::closeScreen()
{
    InfoParts::dismiss(m_sheet);
}

} // namespace qelt
