#!/usr/bin/env node
// Fake Qelt server for the tests: REST under "/api", a Socket.IO endpoint, and
// control endpoints under "/__test/". Listens on 127.0.0.1 only and keeps its
// state in memory.
//
//   node testserver/server.js --port 0 [--seed FILE] [--demo [--state FILE]]
//                             [--tls-key FILE --tls-cert FILE]
//
// --demo seeds a small family with chats (demo-seed.js) for trying the app out.
// --state keeps the demo's accounts, tokens and chats in FILE (statefile.js): a
// restarted demo starts from it, and writes it shortly after each change and on exit.
// --tls-key and --tls-cert (PEM files) make both listeners speak https instead.
//
// The first stdout line is the chosen port, the second the port of a second
// listener with the same routes (another origin, for redirect tests). The
// process exits when its stdin closes or its parent goes away.
'use strict';

const crypto = require('crypto');
const fs = require('fs');
const http = require('http');
const https = require('https');
const { Server: SocketServer } = require('socket.io');
const statefile = require('./statefile');
const auth = require('./auth');
const { parseJSON } = auth;

const HOST = '127.0.0.1';

function parseArgs(argv) {
  const args = { port: 0, seed: null };
  for (let i = 2; i < argv.length; i++) {
    if (argv[i] === '--port') args.port = Number(argv[++i]);
    else if (argv[i] === '--seed') args.seed = argv[++i];
    else if (argv[i] === '--demo') args.demo = true;
    else if (argv[i] === '--state') args.state = argv[++i];
    else if (argv[i] === '--tls-key') args.tlsKey = argv[++i];
    else if (argv[i] === '--tls-cert') args.tlsCert = argv[++i];
    else throw new Error(`unknown argument ${argv[i]}`);
  }
  if (args.state !== undefined && (!args.demo || !args.state)) throw new Error('--state takes a file and needs --demo');
  if (!args.tlsKey !== !args.tlsCert) throw new Error('--tls-key and --tls-cert go together');
  return args;
}

const DEFAULT_SEED = {
  users: [{ id: 'u1', login: 'alice', password: 'alice-password', name: 'Алиса' }],
  appVersion: { version: '1.0.0', minVersion: '1.0.0' },
};

// ---- state ---------------------------------------------------------------

let seed = DEFAULT_SEED;
let state;

function resetState() {
  state = {
    users: new Map(),        // id -> user (with login and password)
    access: new Map(),       // access token -> { userId, expired }
    refresh: new Map(),      // refresh token -> userId
    forced: [],              // { path, method, status, body, headers, delayMs, remaining }
    log: [],                 // { method, path, query, headers, bodyLength }
    sockets: new Map(),      // socket id -> connect payload
  };
  for (const u of seed.users || []) {
    const { accessToken, refreshToken, ...user } = u;
    state.users.set(user.id, user);
    if (accessToken) state.access.set(accessToken, { userId: user.id, expired: false, refresh: refreshToken });
    if (refreshToken) state.refresh.set(refreshToken, user.id);
  }
  if (args.demo) require('./demo-seed').populate(state);
}

// ---- the demo's state file -------------------------------------------------

let saveTimer = null;

function saveNow() {
  if (saveTimer) { clearTimeout(saveTimer); saveTimer = null; }
  if (args.state) statefile.save(args.state, state);
}

// Changes come in bursts (a send is a request and a few socket events): one write after them.
function changed() {
  if (!args.state || saveTimer) return;
  saveTimer = setTimeout(() => {
    saveTimer = null;
    try {
      saveNow();
    } catch (e) {
      process.stderr.write(`The demo state was not saved: ${e.message}\n`);
    }
  }, 200);
}

function publicUser(user) {
  const { password, login, ...rest } = user;
  return { ...rest, login };
}

function newToken(kind) {
  return `${kind}-${crypto.randomBytes(12).toString('hex')}`;
}

