// Chats REST endpoints of the fake server: the chat list, chat creation, message
// pages, sending, edits, reactions, read and delivery marks, pins, chat flags,
// members, avatars, leaving, the self chat, the chat upload endpoint and user
// presence. Chats and messages live in state.chats, so two signed-in users see
// each other's messages. server.js calls the handler for "/api" requests that no
// forced answer and no route of its own took.
//
//   handler(req, res, url, state, body) -> true when handled
//
// Test helpers (no bearer needed):
//   GET  /api/__chats/uploads        the parsed multipart parts received, newest last
//   GET  /api/__chats/log            every chats request seen: method, path, body
//   POST /api/__chats/chat           {id, type, title, members, readOnly, peerId, owner, systemKey, messages} adds a chat
//   POST /api/__chats/presence       {userId, ...fields} sets a user's presence answer
//   POST /api/__chats/refuse         {path, method?, status, body, times?, skip?} logs and refuses the next matching
//                                    requests, after letting `skip` of them through (the n-th upload of a share)
//   POST /api/__chats/direct         {answer, times?} how POST /chats/direct answers from now on (every time,
//                                    or the next `times`): "normal", "without-id" (the chat without "id"),
//                                    "empty-id" ("id": "") or "numeric-id" (the chat's digits as a number);
//                                    the demo sets it at start from QELT_DEMO_DIRECT_ANSWER
'use strict';
const { parseJSON, bearerUser } = require('./auth');
const blocklist = require('./blocklist');

const crypto = require('crypto');

const SYSTEM_PEER = 'vamo-system';
const PAGE = 40;

function store(state) {
  if (!state.chats) {
    state.chats = {
      chats: new Map(),      // id -> { id, type, title, members: [ids], roles: {id: role}, readOnly, peerId, ... }
      messages: new Map(),   // chat id -> [message], oldest first
      perUser: new Map(),    // `${userId}|${chatId}` -> { pinnedAt, muted, archived, markedUnread, clearedAt, hidden, readAt, deliveredAt }
      pins: new Map(),       // chat id -> [{ messageId, pinnedAt, pinnedUntil, pinnedById, pinnedByName }]
      presence: new Map(),   // user id -> answer object
      uploads: [],
      log: [],
      seq: 0,
    };
  }
  return state.chats;
}

function reply(res, status, body, headers = {}) {
  if (res.destroyed) return;
  const data = body === null || body === undefined ? Buffer.alloc(0)
    : Buffer.isBuffer(body) ? body : Buffer.from(typeof body === 'string' ? body : JSON.stringify(body), 'utf8');
  res.writeHead(status, { 'Content-Type': 'application/json', ...headers, 'Content-Length': String(data.length) });
  res.end(data);
}

function nextId(db, prefix) {
  db.seq += 1;
  return `${prefix}${db.seq}`;
}

function nowISO(db) {
  // Strictly increasing times, so pages are ordered even within one millisecond.
  const t = Math.max(Date.now(), (db.lastTime || 0) + 1);
  db.lastTime = t;
  return new Date(t).toISOString();
}

function userName(state, id) {
  const u = state.users.get(id);
  return u ? (u.name || u.login || id) : id;
}

function senderOf(state, id) {
  const u = state.users.get(id);
  return { id, firstName: u ? (u.name || u.login) : id, avatarUrl: u && u.avatarUrl ? u.avatarUrl : null };
}

function own(db, userId, chatId) {
  const key = `${userId}|${chatId}`;
  if (!db.perUser.has(key)) db.perUser.set(key, {});
  return db.perUser.get(key);
}

function systemChatOf(db, userId) {
  const id = `sys-${userId}`;
  if (!db.chats.has(id)) {
    db.chats.set(id, {
      id, type: 'direct', title: 'Система', members: [userId, SYSTEM_PEER], roles: {}, readOnly: true,
      system: true, createdAt: nowISO(db),
    });
    db.messages.set(id, [{
      id: nextId(db, 'm'), chatId: id, senderId: SYSTEM_PEER, sender: { id: SYSTEM_PEER, firstName: 'Система', avatarUrl: null },
      text: 'Добро пожаловать!',
      createdAt: nowISO(db), attachments: [], reactions: {}, type: 'text',
    }]);
  }
}

