// Realtime side of the chat list: every socket joins the room of its user, and the
// chat REST calls that change what a chat list shows are announced to the members'
// rooms as a real server would, after their answer has left:
//
//   POST   /api/chats/:id/messages        "message:new" (the message), once per message
//   PATCH  /api/chats/:id/messages/:mid   "message:edited" (the message)
//   DELETE /api/chats/:id/messages/:mid   "message:deleted" {chatId, id}
//   POST   /api/chats/:id/read            "chat:read" {chatId, userId, readAt, deliveredAt} to the other members
//   POST   /api/chats/:id/delivered       the same "chat:read", which is how the others learn of a delivery
//   POST   /api/chats/:id/messages/:mid/pin     "message:pinned" {chatId, pins} to every member
//   DELETE /api/chats/:id/messages/:mid/pin     "message:unpinned" {chatId, pins} to every member
//   POST   /api/chats/:id/clear           "chat:member-updated" {chatId, userId, clearedAt} to the user
//   POST   /api/chats/:id/avatar          "chat:updated" {chatId, avatarUrl}
//
// A client's "chat:typing" {chatId, typing} reaches the chat's other members as
// {chatId, userId, name, typing}.
//
//   require('./chatlist')(io, () => state);
//
// Control (no bearer): POST /__test/chatlist/emit {userId, event, data} sends one event to
// one user's sockets and answers how many there are.
'use strict';

const blocklist = require('./blocklist');
const { withheldFrom, withPinFields } = require('./chats');

const PREFIX = '/__test/chatlist/';

