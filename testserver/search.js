// Message search across the chats of the fake server, in pages:
//
//   GET /api/chats/search-global?limit=30[&q=][&category=][&cursor=]
//     -> {scope: "chat-messages", items: [...], nextCursor, scanIncomplete}
//
// A message is found when its text holds q (case ignored) and, with a category, when
// it carries an attachment of that kind ("link": a text with an address). The newest
// messages come first; the cursor is the position of the next page.
//
// And the search inside one chat, in pages of PAGE, newest first:
//
//   GET /api/chats/search?q=[&chatId=][&before=]
//     -> {items: [...], nextBefore}   each hit with its chat (type, title, avatar, peer,
//        system key, read-only and system flags) and sender; nextBefore: the id of the page's last hit while
//        older hits remain, else null; "before" asks for the hits older than that id
//
// Test helper (no bearer needed):
//   POST /api/__search/answer  {status, body, times?, scope?, delayMs?} answers the next
//     searches so; scope "chat" answers the in-chat search instead of the global one
'use strict';

function reply(res, status, body) {
  if (res.destroyed) return;
  const data = Buffer.from(JSON.stringify(body), 'utf8');
  res.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': String(data.length) });
  res.end(data);
}

function userOf(req, state) {
  const auth = req.headers.authorization || '';
  if (!auth.startsWith('Bearer ')) return null;
  const entry = state.access.get(auth.slice(7));
  if (!entry || entry.expired) return null;
  return state.users.get(entry.userId) || null;
}

function nameOf(state, id) {
  const u = state.users.get(id);
  return u ? (u.name || u.firstName || u.login || id) : id;
}

function inCategory(message, category) {
  if (!category) return true;
  if (category === 'link') return /https?:\/\//.test(message.text || '');
  const kinds = { photo: ['image', 'photo'], gif: ['gif'], video: ['video'], document: ['file', 'document'],
    audio: ['audio', 'voice'], poll: ['poll'], event: ['event'] }[category] || [category];
  return (message.attachments || []).some((a) => a && kinds.includes(a.kind));
}

// The next forced answer of a queue, when there is one (sent after its delay).
function answerForced(res, queue) {
  const forced = (queue || [])[0];
  if (!forced) return false;
  if (--forced.times <= 0) queue.shift();
  if (forced.delayMs) setTimeout(() => reply(res, forced.status, forced.body), forced.delayMs);
  else reply(res, forced.status, forced.body);
  return true;
}

const PAGE = 20;

// A message kept from its sender's blocker.
function withheld(db, message, userId) { return require('./chats').withheldFrom(db, message, userId); }

function searchInChat(req, res, url, state) {
  const me = userOf(req, state);
  if (!me) { reply(res, 401, { message: 'Unauthorized' }); return true; }
  if (answerForced(res, state.chatSearchAnswers)) return true;
  const p = url.searchParams;
  const q = (p.get('q') || '').toLowerCase();
  const chatId = p.get('chatId');
  const before = p.get('before');
  const db = state.chats || { chats: new Map(), messages: new Map() };
  const chat = chatId ? db.chats.get(chatId) : null;
  if (chatId && !chat) { reply(res, 404, { message: 'Чат не найден' }); return true; }
  if (chat && !chat.members.includes(me.id)) { reply(res, 403, { message: 'Нет доступа к этому чату.' }); return true; }
  const found = [];
  for (const c of chat ? [chat] : db.chats.values()) {
    if (!c.members.includes(me.id)) continue;
    const peer = c.type === 'direct' ? (c.members.find((m) => m !== me.id) || null) : null;
    for (const m of db.messages.get(c.id) || []) {
      if (m.deleted || withheld(db, m, me.id) || !q || !(m.text || '').toLowerCase().includes(q)) continue;
      found.push({
        id: m.id, chatId: c.id, chatType: c.type, chatTitle: c.title ?? null, chatAvatarUrl: c.avatarUrl ?? null,
        peerId: peer, systemKey: c.systemKey ?? null, readOnly: !!c.readOnly, isSystemAccount: peer === 'vamo-system',
        senderId: m.senderId, senderName: nameOf(state, m.senderId), senderAvatarUrl: null,
        text: m.text || '', createdAt: m.createdAt,
      });
    }
  }
  found.sort((a, b) => (a.createdAt < b.createdAt ? 1 : a.createdAt > b.createdAt ? -1 : 0));
  let start = 0;
  if (before) {
    const i = found.findIndex((h) => h.id === before);
    start = i >= 0 ? i + 1 : found.length;
  }
  const items = found.slice(start, start + PAGE);
  const more = start + PAGE < found.length;
  reply(res, 200, { items, nextBefore: more && items.length ? items[items.length - 1].id : null });
  return true;
}

function handler(req, res, url, state, body) {
  const path = url.pathname.slice('/api'.length);
  if (path === '/__search/answer' && req.method === 'POST') {
    let json = {};
    try { json = JSON.parse(body.toString('utf8')); } catch { /* empty */ }
    const answer = { status: json.status || 200, body: json.body, times: json.times || 1, delayMs: json.delayMs || 0 };
    if (json.scope === 'chat') {
      state.chatSearchAnswers = state.chatSearchAnswers || [];
      state.chatSearchAnswers.push(answer);
    } else {
      state.searchAnswers = state.searchAnswers || [];
      state.searchAnswers.push(answer);
    }
    reply(res, 200, { ok: true });
    return true;
  }
  if (path === '/chats/search' && req.method === 'GET') return searchInChat(req, res, url, state);
  if (path !== '/chats/search-global' || req.method !== 'GET') return false;
  const me = userOf(req, state);
  if (!me) { reply(res, 401, { message: 'Unauthorized' }); return true; }
  if (answerForced(res, state.searchAnswers)) return true;
  const p = url.searchParams;
  const q = (p.get('q') || '').toLowerCase();
  const category = p.get('category');
  const limit = Math.max(1, Math.min(100, Number(p.get('limit')) || 30));
  const start = Number(p.get('cursor')) || 0;
  const db = state.chats || { chats: new Map(), messages: new Map() };
  const found = [];
  for (const chat of db.chats.values()) {
    if (!chat.members.includes(me.id)) continue;
    const peer = chat.type === 'direct' ? (chat.members.find((m) => m !== me.id) || null) : null;
    for (const m of db.messages.get(chat.id) || []) {
      if (m.deleted || withheld(db, m, me.id) || !inCategory(m, category)) continue;
      if (q && !(m.text || '').toLowerCase().includes(q)) continue;
      found.push({
        id: m.id, chatId: chat.id, chatType: chat.type,
        chatTitle: chat.type === 'direct' && !chat.system ? nameOf(state, peer) : (chat.title ?? null),
        chatAvatarUrl: chat.avatarUrl ?? null, peerId: peer, systemKey: chat.systemKey ?? null,
        readOnly: !!chat.readOnly, isSystemAccount: peer === 'vamo-system',
        senderId: m.senderId, senderName: nameOf(state, m.senderId), senderAvatarUrl: null,
        text: m.text || '', createdAt: m.createdAt, categories: category ? [category] : [], attachments: m.attachments || [],
      });
    }
  }
  found.sort((a, b) => (a.createdAt < b.createdAt ? 1 : a.createdAt > b.createdAt ? -1 : 0));
  const items = found.slice(start, start + limit);
  const next = start + limit < found.length ? String(start + limit) : null;
  reply(res, 200, { scope: 'chat-messages', items, nextCursor: next, scanIncomplete: false });
  return true;
}

module.exports = handler;