function issuePair(userId) {
  const accessToken = newToken('access');
  const refreshToken = newToken('refresh');
  // The refresh token of the pair, so that ending this one sign-in ends its renewal too.
  state.access.set(accessToken, { userId, expired: false, refresh: refreshToken });
  state.refresh.set(refreshToken, userId);
  return { accessToken, refreshToken };
}

// ---- helpers -------------------------------------------------------------

const timers = new Set();
function later(ms, fn) {
  const t = setTimeout(() => { timers.delete(t); fn(); }, ms);
  timers.add(t);
  return t;
}

function send(res, status, body, headers = {}) {
  if (res.destroyed) return;
  let data = body;
  const h = { ...headers };
  if (body === undefined || body === null) data = Buffer.alloc(0);
  else if (Buffer.isBuffer(body)) data = body;
  else if (typeof body === 'string') data = Buffer.from(body, 'utf8');
  else {
    data = Buffer.from(JSON.stringify(body), 'utf8');
    if (!Object.keys(h).some((k) => k.toLowerCase() === 'content-type')) h['Content-Type'] = 'application/json';
  }
  // A forced answer may declare its own length ("none": no length at all); one that
  // lies about it ends the connection once its bytes are out.
  const declared = Object.keys(h).find((k) => k.toLowerCase() === 'content-length');
  if (declared === undefined) h['Content-Length'] = String(data.length);
  else if (h[declared] === 'none') delete h[declared];
  const lying = declared !== undefined && h[declared] !== undefined && h[declared] !== String(data.length);
  const socket = res.socket;
  res.writeHead(status, h);
  res.end(data, () => { if (lying && socket) socket.destroy(); });
}

function readBody(req) {
  return new Promise((resolve) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => resolve(Buffer.concat(chunks)));
    req.on('error', () => resolve(Buffer.concat(chunks)));
  });
}

function bearerUser(req) {
  return auth.bearerUser(req, state);
}

// ---- control endpoints ---------------------------------------------------

function control(req, res, url, body) {
  const json = parseJSON(body) || {};
  const route = url.pathname.slice('/__test/'.length);
  if (route === 'feed/switch' && req.method === 'POST') return require('./feed').control(res, state, body);
  if (route === 'channels' && req.method === 'POST') return require('./channels').control(res, state, body);
  if (route === 'statuses/switch' && req.method === 'POST') return require('./statuses').control(res, state, body);
  if (route === 'dav' && req.method === 'POST') return require('./carddav').control(res, state, body);
  switch (route) {
    case 'info':
      return send(res, 200, { port: servers[0].address().port, altPort: servers[1].address().port });
    case 'reset':
      resetState();
      changed();
      return send(res, 200, { ok: true });
    case 'force': {
      // DELETE: the answers still forced for a path are forgotten.
      if (req.method === 'DELETE') {
        const path = url.searchParams.get('path');
        state.forced = state.forced.filter((f) => f.path !== path);
        return send(res, 200, { ok: true });
      }
      // Answers the next `times` requests of `path` (and `method`, when given).
      if (typeof json.path !== 'string') return send(res, 400, { message: 'path required' });
      state.forced.push({
        path: json.path,
        method: json.method || null,
        status: json.status ?? 200,
        body: json.bodyBase64 !== undefined ? Buffer.from(json.bodyBase64, 'base64') : json.body,
        headers: json.headers || {},
        delayMs: json.delayMs || 0,
        remaining: json.times ?? 1,
      });
      return send(res, 200, { ok: true });
    }
    case 'expire-token': {
      let n = 0;
      for (const [token, entry] of state.access) {
        if (token === json.token || (json.userId !== undefined && entry.userId === json.userId)) {
          entry.expired = true;
          n++;
        }
      }
      return send(res, 200, { expired: n });
    }
    case 'revoke-refresh':
      return send(res, 200, { revoked: state.refresh.delete(json.token) });
    case 'issue': {
      // A fresh token pair for a user, without logging in.
      if (!state.users.has(json.userId)) return send(res, 404, { message: 'no such user' });
      return send(res, 200, issuePair(json.userId));
    }
    case 'emit': {
      const args = Array.isArray(json.args) ? json.args : [];
      io.emit(json.event, ...args);
      return send(res, 200, { sockets: io.of('/').sockets.size });
    }
    case 'sockets':
      return send(res, 200, { sockets: [...state.sockets.entries()].map(([id, auth]) => ({ id, auth })) });
    case 'requests':
      if (req.method === 'DELETE') { state.log = []; return send(res, 200, { ok: true }); }
      return send(res, 200, {
        requests: state.log.filter((r) => !url.searchParams.has('path') || r.path === url.searchParams.get('path')),
      });
    default:
      return send(res, 404, { message: 'unknown control' });
  }
}