// Message id -> the users it is kept from: the blockers of its sender when it was sent.
function withheld(db) {
  if (!(db.withheld instanceof Map)) db.withheld = new Map();
  return db.withheld;
}

function withheldFrom(db, message, userId) {
  const from = db.withheld instanceof Map ? db.withheld.get(message.id) : null;
  return Boolean(from && from.includes(userId));
}

// Keeps a message its sender's blockers are not to get; false when it reaches everyone.
function withhold(state, db, chat, message) {
  const from = blocklist.withheldFrom(state, chat, message.senderId);
  if (from.length) withheld(db).set(message.id, from);
  return from.length > 0;
}

function visibleMessages(db, userId, chat) {
  const all = (db.messages.get(chat.id) || []).filter((m) => !withheldFrom(db, m, userId));
  const cleared = own(db, userId, chat.id).clearedAt;
  return cleared ? all.filter((m) => m.createdAt > cleared) : all;
}

function peerOf(chat, userId) {
  if (chat.type !== 'direct') return null;
  return chat.members.find((m) => m !== userId) || null;
}

// How far every other member has read and received the chat: the earliest mark of
// them, none while one of them has none.
// While a blocker still blocks the sender, the sender never sees his withheld messages
// received: the marks stop short of the first of them.
function peerMarks(db, chat, userId, state) {
  const marks = chat.members.filter((m) => m !== userId).map((o) => own(db, o, chat.id));
  const min = (k) => (marks.length && marks.every((x) => x[k]) ? marks.map((x) => x[k]).sort()[0] : null);
  const still = (m) => (db.withheld.get(m.id) || []).some((b) => blocklist.blocks(state, b, userId));
  const first = db.withheld instanceof Map && db.withheld.size
    ? (db.messages.get(chat.id) || []).find((m) => m.senderId === userId && still(m)) : null;
  const cap = (t) => {
    if (!t || !first || t < first.createdAt) return t;
    return new Date(Date.parse(first.createdAt) - 1).toISOString();
  };
  return { readAt: cap(min('readAt')), deliveredAt: cap(min('deliveredAt') ?? min('readAt')) };
}

// The status of the user's own message as the others' marks make it.
function ownStatus(db, chat, userId, message, state) {
  const peers = peerMarks(db, chat, userId, state);
  if (peers.readAt && peers.readAt >= message.createdAt) return 'read';
  if (peers.deliveredAt && peers.deliveredAt >= message.createdAt) return 'delivered';
  return 'sent';
}

function summary(state, db, chat, userId) {
  const mine = own(db, userId, chat.id);
  const msgs = visibleMessages(db, userId, chat);
  const last = msgs[msgs.length - 1];
  const unread = msgs.filter((m) => m.senderId !== userId && (!mine.readAt || m.createdAt > mine.readAt)).length;
  const peer = peerOf(chat, userId);
  const out = {
    id: chat.id,
    type: chat.type,
    title: chat.type === 'direct' && !chat.system ? userName(state, peer) : chat.title,
    avatarUrl: chat.avatarUrl ?? null,
    peerId: peer,
    readOnly: !!chat.readOnly,
    systemKey: chat.systemKey ?? null,
    isPrivate: chat.type === 'private',
    familyId: chat.familyId ?? null,
    unread,
    membersCount: chat.members.length,
    pinnedAt: mine.pinnedAt ?? null,
    muted: !!mine.muted,
    archived: !!mine.archived,
    archivedAt: mine.archivedAt ?? null,
    markedUnread: !!mine.markedUnread,
    clearedAt: mine.clearedAt ?? null,
  };
  if (last) {
    out.lastMessage = { ...last };
    if (last.senderId === userId) out.lastMessage.status = ownStatus(db, chat, userId, last, state);
  }
  return out;
}

