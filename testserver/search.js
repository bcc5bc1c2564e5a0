// Message search across the chats of the fake server, in pages:
//
//   GET /api/chats/search-global?limit=30[&q=][&category=][&cursor=]
//     -> {scope: "chat-messages", items: [...], nextCursor, scanIncomplete}
//
// A message is found when its text holds q (case ignored) and, with a category, when
// it carries an attachment of that kind ("link": a text with an address). The newest
// messages come first; the cursor is the position of the next page.
//
// Test helper (no bearer needed):
//   POST /api/__search/answer  {status, body, times?} answers the next searches so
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

function handler(req, res, url, state, body) {
  const path = url.pathname.slice('/api'.length);
  if (path === '/__search/answer' && req.method === 'POST') {
    let json = {};
    try { json = JSON.parse(body.toString('utf8')); } catch { /* empty */ }
    state.searchAnswers = state.searchAnswers || [];
    state.searchAnswers.push({ status: json.status || 200, body: json.body, times: json.times || 1 });
    reply(res, 200, { ok: true });
    return true;
  }
  if (path !== '/chats/search-global' || req.method !== 'GET') return false;
  const me = userOf(req, state);
  if (!me) { reply(res, 401, { message: 'Unauthorized' }); return true; }
  const forced = (state.searchAnswers || [])[0];
  if (forced) {
    if (--forced.times <= 0) state.searchAnswers.shift();
    reply(res, forced.status, forced.body);
    return true;
  }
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
      if (m.deleted || !inCategory(m, category)) continue;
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