// ---- REST routes ---------------------------------------------------------

function echoOf(req, url, body, server) {
  const q = req.url.indexOf('?');
  return {
    method: req.method,
    path: url.pathname,
    rawPath: q < 0 ? req.url : req.url.slice(0, q),
    query: q < 0 ? null : req.url.slice(q + 1),
    queryItems: Object.fromEntries(url.searchParams),
    headers: req.headers,
    bodyLength: body.length,
    body: body.toString('utf8'),
    bodySha256: crypto.createHash('sha256').update(body).digest('hex'),
    port: server.address().port,
  };
}

async function api(req, res, url, body, server) {
  const path = url.pathname.slice('/api'.length);
  const p = url.searchParams;
  let m;
  if (require('./account')(req, res, url, state, body)) return;

  if (path === '/auth/login' && req.method === 'POST') {
    const json = parseJSON(body) || {};
    const login = json.identifier ?? json.login;
    const user = [...state.users.values()].find((u) => u.login === login && u.password === json.password);
    if (!user) return send(res, 401, { message: 'Неверный логин или пароль' });
    return send(res, 200, { ...issuePair(user.id), user: publicUser(user) });
  }
  if (path === '/auth/refresh' && req.method === 'POST') {
    const json = parseJSON(body) || {};
    const userId = state.refresh.get(json.refreshToken);
    if (userId === undefined) return send(res, 401, { message: 'Сессия истекла' });
    state.refresh.delete(json.refreshToken);
    return send(res, 200, issuePair(userId));
  }
  if (path === '/users/me' && req.method === 'GET') {
    const user = bearerUser(req);
    if (!user) return send(res, 401, { message: 'Unauthorized' });
    return send(res, 200, publicUser(user));
  }
  if (path === '/app/version') return send(res, 200, seed.appVersion || DEFAULT_SEED.appVersion);

  if (path === '/echo' || path.startsWith('/echo/')) return send(res, 200, echoOf(req, url, body, server));

  if ((m = /^\/status\/(\d{3})$/.exec(path))) {
    const status = Number(m[1]);
    switch (p.get('body')) {
      case 'html': return send(res, status, '<html><body>Error</body></html>', { 'Content-Type': 'text/html' });
      case 'empty': return send(res, status, null);
      case 'text': return send(res, status, 'plain text', { 'Content-Type': 'text/plain' });
      default: return send(res, status, { message: p.get('message') ?? `status ${status}` });
    }
  }

  // /redirect?code=302&to=<address>: one redirect answer with a small body.
  if (path === '/redirect') {
    return send(res, Number(p.get('code') || 302), { redirected: true },
      { Location: p.get('to') || '/api/echo' });
  }
  // /hops/N redirects N times (to /hops/N-1, ...) and then echoes.
  if ((m = /^\/hops\/(\d+)$/.exec(path))) {
    const n = Number(m[1]);
    if (n === 0) return send(res, 200, echoOf(req, url, body, server));
    return send(res, Number(p.get('code') || 302), null, { Location: `/api/hops/${n - 1}${url.search}` });
  }

  // /slow?ms=N: headers only after N ms.
  if (path === '/slow') {
    later(Number(p.get('ms') || 1000), () => send(res, 200, { slow: true }));
    return;
  }
  // /trickle?bytes=N&intervalMs=M: headers at once, then one byte every M ms.
  if (path === '/trickle') {
    const total = Number(p.get('bytes') || 10);
    const interval = Number(p.get('intervalMs') || 100);
    res.writeHead(200, { 'Content-Type': 'text/plain', 'Content-Length': String(total) });
    let sent = 0;
    const tick = () => {
      if (res.destroyed) return;
      res.write('x');
      if (++sent >= total) res.end();
      else later(interval, tick);
    };
    later(interval, tick);
    return;
  }
  if (path === '/upload') {
    return send(res, 200, {
      method: req.method,
      contentType: req.headers['content-type'] ?? null,
      bytes: body.length,
      sha256: crypto.createHash('sha256').update(body).digest('hex'),
    });
  }
  // The upload service first: the modules below read every body as JSON text, which
  // would cost a chunk upload far more than a real server spends on it.
  if ((path.startsWith('/runtime/') || path.startsWith('/__runtime/'))
      && require('./runtime')(req, res, url, state, body)) return;
  if (require('./blocklist').control(req, res, url, state, body)) return;
  if (require('./channels')(req, res, url, state, body)) return;
  if (require('./feed')(req, res, url, state, body)) return;
  // The formal trees first: what they do not hold (the community's own requests) goes on.
  if (require('./trees')(req, res, url, state, body)) return;
  if (require('./community')(req, res, url, state, body)) return;
  if (require('./statuses')(req, res, url, state, body)) return;
  if (require('./media').control(req, res, url, state, body)) return;
  if (require('./features')(req, res, url, state, body)) return;
  if (require('./callhistory')(req, res, url, state, body)) return;
  if (require('./profile')(req, res, url, state, body)) return;
  if (require('./themes')(req, res, url, state, body)) return;
  if (require('./outbox')(req, res, url, state, body)) return;
  if (require('./roomlive')(req, res, url, state, body)) return;
  if (require('./roommedia')(req, res, url, state, body)) return;
  if (require('./room')(req, res, url, state, body)) return;
  if (require('./pending')(req, res, url, state, body)) return;
  if (require('./search')(req, res, url, state, body)) return;
  if (require('./listactions')(req, res, url, state, body)) return;
  if (require('./blocklist')(req, res, url, state, body)) return;
  if (require('./admin')(req, res, url, state, body)) return;
  if (require('./chats')(req, res, url, state, body)) return;
  if (require('./runtime')(req, res, url, state, body)) return;
  if (require('./devicelink')(req, res, url, state, body)) return;
  if (require('./installations')(req, res, url, state, body)) return;
  return send(res, 404, { message: 'Not found' });
}