function withPinFields(db, chatId) {
  const msgs = db.messages.get(chatId) || [];
  const now = new Date().toISOString();
  return (db.pins.get(chatId) || [])
    .filter((p) => p.pinnedUntil > now)
    .map((p) => {
      const m = msgs.find((x) => x.id === p.messageId);
      return m ? { ...m, pinnedAt: p.pinnedAt, pinnedUntil: p.pinnedUntil, pinnedById: p.pinnedById, pinnedByName: p.pinnedByName } : null;
    })
    .filter(Boolean);
}

// One multipart/form-data body with its parts' headers and bytes.
function parseMultipart(req, body) {
  const type = req.headers['content-type'] || '';
  const m = /boundary=([^;]+)/.exec(type);
  if (!m) return null;
  const boundary = Buffer.from(`--${m[1]}`);
  const parts = [];
  let pos = body.indexOf(boundary);
  while (pos >= 0) {
    const start = pos + boundary.length;
    if (body.slice(start, start + 2).toString() === '--') break;
    const headEnd = body.indexOf('\r\n\r\n', start);
    if (headEnd < 0) return null;
    const next = body.indexOf(boundary, headEnd + 4);
    if (next < 0) return null;
    const rawHead = body.slice(start + 2, headEnd).toString('utf8');
    const data = body.slice(headEnd + 4, next - 2);
    const headers = {};
    for (const line of rawHead.split('\r\n')) {
      const i = line.indexOf(':');
      if (i > 0) headers[line.slice(0, i).trim().toLowerCase()] = line.slice(i + 1).trim();
    }
    const disp = headers['content-disposition'] || '';
    const name = (/\bname="([^"]*)"/.exec(disp) || [])[1] ?? null;
    const filename = (/\bfilename="([^"]*)"/.exec(disp) || [])[1] ?? null;
    parts.push({ headerLines: rawHead.split('\r\n'), headers, name, filename, data });
    pos = next;
  }
  return { boundary: m[1], parts };
}

function recordUpload(db, req, body, path) {
  const parsed = parseMultipart(req, body);
  const entry = {
    path,
    contentType: req.headers['content-type'] ?? null,
    boundary: parsed ? parsed.boundary : null,
    parts: parsed ? parsed.parts.map((p) => ({
      headerLines: p.headerLines, name: p.name, filename: p.filename,
      contentType: p.headers['content-type'] ?? null, size: p.data.length,
      sha256: crypto.createHash('sha256').update(p.data).digest('hex'),
    })) : [],
  };
  db.uploads.push(entry);
  return parsed;
}

// The pixel size a PNG, GIF or JPEG file names in its header; null for anything else.
function imageSize(data) {
  if (data.length >= 24 && data.readUInt32BE(0) === 0x89504e47 && data.toString('ascii', 12, 16) === 'IHDR') {
    return { width: data.readUInt32BE(16), height: data.readUInt32BE(20) };
  }
  if (data.length >= 10 && data.toString('ascii', 0, 3) === 'GIF') {
    return { width: data.readUInt16LE(6), height: data.readUInt16LE(8) };
  }
  if (data.length >= 4 && data[0] === 0xff && data[1] === 0xd8) {
    let pos = 2;
    while (pos + 9 < data.length && data[pos] === 0xff) {
      const marker = data[pos + 1];
      const length = data.readUInt16BE(pos + 2);
      const frame = marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc;
      if (frame) return { width: data.readUInt16BE(pos + 7), height: data.readUInt16BE(pos + 5) };
      pos += 2 + length;
    }
  }
  return null;
}

// Uploaded files are served back from their addresses (media.js) and kept with the chats,
// so a restarted demo still shows what was sent. The preview address serves the file itself.
function keepFile(db, out, data, mime) {
  if (!db.files) db.files = new Map();
  db.files.set(out.url, { contentType: mime, base64: data.toString('base64') });
  if (out.thumbUrl) db.files.set(out.thumbUrl, { same: out.url });
}

function decode(segment) {
  try { return decodeURIComponent(segment); } catch { return null; }
}

// The answers POST /chats/direct can be switched to, for the clients' handling of a bad one.
const DIRECT_ANSWERS = ['normal', 'without-id', 'empty-id', 'numeric-id'];

