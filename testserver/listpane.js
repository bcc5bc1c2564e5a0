// What the chat list pane's tests need of the fake server beyond chats.js: a seeded
// list of chats in a known order, a message from another user delivered as a real
// server would ("message:new" to the chat's members), and the block list.
//
//   require('./listpane')(io, () => state);
//
// Control (no bearer):
//   POST /__test/listpane/seed     {userId, peerId}  chats of userId, newest first:
//        lp-work (group, 2 unread), lp-peer (direct with peerId), lp-old (group),
//        lp-pinned (group, pinned, oldest), lp-arch (group, archived)
//   POST /__test/listpane/message  {chatId, senderId, text, attachments?}  adds the
//        message and announces it; answers {id, sockets}
// REST (bearer): POST and DELETE /api/users/:id/block
'use strict';

const PREFIX = '/__test/listpane/';

function attachListPane(io, getState) {
  function reply(res, status, body) {
    const data = Buffer.from(JSON.stringify(body), 'utf8');
    res.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': String(data.length) });
    res.end(data);
  }

  // The chats module's store, in its own shape when it does not exist yet.
  function db() {
    const state = getState();
    if (!state.chats) {
      state.chats = {
        chats: new Map(), messages: new Map(), perUser: new Map(), pins: new Map(), presence: new Map(),
        uploads: [], log: [], seq: 0,
      };
    }
    return state.chats;
  }

  function userOfToken(req) {
    const auth = req.headers.authorization || '';
    const entry = auth.startsWith('Bearer ') ? getState().access.get(auth.slice(7)) : null;
    return entry && !entry.expired ? entry.userId : null;
  }

  function message(d, chatId, senderId, text, at) {
    const state = getState();
    const u = state.users.get(senderId);
    d.seq += 1;
    return {
      id: `lpm${d.seq}`, chatId, senderId, sender: { id: senderId, firstName: u ? (u.name || u.login) : senderId, avatarUrl: null },
      text, createdAt: new Date(at).toISOString(), attachments: [], reactions: {}, type: 'text',
    };
  }

  function seed(json) {
    const d = db();
    const me = json.userId;
    const peer = json.peerId;
    const now = Date.now();
    const minutes = (n) => now - n * 60000;
    const chats = [
      { id: 'lp-work', type: 'group', title: 'Работа', members: [me, peer], at: 5, from: peer, text: 'Созвон в 15:00' },
      { id: 'lp-peer', type: 'direct', members: [me, peer], at: 30, from: me, text: 'До встречи' },
      { id: 'lp-old', type: 'group', title: 'Старый чат', members: [me, peer], at: 3 * 24 * 60, from: peer, text: 'Давно' },
      { id: 'lp-pinned', type: 'group', title: 'Закреплённый', members: [me, peer], at: 9 * 24 * 60, from: peer, text: 'Важное' },
      { id: 'lp-arch', type: 'group', title: 'В архиве', members: [me, peer], at: 60, from: peer, text: 'Архивное' },
    ];
    for (const c of chats) {
      d.chats.set(c.id, { id: c.id, type: c.type, title: c.title, members: c.members, roles: {}, createdAt: new Date(minutes(c.at + 60)).toISOString() });
      d.messages.set(c.id, [message(d, c.id, c.from, c.text, minutes(c.at))]);
      // Everything but the newest chat is read.
      d.perUser.set(`${me}|${c.id}`, { readAt: new Date(minutes(c.at) + 1000).toISOString() });
    }
    // Two unread messages in the newest chat.
    d.messages.get('lp-work').push(message(d, 'lp-work', peer, 'Не опаздывайте', minutes(4)));
    d.perUser.set(`${me}|lp-work`, { readAt: new Date(minutes(10)).toISOString() });
    d.perUser.get(`${me}|lp-pinned`).pinnedAt = new Date(minutes(9 * 24 * 60)).toISOString();
    Object.assign(d.perUser.get(`${me}|lp-arch`), { archived: true, archivedAt: new Date(minutes(50)).toISOString() });
    return { chats: chats.map((c) => c.id) };
  }

  function deliver(json) {
    const d = db();
    const chat = d.chats.get(json.chatId);
    if (!chat) return null;
    const m = message(d, chat.id, json.senderId, json.text || 'Новое сообщение', Date.now());
    if (Array.isArray(json.attachments)) m.attachments = json.attachments;
    d.messages.get(chat.id).push(m);
    let sockets = 0;
    for (const id of chat.members) {
      const room = io.of('/').adapter.rooms.get(`user:${id}`);
      sockets += room ? room.size : 0;
      io.to(`user:${id}`).emit('message:new', m);
    }
    return { id: m.id, sockets };
  }

  function blocks(req, res, url) {
    const m = /^\/api\/users\/([^/]+)\/block$/.exec(url.pathname);
    if (!m || (req.method !== 'POST' && req.method !== 'DELETE')) return false;
    const me = userOfToken(req);
    if (!me) { reply(res, 401, { message: 'Unauthorized' }); return true; }
    const state = getState();
    state.listPaneBlocks = state.listPaneBlocks || new Map();
    const mine = state.listPaneBlocks.get(me) || new Set();
    const other = decodeURIComponent(m[1]);
    if (req.method === 'POST') mine.add(other); else mine.delete(other);
    state.listPaneBlocks.set(me, mine);
    // The blocker's other devices learn that the list changed.
    io.to(`user:${me}`).emit('user:block-updated', { userId: other, blocked: req.method === 'POST' });
    state.log.push({ method: req.method, path: url.pathname, query: null, headers: req.headers, bodyLength: 0 });
    reply(res, 200, { ok: true, blocked: [...mine] });
    return true;
  }

  const server = io.httpServer;
  const previous = server.listeners('request').slice(0);
  server.removeAllListeners('request');
  server.on('request', (req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    if (url.pathname.startsWith(PREFIX)) {
      const chunks = [];
      req.on('data', (c) => chunks.push(c));
      req.on('end', () => {
        let json = {};
        try { json = JSON.parse(Buffer.concat(chunks).toString('utf8') || '{}'); } catch { json = {}; }
        const route = url.pathname.slice(PREFIX.length);
        if (route === 'seed' && req.method === 'POST' && typeof json.userId === 'string' && typeof json.peerId === 'string') {
          return reply(res, 200, seed(json));
        }
        if (route === 'message' && req.method === 'POST' && typeof json.chatId === 'string' && typeof json.senderId === 'string') {
          const answer = deliver(json);
          return answer ? reply(res, 200, answer) : reply(res, 404, { message: 'no such chat' });
        }
        return reply(res, 404, { message: 'unknown listpane control' });
      });
      return;
    }
    if (blocks(req, res, url)) return;
    for (const listener of previous) listener.call(server, req, res);
  });
}

module.exports = attachListPane;