async function handle(req, res, server) {
  const body = await readBody(req);
  let url;
  try {
    url = new URL(req.url, `http://${HOST}`);
  } catch {
    return send(res, 400, { message: 'bad address' });
  }
  if (url.pathname.startsWith('/__test/')) return control(req, res, url, body);
  res.on('finish', changed);

  state.log.push({
    method: req.method,
    path: url.pathname,
    query: url.search ? url.search.slice(1) : null,
    headers: req.headers,
    bodyLength: body.length,
    port: server.address().port,
    // The account the bearer signed in as when the request came, or null.
    user: auth.bearerUserId(req, state),
  });

  const i = state.forced.findIndex((f) => f.path === url.pathname && (!f.method || f.method === req.method));
  if (i >= 0) {
    const f = state.forced[i];
    if (--f.remaining <= 0) state.forced.splice(i, 1);
    const answer = () => send(res, f.status, f.body, f.headers);
    if (f.delayMs > 0) later(f.delayMs, answer);
    else answer();
    return;
  }
  if (url.pathname === '/api' || url.pathname.startsWith('/api/')) return api(req, res, url, body, server);
  if (require('./feed').videoSite(req, res, url, state)) return;
  if (url.pathname.startsWith('/uploads/')) return require('./media').serve(req, res, url, state);
  if (url.pathname.startsWith('/dav/') && require('./carddav')(req, res, url, state)) return;
  return send(res, 404, { message: 'Not found' });
}

