// The user's list of blocked people and their complaints on the fake server. Blocking
// and unblocking (POST and DELETE /api/users/<id>/block) are answered by listpane.js,
// which keeps each user's blocks in state.listPaneBlocks; this module lists them and
// takes complaints.
//
//   handler(req, res, url, state, body) -> true when handled
//   handler.control(req, res, url, state, body) -> true when handled
//
// Routes (bearer required):
//   GET  /api/users/me/blocks  -> [{id, name, avatarUrl?}] in the order they were blocked
//   POST /api/reports {targetType, targetId, reason, comment?} -> 201 {id}; 400 for an
//        unknown type or reason or an empty id
// What a blocked user sends no longer reaches the blocker, and he is not told: a message in
// their private chat is kept for him alone (withheld, see withheldFrom), his calls do not
// ring the blocker and leave nothing in the blocker's call history.
//
// Control (no bearer; outside the real API):
//   GET  /api/__safety/reports  -> {reports: [{userId, targetType, targetId, reason, comment?}]}
//   POST /api/__safety/refuse {status, times?}  the next complaints answer with that status
'use strict';
const { bearerUserId: bearerUser } = require('./auth');

const TYPES = ['message', 'status', 'post', 'comment', 'user'];
const REASONS = ['spam', 'abuse', 'nudity', 'violence', 'hate', 'other'];

function reply(res, status, body) {
  const data = Buffer.from(JSON.stringify(body), 'utf8');
  res.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': String(data.length) });
  res.end(data);
}

function parse(body) {
  try {
    return JSON.parse(body.length ? body.toString('utf8') : '{}');
  } catch {
    return null;
  }
}

function report(req, res, state, body) {
  const userId = bearerUser(req, state);
  if (!userId) {
    reply(res, 401, { message: 'Unauthorized' });
    return true;
  }
  const refusal = state.safetyRefusal;
  if (refusal && refusal.times > 0) {
    refusal.times -= 1;
    reply(res, refusal.status, { message: 'Жалоба не принята' });
    return true;
  }
  const json = parse(body);
  if (!json || !TYPES.includes(json.targetType) || !REASONS.includes(json.reason)
      || typeof json.targetId !== 'string' || !json.targetId) {
    reply(res, 400, { message: 'bad report' });
    return true;
  }
  state.reports = state.reports || [];
  const entry = { userId, targetType: json.targetType, targetId: json.targetId, reason: json.reason };
  if (typeof json.comment === 'string') entry.comment = json.comment;
  state.reports.push(entry);
  require('./admin').fileReport(state, userId, json);
  reply(res, 201, { id: `r${state.reports.length}` });
  return true;
}

function handler(req, res, url, state, body) {
  if (url.pathname === '/api/reports' && req.method === 'POST') return report(req, res, state, body);
  if (url.pathname !== '/api/users/me/blocks' || req.method !== 'GET') return false;
  const userId = bearerUser(req, state);
  if (!userId) {
    reply(res, 401, { message: 'Unauthorized' });
    return true;
  }
  const mine = (state.listPaneBlocks && state.listPaneBlocks.get(userId)) || new Set();
  reply(res, 200, [...mine].map((id) => {
    const user = state.users.get(id) || {};
    const entry = { id, name: user.name || id };
    if (user.avatarUrl) entry.avatarUrl = user.avatarUrl;
    return entry;
  }));
  return true;
}

handler.control = function control(req, res, url, state, body) {
  if (url.pathname === '/api/__safety/reports' && req.method === 'GET') {
    reply(res, 200, { reports: state.reports || [] });
    return true;
  }
  if (url.pathname === '/api/__safety/refuse' && req.method === 'POST') {
    const json = parse(body) || {};
    state.safetyRefusal = { status: json.status || 429, times: json.times || 1 };
    reply(res, 200, { ok: true });
    return true;
  }
  return false;
};

// Whether `blocker` has blocked `who`.
handler.blocks = function blocks(state, blocker, who) {
  const mine = state && state.listPaneBlocks && state.listPaneBlocks.get(blocker);
  return Boolean(mine && who && mine.has(who));
};

// The members of a chat who blocked the sender: in a private chat, its other member when
// he did; nobody in a group, where the others still read him.
handler.withheldFrom = function withheldFrom(state, chat, senderId) {
  if (!chat || chat.type !== 'direct' || !Array.isArray(chat.members)) return [];
  return chat.members.filter((m) => m !== senderId && handler.blocks(state, m, senderId));
};

module.exports = handler;