function setDirectAnswer(state, answer, times) {
  const db = store(state);
  db.directAnswer = answer === 'normal' ? null
    : { answer, times: Number.isInteger(times) && times > 0 ? times : null };
}

// The chat as the switch says to answer it; a switch with a count wears off.
function directAnswer(db, chat) {
  const sw = db.directAnswer;
  if (!sw) return chat;
  if (sw.times !== null && --sw.times <= 0) db.directAnswer = null;
  const { id, ...rest } = chat;
  if (sw.answer === 'without-id') return rest;
  if (sw.answer === 'empty-id') return { ...rest, id: '' };
  const digits = String(id).replace(/\D/g, '');
  return { ...rest, id: Number(digits || '0') };
}

function handler(req, res, url, state, body = Buffer.alloc(0)) {
  const db = store(state);
  const path = url.pathname.slice('/api'.length);
  const json = parseJSON(body) || {};

  if (path.startsWith('/__chats/')) {
    const route = path.slice('/__chats/'.length);
    if (route === 'uploads') { reply(res, 200, { uploads: db.uploads }); return true; }
    if (route === 'log') { reply(res, 200, { log: db.log }); return true; }
    if (route === 'chat' && req.method === 'POST') {
      const { messages, ...fields } = json;
      const chat = { roles: {}, createdAt: nowISO(db), ...fields };
      if (chat.owner) chat.roles[chat.owner] = 'owner';
      db.chats.set(chat.id, chat);
      if (!db.messages.has(chat.id)) db.messages.set(chat.id, []);
      // {senderId, text} each: unread for everyone else.
      for (const m of Array.isArray(messages) ? messages : []) {
        db.seq = (db.seq || 0) + 1;
        db.messages.get(chat.id).push({ id: `cm${db.seq}`, chatId: chat.id, senderId: m.senderId,
          sender: { id: m.senderId, firstName: userName(state, m.senderId), avatarUrl: null }, text: m.text ?? '',
          createdAt: nowISO(db), attachments: [], reactions: {}, type: 'text' });
      }
      reply(res, 200, { ok: true });
      return true;
    }
    if (route === 'refuse' && req.method === 'POST') {
      db.refusals = db.refusals || [];
      db.refusals.push({ path: json.path, method: json.method || null, status: json.status ?? 500, body: json.body ?? null, times: json.times ?? 1, skip: json.skip ?? 0 });
      reply(res, 200, { ok: true });
      return true;
    }
    if (route === 'direct' && req.method === 'POST') {
      if (!DIRECT_ANSWERS.includes(json.answer)) { reply(res, 400, { message: `answer: one of ${DIRECT_ANSWERS.join(', ')}` }); return true; }
      setDirectAnswer(state, json.answer, json.times);
      reply(res, 200, { ok: true });
      return true;
    }
    if (route === 'presence' && req.method === 'POST') {
      const { userId, ...fields } = json;
      db.presence.set(userId, fields);
      reply(res, 200, { ok: true });
      return true;
    }
    return false;
  }

  const isChats = path === '/chats' || path.startsWith('/chats/');
  const presenceMatch = /^\/users\/([^/]+)\/presence$/.exec(path);
  if (!isChats && !presenceMatch) return false;

  db.log.push({ method: req.method, path: url.pathname, rawPath: req.url, body: body.toString('utf8') });
  const refusal = (db.refusals || []).find((r) => r.path === url.pathname && (!r.method || r.method === req.method));
  if (refusal && refusal.skip > 0) {
    refusal.skip -= 1;
  } else if (refusal) {
    if (--refusal.times <= 0) db.refusals.splice(db.refusals.indexOf(refusal), 1);
    reply(res, refusal.status, refusal.body);
    return true;
  }
  const me = bearerUser(req, state);
  if (!me) { reply(res, 401, { message: 'Unauthorized' }); return true; }
  systemChatOf(db, me.id);

  if (presenceMatch) {
    const id = decode(presenceMatch[1]);
    if (!state.users.has(id)) { reply(res, 404, { message: 'Пользователь не найден' }); return true; }
    const fields = db.presence.get(id) || { online: false, hidden: false, lastSeenAt: null, gender: null };
    const blocks = state.listPaneBlocks && state.listPaneBlocks.get(me.id);
    reply(res, 200, { userId: id, blockedByMe: Boolean(blocks && blocks.has(id)), ...fields });
    return true;
  }

  const segs = path.split('/').slice(1).map(decode); // ['chats', ...]
  if (segs.some((s) => s === null)) { reply(res, 400, { message: 'bad path' }); return true; }
  const method = req.method;
  const memberChat = (id) => {
    const chat = db.chats.get(id);
    return chat && chat.members.includes(me.id) ? chat : null;
  };

  // ---- list and creation ----
  if (segs.length === 1 && method === 'GET') {
    const list = [...db.chats.values()]
      .filter((c) => c.members.includes(me.id) && !own(db, me.id, c.id).hidden)
      .map((c) => summary(state, db, c, me.id));
    reply(res, 200, list);
    return true;
  }
  if (segs.length === 2 && method === 'POST' && segs[1] === 'direct') {
    const other = json.userId;
    if (typeof other !== 'string' || !state.users.has(other)) { reply(res, 404, { message: 'Пользователь не найден' }); return true; }
    let chat = [...db.chats.values()].find((c) => c.type === 'direct' && !c.system
      && c.members.length === 2 && c.members.includes(me.id) && c.members.includes(other));
    if (!chat) {
      chat = { id: nextId(db, 'c'), type: 'direct', members: [me.id, other], roles: {}, createdAt: nowISO(db) };
      db.chats.set(chat.id, chat);
      db.messages.set(chat.id, []);
    }
    own(db, me.id, chat.id).hidden = false;
    reply(res, 200, directAnswer(db, summary(state, db, chat, me.id)));
    return true;
  }
  if (segs.length === 2 && method === 'POST' && (segs[1] === 'group' || segs[1] === 'private')) {
    const ids = Array.isArray(json.memberIds) ? json.memberIds : null;
    if (typeof json.title !== 'string' || !json.title.trim()) { reply(res, 400, { message: 'Укажите название' }); return true; }
    if (!ids || ids.some((id) => typeof id !== 'string' || !state.users.has(id))) {
      reply(res, 400, { message: 'Пользователь не найден' });
      return true;
    }
    const members = [me.id, ...ids.filter((id) => id !== me.id)];
    const chat = { id: nextId(db, 'g'), type: segs[1], title: json.title, members, roles: { [me.id]: 'owner' }, createdAt: nowISO(db) };
    db.chats.set(chat.id, chat);
    db.messages.set(chat.id, []);
    reply(res, 200, summary(state, db, chat, me.id));
    return true;
  }
  if (segs.length === 2 && method === 'POST' && segs[1] === 'subgroup') {
    if (typeof json.familyId !== 'string' || typeof json.title !== 'string') { reply(res, 400, { message: 'Нужны семья и название' }); return true; }
    const chat = { id: nextId(db, 'g'), type: 'group', title: json.title, familyId: json.familyId, members: [me.id], roles: { [me.id]: 'owner' }, createdAt: nowISO(db) };
    db.chats.set(chat.id, chat);
    db.messages.set(chat.id, []);
    reply(res, 200, summary(state, db, chat, me.id));
    return true;
  }
  if (segs.length === 2 && method === 'POST' && segs[1] === 'self') {
    let chat = [...db.chats.values()].find((c) => c.self && c.members[0] === me.id);
    if (!chat) {
      chat = { id: nextId(db, 's'), type: 'direct', self: true, members: [me.id], roles: {}, createdAt: nowISO(db) };
      db.chats.set(chat.id, chat);
      db.messages.set(chat.id, []);
    }
    reply(res, 200, { id: chat.id, type: 'direct', isSelf: true, peerId: null, canCall: false, title: 'Избранное', avatarUrl: null });
    return true;
  }
  if (segs.length === 2 && method === 'POST' && segs[1] === 'upload') {
    const parsed = recordUpload(db, req, body, url.pathname);
    const file = parsed && parsed.parts.find((p) => p.name === 'file');
    if (!file) { reply(res, 400, { message: 'Файл не получен' }); return true; }
    const id = nextId(db, 'f');
    const name = file.filename || 'file';
    const dot = name.lastIndexOf('.');
    // The address is ours to make: only a plain extension of the sender's name goes into it.
    const given = dot >= 0 ? name.slice(dot + 1).toLowerCase() : '';
    const ext = /^[a-z0-9]{1,10}$/.test(given) ? given : 'bin';
    const mime = file.headers['content-type'] || 'application/octet-stream';
    const out = { url: `/uploads/chat/${id}.${ext}`, name, size: file.data.length, mime };
    if (mime.startsWith('image/')) {
      const size = imageSize(file.data) || { width: 640, height: 480 };
      out.width = size.width;
      out.height = size.height;
      out.thumbUrl = `/uploads/chat/${id}-thumb.jpg`;
    }
    keepFile(db, out, file.data, mime);
    reply(res, 200, out);
    return true;
  }
  if (segs.length === 3 && method === 'GET' && segs[1] === 'common') {
    const other = segs[2];
    const groups = [...db.chats.values()]
      .filter((c) => c.type !== 'direct' && c.members.includes(me.id) && c.members.includes(other))
      .map((c) => ({ id: c.id, type: c.type, title: c.title, avatarUrl: c.avatarUrl ?? null, familyId: c.familyId ?? null, membersCount: c.members.length }));
    reply(res, 200, groups);
    return true;
  }

  // ---- one chat ----
  const chatId = segs[1];
  const chat = db.chats.get(chatId);
  if (!chat) { reply(res, 404, { message: 'Чат не найден' }); return true; }
  if (!memberChat(chatId)) { reply(res, 403, { message: 'Вы не участник этого чата' }); return true; }
  const msgs = db.messages.get(chatId);
  const writeRefused = () => {
    if (chat.readOnly || chat.members.includes(SYSTEM_PEER)) { reply(res, 403, { message: 'Нет доступа к этому чату.' }); return true; }
    return false;
  };
  const rest = segs.slice(2);

  if (rest.length === 1 && rest[0] === 'messages' && method === 'GET') {
    let list = visibleMessages(db, me.id, chat);
    const before = url.searchParams.get('before');
    const after = url.searchParams.get('after');
    if (before) { const i = list.findIndex((m) => m.id === before); if (i >= 0) list = list.slice(0, i); }
    if (after) { const i = list.findIndex((m) => m.id === after); if (i >= 0) list = list.slice(i + 1); }
    reply(res, 200, after && !before ? list.slice(0, PAGE) : list.slice(-PAGE));
    return true;
  }
  if (rest.length === 1 && rest[0] === 'messages' && method === 'POST') {
    if (writeRefused()) return true;
    const text = typeof json.text === 'string' ? json.text : null;
    const attachments = Array.isArray(json.attachments) ? json.attachments : [];
    if (!(text && text.trim()) && attachments.length === 0) { reply(res, 400, { message: 'Пустое сообщение' }); return true; }
    if (attachments.some((a) => !a || typeof a.url !== 'string' || !a.url || a.url.startsWith('file://'))) {
      reply(res, 400, { message: 'Вложение не загружено' });
      return true;
    }
    if (json.clientId) {
      const seen = msgs.find((m) => m.clientId === json.clientId && m.senderId === me.id);
      if (seen) { reply(res, 200, seen); return true; }
    }
    const message = {
      id: nextId(db, 'm'), chatId, senderId: me.id, sender: senderOf(state, me.id), text,
      createdAt: nowISO(db), attachments, reactions: {}, type: 'text',
    };
    if (json.clientId) message.clientId = json.clientId;
    if (json.forwardedFrom !== undefined) message.forwardedFrom = json.forwardedFrom;
    if (json.replyToId) {
      const target = msgs.find((m) => m.id === json.replyToId);
      message.replyToId = json.replyToId;
      message.replyTo = target
        ? { id: target.id, text: target.text, sender: target.sender, attachments: target.attachments, deletedAt: null }
        : { id: json.replyToId, deletedAt: nowISO(db) };
    }
    withhold(state, db, chat, message);
    msgs.push(message);
    reply(res, 200, message);
    return true;
  }
  if (rest.length === 1 && rest[0] === 'read-state' && method === 'GET') {
    const peers = peerMarks(db, chat, me.id, state);
    reply(res, 200, { peerReadAt: peers.readAt, peerDeliveredAt: peers.deliveredAt });
    return true;
  }
  if (rest.length === 1 && method === 'POST' && ['read', 'delivered', 'pin', 'mute', 'archive', 'unread', 'clear', 'hide', 'leave'].includes(rest[0])) {
    const mine = own(db, me.id, chatId);
    const t = nowISO(db);
    switch (rest[0]) {
      case 'read': mine.readAt = t; mine.deliveredAt = t; mine.markedUnread = false; reply(res, 200, { ok: true }); return true;
      case 'delivered': mine.deliveredAt = t; reply(res, 200, { ok: true }); return true;
      case 'pin': mine.pinnedAt = json.pinned ? t : null; reply(res, 200, { ok: true }); return true;
      case 'mute': mine.muted = !!json.muted; reply(res, 200, { ok: true }); return true;
      case 'archive': mine.archived = !!json.archived; mine.archivedAt = json.archived ? t : null; reply(res, 200, { ok: true }); return true;
      case 'unread': mine.markedUnread = !!json.unread; reply(res, 200, { ok: true }); return true;
      case 'clear': mine.clearedAt = t; reply(res, 200, { clearedAt: t }); return true;
      case 'hide': mine.hidden = true; reply(res, 200, { ok: true }); return true;
      case 'leave': {
        if (chat.type === 'direct') { reply(res, 400, { message: 'Из личного чата нельзя выйти' }); return true; }
        if (chat.roles[me.id] === 'owner' && chat.members.length > 1) {
          reply(res, 409, { code: 'group_owner_transfer_required', message: 'Передайте права владельца' });
          return true;
        }
        // The last admin of a group that keeps members may not leave it without one.
        const isAdmin = (id) => ['owner', 'admin'].includes(chat.roles[id]);
        if (isAdmin(me.id) && !chat.members.some((m) => m !== me.id && isAdmin(m)) && chat.members.length > 1) {
          reply(res, 409, { code: 'group_last_admin_required', message: 'Нужен другой администратор' });
          return true;
        }
        chat.members = chat.members.filter((m) => m !== me.id);
        reply(res, 200, { ok: true, left: true, chatId });
        return true;
      }
    }
  }
  if (rest.length === 1 && rest[0] === 'pins' && method === 'GET') {
    reply(res, 200, withPinFields(db, chatId));
    return true;
  }
  if (rest.length === 1 && rest[0] === 'members' && method === 'GET') {
    reply(res, 200, {
      myRole: chat.roles[me.id] || 'member',
      members: chat.members.filter((m) => state.users.has(m)).map((m) => {
        const u = state.users.get(m);
        return { id: m, name: userName(state, m), firstName: u.name || null, lastName: null, avatarUrl: null, login: u.login, role: chat.roles[m] || 'member' };
      }),
    });
    return true;
  }
  if (rest.length === 1 && rest[0] === 'members' && method === 'POST') {
    if (writeRefused()) return true;
    const ids = Array.isArray(json.memberIds) ? json.memberIds : null;
    if (chat.type === 'direct') { reply(res, 400, { message: 'В личный чат нельзя добавить участников' }); return true; }
    if (!ids || ids.some((id) => !state.users.has(id))) { reply(res, 400, { message: 'Пользователь не найден' }); return true; }
    for (const id of ids) if (!chat.members.includes(id)) chat.members.push(id);
    reply(res, 200, { ok: true, membersCount: chat.members.length });
    return true;
  }
  if (rest.length === 1 && rest[0] === 'avatar' && method === 'POST') {
    if (writeRefused()) return true;
    const parsed = recordUpload(db, req, body, url.pathname);
    const file = parsed && parsed.parts.find((p) => p.name === 'file');
    if (!file) { reply(res, 400, { message: 'Файл не получен' }); return true; }
    chat.avatarUrl = `/uploads/avatars/${chatId}-${nextId(db, 'a')}.jpg`;
    reply(res, 200, { id: chatId, avatarUrl: chat.avatarUrl });
    return true;
  }

  // ---- one message ----
  if (rest[0] !== 'messages' || rest.length < 2) { reply(res, 404, { message: 'Not found' }); return true; }
  const message = msgs.find((m) => m.id === rest[1]);
  if (!message || withheldFrom(db, message, me.id)) { reply(res, 404, { message: 'Сообщение не найдено' }); return true; }
  if (rest.length === 2 && method === 'GET') { reply(res, 200, message); return true; }
  if (rest.length === 2 && method === 'PATCH') {
    if (writeRefused()) return true;
    if (message.senderId !== me.id) { reply(res, 403, { message: 'Можно изменять только свои сообщения' }); return true; }
    if (typeof json.text !== 'string' || !json.text.trim()) { reply(res, 400, { message: 'Пустое сообщение' }); return true; }
    message.text = json.text;
    message.editedAt = nowISO(db);
    reply(res, 200, message);
    return true;
  }
  if (rest.length === 2 && method === 'DELETE') {
    if (writeRefused()) return true;
    if (message.senderId !== me.id && chat.roles[me.id] !== 'owner') { reply(res, 403, { message: 'Нельзя удалить чужое сообщение' }); return true; }
    msgs.splice(msgs.indexOf(message), 1);
    reply(res, 200, { ok: true, id: message.id });
    return true;
  }
  if (rest.length === 3 && rest[2] === 'react' && method === 'POST') {
    if (writeRefused()) return true;
    if (typeof json.emoji !== 'string' || !json.emoji) { reply(res, 400, { message: 'Нет реакции' }); return true; }
    const users = message.reactions[json.emoji] || [];
    message.reactions[json.emoji] = users.includes(me.id) ? users.filter((u) => u !== me.id) : [...users, me.id];
    if (message.reactions[json.emoji].length === 0) delete message.reactions[json.emoji];
    reply(res, 200, { ok: true, reactions: message.reactions });
    return true;
  }
  if (rest.length === 3 && rest[2] === 'listened' && method === 'POST') {
    for (const a of message.attachments) if (a.kind === 'audio') a.listenedBy = [...new Set([...(a.listenedBy || []), me.id])];
    reply(res, 200, { ok: true });
    return true;
  }
  if (rest.length === 3 && rest[2] === 'info' && method === 'GET') {
    reply(res, 200, {
      direct: chat.type === 'direct',
      exact: true,
      members: chat.members.filter((m) => m !== message.senderId && state.users.has(m)).map((m) => {
        const mark = own(db, m, chatId);
        return {
          userId: m, name: userName(state, m), avatarUrl: null,
          deliveredAt: mark.deliveredAt && mark.deliveredAt >= message.createdAt ? mark.deliveredAt : null,
          readAt: mark.readAt && mark.readAt >= message.createdAt ? mark.readAt : null,
        };
      }),
    });
    return true;
  }
  if (rest.length === 3 && rest[2] === 'pin' && (method === 'POST' || method === 'DELETE')) {
    if (writeRefused()) return true;
    let pins = (db.pins.get(chatId) || []).filter((p) => p.messageId !== message.id);
    if (method === 'POST') {
      const hours = Number.isInteger(json.hours) && json.hours > 0 ? json.hours : 168;
      const at = new Date();
      pins = [...pins, {
        messageId: message.id, pinnedAt: at.toISOString(),
        pinnedUntil: new Date(at.getTime() + hours * 3600 * 1000).toISOString(),
        pinnedById: me.id, pinnedByName: userName(state, me.id),
      }];
    }
    db.pins.set(chatId, pins);
    reply(res, 200, { ok: true, pins: withPinFields(db, chatId) });
    return true;
  }
  reply(res, 404, { message: 'Not found' });
  return true;
}

handler.DIRECT_ANSWERS = DIRECT_ANSWERS;
handler.withhold = withhold;
handler.withheldFrom = withheldFrom;
handler.withPinFields = withPinFields;
handler.setDirectAnswer = setDirectAnswer;
module.exports = handler;
