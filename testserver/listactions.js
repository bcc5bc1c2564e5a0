// Chat-list actions of the fake server where they differ from the plain flags of
// chats.js: the server's limit of five pinned chats, and switchable variants of the
// answers (a clear without its date, an unread mark the server does not know yet, a
// subgroup answer without "id" or with a refusal). server.js calls the handler before
// chats.js; it answers only what it changes and leaves the rest to chats.js.
//
//   handler(req, res, url, state, body) -> true when handled
//
// Control (no bearer):
//   POST /api/__listactions/mode  {clearWithoutDate?, unreadUnknown?, subgroup?: "ok"|"noId"|"refused"}
'use strict';
const { parseJSON, bearerUserId: bearerUser } = require('./auth');

const PIN_LIMIT = 5;

function modes(state) {
  if (!state.listActions) state.listActions = { clearWithoutDate: false, unreadUnknown: false, subgroup: 'ok' };
  return state.listActions;
}

function reply(res, status, body) {
  const data = Buffer.from(JSON.stringify(body), 'utf8');
  res.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': String(data.length) });
  res.end(data);
}

function handler(req, res, url, state, body = Buffer.alloc(0)) {
  const m = modes(state);
  if (url.pathname === '/api/__listactions/mode' && req.method === 'POST') {
    Object.assign(m, parseJSON(body) || {});
    reply(res, 200, { ok: true });
    return true;
  }
  if (req.method !== 'POST' || !url.pathname.startsWith('/api/chats/')) return false;
  const segs = url.pathname.slice('/api/chats/'.length).split('/');
  const userId = bearerUser(req, state);
  if (!userId) return false; // chats.js answers 401

  if (segs.length === 1 && segs[0] === 'subgroup' && m.subgroup !== 'ok') {
    if (m.subgroup === 'noId') reply(res, 200, { title: (parseJSON(body) || {}).title || null });
    else reply(res, 403, { message: 'Создавать подгруппы может только администратор семьи' });
    return true;
  }
  if (segs.length !== 2) return false;
  const [chatId, action] = segs;
  const json = parseJSON(body) || {};
  if (action === 'unread' && m.unreadUnknown) {
    reply(res, 404, { message: 'Not Found' });
    return true;
  }
  if (action === 'pin' && json.pinned === true && state.chats) {
    const pinned = [...state.chats.perUser.entries()]
      .filter(([key, own]) => key.startsWith(`${userId}|`) && key !== `${userId}|${chatId}` && own.pinnedAt);
    if (pinned.length >= PIN_LIMIT) {
      reply(res, 400, { message: `Можно закрепить не более ${PIN_LIMIT} чатов` });
      return true;
    }
  }
  if (action === 'clear' && m.clearWithoutDate && state.chats) {
    const chat = state.chats.chats.get(chatId);
    if (!chat || !chat.members.includes(userId)) return false;
    const key = `${userId}|${chatId}`;
    const own = state.chats.perUser.get(key) || {};
    own.clearedAt = new Date().toISOString();
    state.chats.perUser.set(key, own);
    reply(res, 200, {});
    return true;
  }
  return false;
}

module.exports = handler;
