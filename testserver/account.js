// Account routes of the fake server: sign-in refusals of banned and deleted
// accounts, sign-out, account deletion, the server-wide settings and the section
// unread counters. Called by server.js for
// every "/api" request before its own routes; answers true when it handled one.
//
// Seeded users may carry "banned": true, "deleted": true and
// "unread": {"events", "announcements", "voting"}.
'use strict';
const { parseJSON } = require('./auth');

const crypto = require('crypto');

const BANNED = 'Аккаунт заблокирован за нарушение правил';
const DELETED = 'Аккаунт удалён';

function send(res, status, body) {
  const data = Buffer.from(JSON.stringify(body ?? null), 'utf8');
  res.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': String(data.length) });
  res.end(data);
  return true;
}

// Kept on the server's state, so a reset starts it over.
function accountState(state) {
  if (!state.account) {
    state.account = {
      settings: { statusPhotoSeconds: 5, statusTtlHours: 24 },
      logouts: [],
      uploads: 0,
    };
  }
  return state.account;
}

function tokenUser(req, state) {
  const auth = req.headers.authorization || '';
  if (!auth.startsWith('Bearer ')) return { user: null };
  const entry = state.access.get(auth.slice(7));
  if (!entry || entry.expired) return { user: null };
  return { user: state.users.get(entry.userId) || null };
}

function publicUser(user) {
  const { password, banned, deleted, unread, ...rest } = user;
  return rest;
}

// The bearer's user, or the refusal already sent (null).
function requireUser(req, res, state) {
  const { user } = tokenUser(req, state);
  if (!user) { send(res, 401, { message: 'Unauthorized' }); return null; }
  if (user.deleted) { send(res, 401, { message: DELETED }); return null; }
  if (user.banned) { send(res, 403, { message: BANNED }); return null; }
  return user;
}

const SECTIONS = ['events', 'announcements', 'voting'];

module.exports = function account(req, res, url, state, body = Buffer.alloc(0)) {
  const path = url.pathname.slice('/api'.length);
  const a = accountState(state);
  let m;

  if (path === '/auth/login' && req.method === 'POST') {
    const json = parseJSON(body) || {};
    const login = json.identifier ?? json.login;
    const user = [...state.users.values()].find((u) => u.login === login && u.password === json.password);
    if (user && user.banned) return send(res, 403, { message: BANNED });
    if (user && user.deleted) return send(res, 401, { message: DELETED });
    return false; // the server's own sign-in
  }
  if (path === '/auth/logout' && req.method === 'POST') {
    const json = parseJSON(body) || {};
    const known = typeof json.refreshToken === 'string' && state.refresh.delete(json.refreshToken);
    a.logouts.push({ refreshToken: json.refreshToken ?? null, known });
    return send(res, 200, { ok: true });
  }
  if (path === '/users/me' && req.method === 'GET') {
    const user = requireUser(req, res, state);
    return user ? send(res, 200, publicUser(user)) : true;
  }
  // The deletion switch: {status: 404 | 405} makes the server one without deletion, null undoes it.
  if (path === '/__account/deletion' && req.method === 'POST') {
    const json = parseJSON(body) || {};
    a.deletionStatus = [404, 405].includes(json.status) ? json.status : null;
    return send(res, 200, { status: a.deletionStatus });
  }
  if (path === '/users/me' && req.method === 'DELETE') {
    const user = requireUser(req, res, state);
    if (!user) return true;
    if (a.deletionStatus) return send(res, a.deletionStatus, { message: 'Not found' });
    const json = parseJSON(body) || {};
    if (json.confirm !== 'УДАЛИТЬ') return send(res, 400, { message: 'Подтвердите удаление' });
    user.deleted = true;
    for (const [token, userId] of state.refresh) if (userId === user.id) state.refresh.delete(token);
    return send(res, 200, { ok: true });
  }
  if (path === '/settings/public' && req.method === 'GET') return send(res, 200, a.settings);
  if (path === '/settings/status-photo-seconds' && req.method === 'POST') {
    if (!requireUser(req, res, state)) return true;
    const json = parseJSON(body) || {};
    if (!Number.isInteger(json.seconds)) return send(res, 400, { message: 'seconds required' });
    a.settings.statusPhotoSeconds = Math.min(30, Math.max(2, json.seconds));
    return send(res, 200, { seconds: a.settings.statusPhotoSeconds });
  }
  if (path === '/settings/status-ttl-hours' && req.method === 'POST') {
    if (!requireUser(req, res, state)) return true;
    const json = parseJSON(body) || {};
    if (!Number.isInteger(json.hours)) return send(res, 400, { message: 'hours required' });
    a.settings.statusTtlHours = json.hours;
    return send(res, 200, { hours: json.hours });
  }
  if (path === '/settings/heritage' && req.method === 'POST') {
    if (!requireUser(req, res, state)) return true;
    const type = req.headers['content-type'] || '';
    const text = body.toString('latin1');
    if (!type.startsWith('multipart/form-data; boundary=') || !text.includes('name="file"; filename="heritage.jpg"')) {
      return send(res, 400, { message: 'file required' });
    }
    a.uploads += 1;
    const digest = crypto.createHash('sha256').update(body).digest('hex').slice(0, 8);
    a.settings.heritageImageUrl = `/uploads/heritage-${digest}.jpg`;
    return send(res, 200, { url: a.settings.heritageImageUrl });
  }

  if (path === '/reads/unread' && req.method === 'GET') {
    const user = requireUser(req, res, state);
    if (!user) return true;
    const unread = user.unread || {};
    return send(res, 200, Object.fromEntries(SECTIONS.map((k) => [k, unread[k] ?? 0])));
  }
  if ((m = /^\/reads\/([^/]+)\/seen$/.exec(path)) && req.method === 'POST') {
    const user = requireUser(req, res, state);
    if (!user) return true;
    const key = decodeURIComponent(m[1]);
    if (!SECTIONS.includes(key)) return send(res, 404, { message: 'Not found' });
    user.unread = { ...(user.unread || {}), [key]: 0 };
    return send(res, 200, { ok: true });
  }
  return false;
};
