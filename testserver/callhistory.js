// Call history side of the fake server: each user's past calls, newest first, paged
// backwards with a cursor, and the count of missed calls not yet seen.
//
//   GET  /api/calls/history?before=<cursor>&limit=<n>
//        -> {items: [...], nextBefore: <cursor>|null, missedUnseen}; reading the first page marks
//           the user's missed calls seen (after the answer's count)
//   GET  /api/calls/missed -> {missedUnseen}
//   GET  /api/calls/ice -> {iceServers: [...]}: the STUN and TURN servers of a call, none unless seeded
// Control endpoints:
//   POST /api/__calls/history {userId, items: [entry...], pageSize?}: replaces the user's history
//        (entries as the server sends them, newest first; "unseen": true marks a missed one unseen)
//   POST /api/__calls/ice {iceServers}: replaces the ICE server list
'use strict';

const { parseJSON, bearerUser } = require('./auth');
const { sendJSON: send } = require('./controls');

function book(state) {
  if (!state.callHistory) state.callHistory = new Map();
  return state.callHistory;
}

function historyOf(state, userId) {
  return book(state).get(userId) || { items: [], pageSize: 20 };
}

function unseen(history) {
  return history.items.filter((e) => e.status === 'missed' && e.unseen).length;
}

function wire(entry) {
  const { unseen: _, ...rest } = entry;
  return rest;
}

// A finished call in a user's history, newest first.
function record(state, userId, entry) {
  const history = book(state).get(userId) || { items: [], pageSize: 20 };
  history.items.unshift(entry);
  book(state).set(userId, history);
}

// The demo's calls, added at every start to a user who has no history yet (a saved state
// from before keeps its own).
function seedDemo(state) {
  const now = Date.now();
  const at = (minutes) => new Date(now - minutes * 60000).toISOString();
  const dm = (id, chatId, peerId, title, direction, status, video, minutes, durationSec = 0, unseen = false) => ({
    id, chatId, chatType: 'direct', chatTitle: title, peerId, direction, status, video,
    durationSec, createdAt: at(minutes), ...(unseen ? { unseen: true } : {}),
  });
  const family = (id, direction, callerId, callerName, status, video, minutes, durationSec = 0) => ({
    id, chatId: 'family', chatType: 'group', chatTitle: 'Семья', direction, callerId, callerName, status, video,
    durationSec, createdAt: at(minutes),
  });
  const demo = {
    d1: [
      dm('demo-a1', 'dm-sergey', 'd2', 'Сергей', 'incoming', 'missed', false, 25, 0, true),
      family('demo-a2', 'incoming', 'd3', 'Мария Ивановна', 'answered', true, 3 * 60, 840),
      dm('demo-a3', 'dm-sergey', 'd2', 'Сергей', 'outgoing', 'answered', true, 26 * 60, 312),
      dm('demo-a4', 'dm-mama', 'd3', 'Мария Ивановна', 'incoming', 'missed', false, 2 * 24 * 60),
      dm('demo-a5', 'dm-mama', 'd3', 'Мария Ивановна', 'incoming', 'missed', false, 2 * 24 * 60 + 5),
      dm('demo-a6', 'dm-mama', 'd3', 'Мария Ивановна', 'outgoing', 'missed', false, 3 * 24 * 60),
    ],
    d2: [
      dm('demo-s1', 'dm-sergey', 'd1', 'Анна', 'outgoing', 'missed', false, 25),
      family('demo-s2', 'incoming', 'd3', 'Мария Ивановна', 'answered', true, 3 * 60, 840),
      dm('demo-s3', 'dm-sergey', 'd1', 'Анна', 'incoming', 'answered', true, 26 * 60, 312),
    ],
  };
  for (const [userId, items] of Object.entries(demo)) {
    if (!book(state).has(userId)) book(state).set(userId, { items, pageSize: 20 });
  }
}

module.exports = function handler(req, res, url, state, body = Buffer.alloc(0)) {
  const m = req.method;
  if (url.pathname === '/api/__calls/history' && m === 'POST') {
    const json = parseJSON(body) || {};
    if (typeof json.userId !== 'string' || !Array.isArray(json.items)) {
      send(res, 400, { message: 'userId and items are required' });
      return true;
    }
    book(state).set(json.userId, { items: json.items, pageSize: Number(json.pageSize) || 20 });
    send(res, 200, { ok: true });
    return true;
  }
  if (url.pathname === '/api/__calls/ice' && m === 'POST') {
    const json = parseJSON(body) || {};
    if (!Array.isArray(json.iceServers)) {
      send(res, 400, { message: 'iceServers is required' });
      return true;
    }
    state.iceServers = json.iceServers;
    send(res, 200, { ok: true });
    return true;
  }
  const path = url.pathname.startsWith('/api/') ? url.pathname.slice('/api'.length) : null;
  if (m !== 'GET' || (path !== '/calls/history' && path !== '/calls/missed' && path !== '/calls/ice')) return false;

  const user = bearerUser(req, state);
  if (!user) {
    send(res, 401, { message: 'Unauthorized' });
    return true;
  }
  if (path === '/calls/ice') {
    send(res, 200, { iceServers: state.iceServers || [] });
    return true;
  }
  const history = historyOf(state, user.id);
  if (path === '/calls/missed') {
    send(res, 200, { missedUnseen: unseen(history) });
    return true;
  }
  const before = url.searchParams.get('before');
  const limit = Math.max(1, Math.min(Number(url.searchParams.get('limit')) || history.pageSize, 100));
  let start = 0;
  if (before !== null) {
    const at = history.items.findIndex((e) => String(e.id) === before);
    start = at < 0 ? history.items.length : at + 1;
  }
  const page = history.items.slice(start, start + limit);
  const more = start + limit < history.items.length;
  const missedUnseen = unseen(history);
  if (before === null) for (const entry of history.items) delete entry.unseen;
  send(res, 200, {
    items: page.map(wire),
    nextBefore: more && page.length ? String(page[page.length - 1].id) : null,
    missedUnseen,
  });
  return true;
};

module.exports.record = record;
module.exports.seedDemo = seedDemo;
