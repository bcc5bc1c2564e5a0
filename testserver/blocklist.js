// The user's list of blocked people on the fake server. Blocking and unblocking
// (POST and DELETE /api/users/<id>/block) are answered by listpane.js, which keeps each
// user's blocks in state.listPaneBlocks; this module lists them.
//
//   handler(req, res, url, state, body) -> true when handled
//
// Route (bearer required):
//   GET /api/users/me/blocks  -> [{id, name, avatarUrl?}] in the order they were blocked
'use strict';
const { bearerUserId: bearerUser } = require('./auth');

function reply(res, status, body) {
  const data = Buffer.from(JSON.stringify(body), 'utf8');
  res.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': String(data.length) });
  res.end(data);
}

function handler(req, res, url, state) {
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

module.exports = handler;
