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
