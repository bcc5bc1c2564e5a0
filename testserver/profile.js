// REST endpoints of the account pages for the fake server: the legal metadata and
// the acceptance of the terms, the own profile (edit, avatar, server-side
// settings), other people's cards and the people search, the account's sessions
// (list, sign out everywhere) and the change of login and password. server.js
// calls the handler for every "/api" request that no forced answer and no route
// of its own took.
//
//   handler(req, res, url, state, body) -> true when handled
//
// The legal metadata can be replaced with PUT /api/__profile/legal {...}; the
// stored form of a user (password left out) is GET /api/__profile/users/<id>, and PUT there
// changes a user, or adds one under an unknown id.
'use strict';
const { parseJSON, bearer, bearerUser } = require('./auth');

const crypto = require('crypto');

const DEFAULT_LEGAL = {
  termsVersion: '2024-05',
  links: {
    terms: 'https://legal.example/terms',
    privacy: 'https://legal.example/privacy',
    support: 'https://legal.example/support',
  },
  operatorName: 'ООО «Пример»',
  contactEmail: 'support@legal.example',
};

// Members of the own profile that PATCH /users/me may change.
const EDITABLE = ['firstName', 'lastName', 'middleName', 'secondName', 'bio', 'gender', 'birthDate'];

function profile(state) {
  if (!state.profile) {
    state.profile = {
      legal: DEFAULT_LEGAL,
      sessions: new Map(), // access token -> { id, createdAt, userAgent, lastUsedAt }
      avatars: 0,
      // PATCH /users/me/settings: each body's "settings" as sent, and the switches of
      // PUT /api/__profile/settings-switches {delayMs, failNext: status, notAUser}.
      settingsLog: [],
      settingsSwitches: {},
    };
  }
  return state.profile;
}

function reply(res, status, body) {
  if (res.destroyed) return;
  const data = body === null || body === undefined ? Buffer.alloc(0) : Buffer.from(JSON.stringify(body), 'utf8');
  res.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': String(data.length) });
  res.end(data);
}

// The user as the server answers it: everything but the password.
function ownView(user) {
  const { password, ...rest } = user;
  return rest;
}

// Another person's card: no password, no login secrets, no settings.
function cardView(user) {
  const { password, settings, termsAcceptedVersion, ...rest } = user;
  return rest;
}

function sessionOf(state, token, req) {
  const p = profile(state);
  let s = p.sessions.get(token);
  if (!s) {
    s = {
      id: crypto.createHash('sha256').update(token).digest('hex').slice(0, 16),
      createdAt: new Date().toISOString(),
      userAgent: req.headers['user-agent'] || null,
    };
    p.sessions.set(token, s);
  }
  s.lastUsedAt = new Date().toISOString();
  return s;
}

