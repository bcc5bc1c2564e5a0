// The user's block list on the fake server: blocking and unblocking a person and
// listing whom one blocked, kept per user in state.blocks. A refusal of the next block
// or unblock can be scripted, with the status and body the server should answer.
//
//   handler(req, res, url, state, body) -> true when handled
//
// Routes (bearer required):
//   POST   /api/users/<id>/block   -> 200 {}; 400 for oneself, 404 for an unknown user
//   DELETE /api/users/<id>/block   -> 200 {} (also when <id> was not blocked)
//   GET    /api/users/me/blocks    -> [{id, name, avatarUrl?}] in the order they were blocked
// Control (no bearer):
//   POST /api/__blocklist/refuse  {status, body}  the next block or unblock answers so
'use strict';

function reply(res, status, body) {
  const data = Buffer.from(JSON.stringify(body), 'utf8');
  res.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': String(data.length) });
  res.end(data);
}

function parseJSON(buf) {
  try { return JSON.parse(buf.toString('utf8')); } catch { return undefined; }
}

function bearerUser(req, state) {
  const auth = req.headers.authorization || '';
  if (!auth.startsWith('Bearer ')) return null;
  const entry = state.access.get(auth.slice(7));
  return entry && !entry.expired ? entry.userId : null;
}

function blocks(state) {
  if (!state.blocks) state.blocks = { byUser: new Map(), refusal: null };
  return state.blocks;
}

function listOf(b, userId) {
  if (!b.byUser.has(userId)) b.byUser.set(userId, []);
  return b.byUser.get(userId);
}

function handler(req, res, url, state, body = Buffer.alloc(0)) {
  const b = blocks(state);
  if (url.pathname === '/api/__blocklist/refuse' && req.method === 'POST') {
    const json = parseJSON(body) || {};
    b.refusal = { status: json.status || 500, body: json.body === undefined ? {} : json.body };
    reply(res, 200, { ok: true });
    return true;
  }
  const isList = url.pathname === '/api/users/me/blocks' && req.method === 'GET';
  const match = /^\/api\/users\/([^/]+)\/block$/.exec(url.pathname);
  const isChange = match && (req.method === 'POST' || req.method === 'DELETE');
  if (!isList && !isChange) return false;

  const userId = bearerUser(req, state);
  if (!userId) {
    reply(res, 401, { message: 'Unauthorized' });
    return true;
  }
  const list = listOf(b, userId);
  if (isList) {
    reply(res, 200, list.map((id) => {
      const user = state.users.get(id) || {};
      const entry = { id, name: user.name || id };
      if (user.avatarUrl) entry.avatarUrl = user.avatarUrl;
      return entry;
    }));
    return true;
  }
  if (b.refusal) {
    const { status, body: answer } = b.refusal;
    b.refusal = null;
    reply(res, status, answer);
    return true;
  }
  const target = decodeURIComponent(match[1]);
  if (req.method === 'POST') {
    if (target === userId) {
      reply(res, 400, { message: 'Нельзя заблокировать самого себя' });
      return true;
    }
    if (!state.users.has(target)) {
      reply(res, 404, { message: 'Пользователь не найден' });
      return true;
    }
    if (!list.includes(target)) list.push(target);
  } else {
    const at = list.indexOf(target);
    if (at >= 0) list.splice(at, 1);
  }
  reply(res, 200, {});
  return true;
}

module.exports = handler;
