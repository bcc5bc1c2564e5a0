/*
 * Keeps at most one search window and one picker over the host, opened on the window state's
 * requests. The search window is reused while open; the picker is replaced, together with its
 * store, at each request. A ticket ties a picker's answer to its own presentation, so that an old
 * answer cannot close its successor.
 */
#include "ChatSearch/ChatSearchPresenter.h"

#include "ChatSearch/MacConversationPicker.h"
#include "ChatSearch/MacGlobalSearch.h"
#include "ChatSearch/NewChatPort.h"

#include <QtWidgets/QLineEdit>

namespace qelt {

ChatSearchPresenter::ChatSearchPresenter(ChatSearchContext context, QWidget* host)
    : QObject(host), m_context(std::move(context)), m_host(host)
{
    connect(m_context.state, &MainState::requested, this, &ChatSearchPresenter::handle);
}

ChatSearchPresenter::~ChatSearchPresenter()
{
    closeAll();
}

void ChatSearchPresenter::handle(MainState::Request request)
{
    if (request == MainState::Request::focusSearch)
        openSearch();
    else if (request == MainState::Request::newChat)
        openPicker();
}

void ChatSearchPresenter::openSearch()
{
    if (m_search) {
        m_search->raise();
        m_search->activateWindow();
        m_search->field()->setFocus();
        return;
    }
    // Closing deletes the window, which clears the guarded pointer, so the next request makes a
    // new one.
    auto* window = new MacGlobalSearch(m_context, m_host);
    window->setAttribute(Qt::WA_DeleteOnClose);
    m_search = window;
    window->open();
}

void ChatSearchPresenter::openPicker()
{
    // Every request starts afresh, with a new store.
    dropPicker();
    m_pickerStore = m_context.newChat(false);
    const SheetGate::Ticket ticket = m_pickerGate.present();
    QPointer<ChatSearchPresenter> self(this);
    auto* picker = new MacConversationPicker(m_context, *m_pickerStore,
                                          [self, ticket](std::optional<ChatRoute> route) {
                                              if (self)
                                                  self->pickerDone(ticket, std::move(route));
                                          },
                                          m_host);
    m_picker = picker;
    picker->open();
}

void ChatSearchPresenter::pickerDone(SheetGate::Ticket ticket, std::optional<ChatRoute> route)
{
    // A picker no longer presented (closed, cancelled or replaced) closes nothing, but the
    // chat it asked for before it went still opens.
    if (m_pickerGate.complete(ticket))
        dropPicker();
    // Cancelling gives no route, so the picker just goes.
    if (route)
        m_context.state->open(*route);
}

void ChatSearchPresenter::dropPicker()
{
    m_pickerGate.dismiss();
    if (m_picker) {
        // Hidden at once but deleted later: this can run inside the picker's own click handler.
        m_picker->hide();
        m_picker->deleteLater();
        m_picker.clear();
    }
    // The picker refers to the store, so the store's deletion is posted after the picker's.
    if (m_pickerStore)
        m_pickerStore.release()->deleteLater();
}

void ChatSearchPresenter::closeAll()
{
    dropPicker();
    if (m_search)
        m_search->close();
}

} // namespace qelt