// The one file part of a multipart body: its field name, file name and type.
function filePart(req, body) {
  const type = req.headers['content-type'] || '';
  const m = /boundary=([^;]+)/.exec(type);
  if (!type.startsWith('multipart/form-data') || !m) return null;
  const text = body.toString('latin1');
  const head = /Content-Disposition: form-data; name="([^"]*)"; filename="([^"]*)"\r\nContent-Type: ([^\r]*)\r\n\r\n/
    .exec(text);
  if (!head || !text.startsWith(`--${m[1]}\r\n`)) return null;
  const start = head.index + head[0].length;
  const end = text.lastIndexOf(`\r\n--${m[1]}--`);
  if (end < start) return null;
  return { field: head[1], fileName: head[2], contentType: head[3], bytes: end - start, data: body.subarray(start, end) };
}

module.exports = function handler(req, res, url, state, body = Buffer.alloc(0)) {
  if (url.pathname !== '/api' && !url.pathname.startsWith('/api/')) return false;
  const path = url.pathname.slice('/api'.length);
  const m = req.method;
  const p = profile(state);
  let match;

  if (path === '/__profile/legal' && m === 'PUT') {
    p.legal = parseJSON(body) ?? null;
    reply(res, 200, { ok: true });
    return true;
  }
  if ((match = /^\/__profile\/users\/([^/]+)$/.exec(path)) && (m === 'GET' || m === 'PUT')) {
    const id = decodeURIComponent(match[1]);
    // PUT of an unknown id adds that user (the people a search should find).
    if (m === 'PUT' && !state.users.has(id)) state.users.set(id, { id });
    const user = state.users.get(id);
    if (user && m === 'PUT') Object.assign(user, parseJSON(body) || {});
    reply(res, user ? 200 : 404, user ? ownView(user) : { message: 'no such user' });
    return true;
  }

  if (path === '/__profile/settings-switches' && m === 'PUT') {
    p.settingsSwitches = parseJSON(body) || {};
    reply(res, 200, { ok: true });
    return true;
  }
  if (path === '/__profile/settings-log' && m === 'GET') {
    reply(res, 200, { log: p.settingsLog });
    return true;
  }

  if (path === '/legal/meta' && m === 'GET') {
    reply(res, 200, p.legal);
    return true;
  }

  const routes = ['PATCH /users/me', 'POST /users/me/accept-terms', 'PATCH /users/me/settings',
    'POST /users/me/avatar', 'GET /users/me/sessions', 'DELETE /users/me/sessions', 'POST /users/me/login',
    'POST /users/me/password', 'GET /users/search'];
  const isPerson = m === 'GET' && /^\/users\/[^/]+$/.test(path) && path !== '/users/me';
  const oneSession = /^\/users\/me\/sessions\/([^/]+)$/.exec(path);
  if (!routes.includes(`${m} ${path}`) && !isPerson && !(oneSession && m === 'DELETE')) return false;

  const user = bearerUser(req, state);
  if (!user) {
    reply(res, 401, { message: 'Unauthorized' });
    return true;
  }
  sessionOf(state, bearer(req), req);
  const json = parseJSON(body) || {};

  if (path === '/users/me' && m === 'PATCH') {
    for (const key of EDITABLE) {
      if (json[key] !== undefined) user[key] = json[key];
    }
    reply(res, 200, ownView(user));
    return true;
  }
  if (path === '/users/me/accept-terms' && m === 'POST') {
    if (typeof json.version !== 'string' || json.version === '') {
      reply(res, 400, { message: 'Не указана версия правил' });
      return true;
    }
    user.termsAcceptedVersion = json.version;
    reply(res, 200, { ok: true, termsAcceptedVersion: json.version });
    return true;
  }
  if (path === '/users/me/settings' && m === 'PATCH') {
    p.settingsLog.push(json.settings ?? null);
    if (p.settingsLog.length > 200) p.settingsLog.shift();
    const sw = p.settingsSwitches;
    const answer = () => {
      if (sw.failNext) {
        const status = sw.failNext;
        delete sw.failNext;
        reply(res, status, { message: 'Не удалось сохранить настройки' });
        return;
      }
      if (!json.settings || typeof json.settings !== 'object' || Array.isArray(json.settings)) {
        reply(res, 400, { message: 'settings должен быть объектом' });
        return;
      }
      user.settings = json.settings;
      reply(res, 200, sw.notAUser ? { ok: true } : ownView(user));
    };
    if (sw.delayMs > 0) setTimeout(answer, sw.delayMs);
    else answer();
    return true;
  }
  if (path === '/users/me/avatar' && m === 'POST') {
    const part = filePart(req, body);
    if (!part || part.field !== 'file' || part.bytes === 0) {
      reply(res, 400, { message: 'Нет файла' });
      return true;
    }
    // Served under its address as the real server does (media.js), and kept with the
    // profile so that a restarted demo still shows it; the user's earlier photo goes.
    if (!p.avatarFiles) p.avatarFiles = new Map();
    if (user.avatarUrl) p.avatarFiles.delete(user.avatarUrl);
    user.avatarUrl = `/uploads/avatars/${user.id}-${++p.avatars}.jpg`;
    p.avatarFiles.set(user.avatarUrl, { base64: part.data.toString('base64'), contentType: part.contentType || 'image/jpeg' });
    reply(res, 200, ownView(user));
    return true;
  }
  if (path === '/users/me/sessions' && m === 'GET') {
    const list = [];
    for (const [token, entry] of state.access) {
      if (entry.userId !== user.id || entry.expired) continue;
      const s = sessionOf(state, token, req);
      list.push({ id: s.id, userAgent: s.userAgent, ip: '127.0.0.1', createdAt: s.createdAt,
        lastUsedAt: s.lastUsedAt, deviceName: token === bearer(req) ? 'Этот компьютер' : null,
        deviceKind: s.deviceKind || 'desktop', current: token === bearer(req) });
    }
    reply(res, 200, list);
    return true;
  }
  if (oneSession && m === 'DELETE') {
    // That one sign-in ends, with its renewal; 404 for a session the account does not have.
    const id = decodeURIComponent(oneSession[1]);
    for (const [token, entry] of state.access) {
      if (entry.userId !== user.id || entry.expired || sessionOf(state, token, req).id !== id) continue;
      entry.expired = true;
      if (entry.refresh) state.refresh.delete(entry.refresh);
      reply(res, 200, { ok: true });
      return true;
    }
    reply(res, 404, { message: 'Сессия не найдена' });
    return true;
  }
  if (path === '/users/me/sessions' && m === 'DELETE') {
    // Every other sign-in of the account ends; the caller's stays.
    const current = bearer(req);
    let ended = 0;
    for (const [token, entry] of state.access) {
      if (entry.userId === user.id && token !== current && !entry.expired) {
        entry.expired = true;
        ended++;
      }
    }
    for (const [token, userId] of state.refresh) {
      if (userId === user.id) state.refresh.delete(token);
    }
    reply(res, 200, { ended });
    return true;
  }
  if (path === '/users/me/login' && m === 'POST') {
    const login = typeof json.login === 'string' ? json.login : '';
    const taken = [...state.users.values()].some((u) => u.id !== user.id && u.login === login);
    if (!/^[A-Za-z0-9_.]{3,32}$/.test(login) || taken) {
      reply(res, 409, { message: 'Логин занят' });
      return true;
    }
    user.login = login;
    reply(res, 200, ownView(user));
    return true;
  }
  if (path === '/users/me/password' && m === 'POST') {
    if (json.currentPassword !== user.password) {
      reply(res, 403, { message: 'Неверный пароль' });
      return true;
    }
    if (typeof json.newPassword !== 'string' || json.newPassword.length < 6) {
      reply(res, 400, { message: 'Слишком короткий пароль' });
      return true;
    }
    user.password = json.newPassword;
    reply(res, 200, { ok: true });
    return true;
  }
  if (path === '/users/search' && m === 'GET') {
    // Every word of the query in one of the names or the login: "Петров Иван" finds Иван Петров.
    const words = (url.searchParams.get('q') || '').toLowerCase().split(/\s+/).filter((w) => w);
    const found = [...state.users.values()]
      .filter((u) => words.every((w) => [u.login, u.firstName, u.lastName, u.middleName, u.maidenName, u.name]
        .some((t) => typeof t === 'string' && t.toLowerCase().includes(w))))
      .map((u) => ({ id: u.id, login: u.login, firstName: u.firstName ?? u.name, lastName: u.lastName,
        middleName: u.middleName, maidenName: u.maidenName, avatarUrl: u.avatarUrl }));
    reply(res, 200, found);
    return true;
  }
  if ((match = /^\/users\/([^/]+)$/.exec(path)) && m === 'GET') {
    const other = state.users.get(decodeURIComponent(match[1]));
    if (!other) {
      reply(res, 404, { message: 'Пользователь не найден' });
      return true;
    }
    reply(res, 200, cardView(other));
    return true;
  }
  return false;
};