function attachChatList(io, getState) {
  const announced = new Set(); // message ids already sent as "message:new"

  function userOfToken(token) {
    const state = getState() || {};
    const entry = state.access && typeof token === 'string' ? state.access.get(token) : null;
    return entry ? entry.userId : null;
  }

  function chatsDb() {
    const state = getState() || {};
    return state.chats || null;
  }

  function members(chatId) {
    const db = chatsDb();
    const chat = db && db.chats.get(chatId);
    return chat ? chat.members : [];
  }

  function toUsers(userIds, event, data) {
    for (const id of userIds) io.to(`user:${id}`).emit(event, data);
  }

  function nameOf(userId) {
    const state = getState() || {};
    const u = state.users && state.users.get(userId);
    return u ? (u.name || u.login || userId) : userId;
  }

  io.on('connection', (socket) => {
    const userId = userOfToken((socket.handshake.auth || {}).token);
    if (!userId) return;
    socket.join(`user:${userId}`);
    socket.on('chat:typing', (payload) => {
      if (!payload || typeof payload.chatId !== 'string') return;
      const state = getState() || {};
      const others = members(payload.chatId).filter((m) => m !== userId && !blocklist.blocks(state, m, userId));
      if (!members(payload.chatId).includes(userId)) return;
      toUsers(others, 'chat:typing', {
        chatId: payload.chatId, userId, name: nameOf(userId), typing: payload.typing !== false,
      });
    });
  });

  function decode(segment) {
    try { return decodeURIComponent(segment); } catch { return null; }
  }

  // After the answer of a chats call: what it changed, to whom it matters.
  function announce(req, res, userId, before) {
    if (res.statusCode !== 200) return;
    const url = new URL(req.url, 'http://127.0.0.1');
    const segs = url.pathname.split('/').slice(2).map(decode); // ['chats', id, ...]
    if (segs[0] !== 'chats' || segs.length < 3 || segs.some((s) => s === null)) return;
    const db = chatsDb();
    const chatId = segs[1];
    const chat = db && db.chats.get(chatId);
    if (!chat) return;
    const msgs = db.messages.get(chatId) || [];
    const rest = segs.slice(2);
    if (rest.length === 1 && rest[0] === 'messages' && req.method === 'POST') {
      // Seeded history was never announced and is not new: only what this request added.
      const mine = msgs.filter((m) => m.senderId === userId && !before.has(m.id) && !announced.has(m.id));
      for (const m of mine) {
        announced.add(m.id);
        toUsers(chat.members.filter((u) => !withheldFrom(db, m, u)), 'message:new', m);
      }
      return;
    }
    if (rest.length === 2 && rest[0] === 'messages' && req.method === 'PATCH') {
      const m = msgs.find((x) => x.id === rest[1]);
      if (m) toUsers(chat.members.filter((u) => !withheldFrom(db, m, u)), 'message:edited', m);
      return;
    }
    if (rest.length === 2 && rest[0] === 'messages' && req.method === 'DELETE') {
      toUsers(chat.members, 'message:deleted', { chatId, id: rest[1] });
      return;
    }
    if (rest.length === 3 && rest[0] === 'messages' && rest[2] === 'pin' && (req.method === 'POST' || req.method === 'DELETE')) {
      // The whole list after the change; a member never sees a message withheld from him.
      const pins = withPinFields(db, chatId);
      const event = req.method === 'POST' ? 'message:pinned' : 'message:unpinned';
      for (const u of chat.members) toUsers([u], event, { chatId, pins: pins.filter((p) => !withheldFrom(db, p, u)) });
      return;
    }
    if (rest.length !== 1 || req.method !== 'POST') return;
    const mine = db.perUser.get(`${userId}|${chatId}`) || {};
    if (rest[0] === 'read' || rest[0] === 'delivered') {
      toUsers(chat.members.filter((m) => m !== userId), 'chat:read', {
        chatId, userId, readAt: mine.readAt ?? null, deliveredAt: mine.deliveredAt ?? null,
      });
    } else if (rest[0] === 'clear') {
      toUsers([userId], 'chat:member-updated', { chatId, userId, clearedAt: mine.clearedAt ?? null });
    } else if (rest[0] === 'avatar') {
      toUsers(chat.members, 'chat:updated', { chatId, avatarUrl: chat.avatarUrl ?? null });
    }
  }

  function control(req, res, body) {
    const route = new URL(req.url, 'http://127.0.0.1').pathname.slice(PREFIX.length);
    let json = {};
    try { json = JSON.parse(body.toString('utf8') || '{}'); } catch { json = {}; }
    if (route === 'emit' && req.method === 'POST' && typeof json.userId === 'string' && typeof json.event === 'string') {
      const room = io.of('/').adapter.rooms.get(`user:${json.userId}`);
      io.to(`user:${json.userId}`).emit(json.event, json.data ?? null);
      const data = Buffer.from(JSON.stringify({ sockets: room ? room.size : 0 }));
      res.writeHead(200, { 'Content-Type': 'application/json', 'Content-Length': String(data.length) });
      res.end(data);
      return;
    }
    const data = Buffer.from(JSON.stringify({ message: 'unknown chatlist control' }));
    res.writeHead(404, { 'Content-Type': 'application/json', 'Content-Length': String(data.length) });
    res.end(data);
  }

  // Served ahead of the server's own routes, which still answer every other request;
  // the chats calls are only watched until their answer has left.
  const server = io.httpServer;
  const previous = server.listeners('request').slice(0);
  server.removeAllListeners('request');
  server.on('request', (req, res) => {
    if (req.url.startsWith(PREFIX)) {
      const chunks = [];
      req.on('data', (c) => chunks.push(c));
      req.on('end', () => control(req, res, Buffer.concat(chunks)));
      return;
    }
    if (req.url.startsWith('/api/chats/')) {
      const auth = req.headers.authorization || '';
      const userId = auth.startsWith('Bearer ') ? userOfToken(auth.slice(7)) : null;
      // The messages there before the request: only one it adds is new.
      const before = new Set();
      const posted = req.method === 'POST' && /^\/api\/chats\/([^/?]+)\/messages(\?|$)/.exec(req.url);
      const db = chatsDb();
      if (posted && db) {
        const chatId = decode(posted[1]);
        for (const m of (chatId !== null && db.messages.get(chatId)) || []) before.add(m.id);
      }
      if (userId) res.on('finish', () => announce(req, res, userId, before));
    }
    for (const listener of previous) listener.call(server, req, res);
  });
}

module.exports = attachChatList;