// ---- start ---------------------------------------------------------------

const args = parseArgs(process.argv);
if (args.seed) seed = JSON.parse(fs.readFileSync(args.seed, 'utf8'));
if (args.demo) seed = require('./demo-seed').seed;
resetState();
if (args.state) {
  const saved = statefile.load(args.state);
  if (saved) Object.assign(state, saved);
  saveNow();
}
if (args.demo) require('./demo-seed').placeMedia(state);
if (args.demo) require('./demo-seed').seedContacts(state);
if (args.demo) require('./callhistory').seedDemo(state);
if (args.demo) require('./demo-seed').seedSettings(state);
if (args.demo) require('./community').seedDemo(state);
if (args.demo) require('./demo-seed').seedSafety(state);
if (args.demo) require('./trees').seedDemo(state);
if (args.demo) require('./community').seedFamilies(state);
// The demo's /chats/direct answers normally unless QELT_DEMO_DIRECT_ANSWER names a bad answer to show.
if (args.demo) {
  const chats = require('./chats');
  const wanted = process.env.QELT_DEMO_DIRECT_ANSWER || 'normal';
  if (!chats.DIRECT_ANSWERS.includes(wanted)) throw new Error(`QELT_DEMO_DIRECT_ANSWER: one of ${chats.DIRECT_ANSWERS.join(', ')}`);
  chats.setDirectAnswer(state, wanted);
}

const tls = args.tlsKey ? { key: fs.readFileSync(args.tlsKey), cert: fs.readFileSync(args.tlsCert) } : null;
const servers = [0, 1].map(() => {
  const respond = (req, res) => {
    handle(req, res, server).catch((e) => send(res, 500, { message: String(e) }));
  };
  const server = tls ? https.createServer(tls, respond) : http.createServer(respond);
  return server;
});

const io = new SocketServer(servers[0], { cors: { origin: false } });
require('./realtime')(io, () => state);
require('./feed').attach(io);
require('./community').attach(io);
require('./channels').attach(io);
require('./trees').attach(io);
require('./themes').attach(io);
require('./stories').attach(io);
require('./admin').attach(io);
require('./chatlist')(io, () => state);
require('./listpane')(io, () => state);
require('./panelive')(io, () => state);
require('./calls')(io, () => state);
io.on('connection', (socket) => {
  state.sockets.set(socket.id, socket.handshake.auth || {});
  socket.onAny(changed);
  socket.on('disconnect', () => state.sockets.delete(socket.id));
});

function shutdown() {
  try {
    saveNow();
  } catch (e) {
    process.stderr.write(`The demo state was not saved: ${e.message}\n`);
  }
  for (const t of timers) clearTimeout(t);
  io.close();
  for (const s of servers) s.closeAllConnections?.();
  process.exit(0);
}

servers[0].listen(args.port, HOST, () => {
  servers[1].listen(0, HOST, () => {
    process.stdout.write(`${servers[0].address().port}\n${servers[1].address().port}\n`);
  });
});

// Never outlive the test that started us.
process.stdin.on('end', shutdown);
process.stdin.on('close', shutdown);
process.stdin.resume();
if (args.state) {
  // scripts/run ends the demo with a signal: the state is written first.
  for (const signal of ['SIGTERM', 'SIGINT', 'SIGHUP']) process.on(signal, shutdown);
}
const parent = process.ppid;
setInterval(() => {
  if (process.ppid !== parent) shutdown();
}, 500).unref();
