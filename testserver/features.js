// REST endpoints of the small feature calls for the fake server: the stories
// contract with its strict answer headers, the story media upload, device
// retirement, the client version report, contact aliases and matching, and the
// installation metadata report. server.js calls the handler for every "/api"
// request that no forced answer and no route of its own took.
//
//   handler(req, res, url, state, body) -> true when handled
//
// What it saw is kept in state.features.log; GET /api/__features/log answers it
// and DELETE clears it.
'use strict';
const { parseJSON, tokenUser: bearerUser } = require('./auth');

const crypto = require('crypto');
const contract = require('./stories');

function features(state) {
  if (!state.features) {
    state.features = {
      log: [],
      aliases: { revision: '0', entries: [] },
      source: { selected: false, isCurrentSource: false, canWrite: false },
    };
  }
  return state.features;
}

function reply(res, status, body, headers = {}) {
  if (res.destroyed) return;
  const data = body === null || body === undefined ? Buffer.alloc(0)
    : Buffer.isBuffer(body) ? body : Buffer.from(typeof body === 'string' ? body : JSON.stringify(body), 'utf8');
  const h = { 'Content-Type': 'application/json', ...headers, 'Content-Length': String(data.length) };
  res.writeHead(status, h);
  res.end(data);
}

// The answer headers the stories receiver insists on.
const STORY_HEADERS = { 'Cache-Control': 'private, no-store', Vary: 'Authorization' };

function storyReply(res, status, body, headers = {}) {
  reply(res, status, body, { ...STORY_HEADERS, ...headers });
}

function storyRequestProblem(req, write) {
  const h = req.headers;
  if (h.accept !== 'application/json') return 'Accept';
  if (h['cache-control'] !== 'no-store') return 'Cache-Control';
  if (h.pragma !== 'no-cache') return 'Pragma';
  if (write && h['content-type'] !== 'application/json') return 'Content-Type';
  if (!write && h['content-type'] !== undefined) return 'Content-Type';
  if (h.cookie !== undefined) return 'Cookie';
  return null;
}

function stories(req, res, url, state, body, path, f) {
  const m = req.method;
  const user = bearerUser(req, state);
  if (!user) { storyReply(res, 401, { message: 'Unauthorized' }); return true; }
  const read = m === 'GET' && (path === '/statuses/stories' || path.startsWith('/statuses/stories/by/')
    || path === '/statuses/stories/capabilities' || path === '/statuses/stories/contacts/source');
  const problem = storyRequestProblem(req, !read);
  if (problem) { storyReply(res, 400, { message: `bad ${problem}` }); return true; }
  const echo = {
    method: m,
    path: url.pathname,
    rawQuery: url.search ? url.search.slice(1) : null,
    user: user.id,
    bodyLength: body.length,
    body: parseJSON(body) ?? null,
  };
  f.log.push({ kind: 'stories', ...echo });

  if (read) {
    // An author named "chunked" answers without a Content-Length.
    if (path === '/statuses/stories/by/chunked') {
      res.writeHead(200, { ...STORY_HEADERS, 'Content-Type': 'application/json' });
      res.write('{"items":');
      res.end('[]}');
      return true;
    }
    storyReply(res, 200, { ...echo, items: [] });
    return true;
  }
  let r;
  if (m === 'POST' && path === '/statuses/stories') { storyReply(res, 201, { ...echo, id: 'story1' }); return true; }
  if (m === 'POST' && /^\/statuses\/stories\/[A-Za-z0-9_-]+\/(like|view|report)$/.test(path)) {
    storyReply(res, 200, echo); return true;
  }
  if (m === 'DELETE' && /^\/statuses\/stories\/[A-Za-z0-9_-]+$/.test(path)) { storyReply(res, 200, echo); return true; }
  if ((r = /^\/statuses\/stories\/([A-Za-z0-9_-]+)\/comments$/.exec(path))) {
    if (m === 'GET') { storyReply(res, 200, { ...echo, comments: [] }); return true; }
    if (m === 'POST') { storyReply(res, 201, { ...echo, id: 'c1' }); return true; }
  }
  if (m === 'DELETE' && /^\/statuses\/stories\/comments\/[A-Za-z0-9_-]+$/.test(path)) {
    storyReply(res, 200, echo); return true;
  }
  if (m === 'POST' && /^\/statuses\/stories\/comments\/[A-Za-z0-9_-]+\/report$/.test(path)) {
    storyReply(res, 200, echo); return true;
  }
  if (m === 'PUT' && path === '/statuses/stories/contacts') { storyReply(res, 200, echo); return true; }
  if (m === 'POST' && path === '/statuses/stories/contacts/source') { storyReply(res, 200, echo); return true; }
  if (m === 'POST' && path === '/statuses/stories/contacts/match') { storyReply(res, 200, echo); return true; }
  storyReply(res, 404, { message: 'Not found' });
  return true;
}

const BOUNDARY = /^multipart\/form-data; boundary=(Stories114-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12})$/;
const PART_HEAD = '\r\nContent-Disposition: form-data; name="file"; filename="media.bin"\r\n'
  + 'Content-Type: application/octet-stream\r\n\r\n';

// Checks the one-part multipart body byte by byte.
function upload(req, res, state, body, f) {
  const user = bearerUser(req, state);
  if (!user) { storyReply(res, 401, { message: 'Unauthorized' }); return true; }
  if (req.method !== 'POST') { storyReply(res, 405, { message: 'method' }); return true; }
  const problem = storyRequestProblem(req, false) === 'Content-Type' ? null : storyRequestProblem(req, false);
  if (problem) { storyReply(res, 400, { message: `bad ${problem}` }); return true; }
  const m = BOUNDARY.exec(req.headers['content-type'] || '');
  if (!m) { storyReply(res, 400, { message: 'bad boundary' }); return true; }
  const boundary = m[1];
  const head = Buffer.from(`--${boundary}${PART_HEAD}`, 'latin1');
  const tail = Buffer.from(`\r\n--${boundary}--\r\n`, 'latin1');
  if (body.length < head.length + tail.length || !body.subarray(0, head.length).equals(head)
    || !body.subarray(body.length - tail.length).equals(tail)) {
    storyReply(res, 400, { message: 'bad multipart' });
    return true;
  }
  const media = body.subarray(head.length, body.length - tail.length);
  const answer = {
    boundary,
    size: media.length,
    sha256: crypto.createHash('sha256').update(media).digest('hex'),
    bodyLength: body.length,
  };
  f.log.push({ kind: 'upload', ...answer });
  storyReply(res, 201, { media: answer });
  return true;
}

function aliasSnapshot(f) {
  return { schemaVersion: 1, revision: f.aliases.revision, entries: f.aliases.entries };
}

// Phones of the form 7999000NNNN (any written form) belong to the user "pNNNN";
// 79990000000 is the system account.
function matchOf(phone) {
  let digits = phone.replace(/[^0-9]/g, '');
  if (!phone.trim().startsWith('+')) {
    if (digits.length === 10) digits = `7${digits}`;
    else if (digits.length === 11 && digits[0] === '8') digits = `7${digits.slice(1)}`;
  }
  const m = /^7999000(\d{4})$/.exec(digits);
  if (!m) return null;
  if (m[1] === '0000') return { id: 'vamo-system', phone };
  return { id: `p${m[1]}`, login: `user${m[1]}`, firstName: 'Имя', lastName: null, phone };
}

// A user of the server whose own phone has the number's key.
function phoneKey(phone) {
  let digits = String(phone).replace(/[^0-9]/g, '');
  if (!String(phone).trim().startsWith('+')) {
    if (digits.length === 10) digits = `7${digits}`;
    else if (digits.length === 11 && digits[0] === '8') digits = `7${digits.slice(1)}`;
  }
  return digits;
}

function userMatch(state, phone) {
  if (typeof phone !== 'string' || !phone) return null;
  const key = phoneKey(phone);
  const user = [...state.users.values()].find((u) => typeof u.phone === 'string' && phoneKey(u.phone) === key);
  if (!user) return null;
  const match = { id: user.id, login: user.login, firstName: user.firstName ?? user.name, phone };
  for (const field of ['lastName', 'middleName', 'maidenName', 'avatarUrl']) if (user[field]) match[field] = user[field];
  return match;
}

function handler(req, res, url, state, body = Buffer.alloc(0)) {
  const f = features(state);
  const path = url.pathname.slice('/api'.length);
  const m = req.method;

  if (path === '/__features/log') {
    if (m === 'DELETE') f.log = [];
    reply(res, 200, { entries: f.log });
    return true;
  }
  // The stories contract's knob, and its routes once switched on.
  if (path === '/__features/stories' && m === 'POST') {
    reply(res, 200, contract.configure(state, parseJSON(body) || {}));
    return true;
  }
  if (contract.active(state) && (path === '/statuses/stories' || path.startsWith('/statuses/stories/'))) {
    return contract.handle(req, res, url, state, body, path, f.log);
  }
  if (path === '/statuses/stories/upload') return upload(req, res, state, body, f);
  if (path === '/statuses/stories' || path.startsWith('/statuses/stories/')) {
    return stories(req, res, url, state, body, path, f);
  }

  const json = parseJSON(body);
  // What the next device registrations answer instead of the echo of their sound.
  if (path === '/__features/devices-answer' && m === 'POST') {
    f.devicesAnswer = json && Object.prototype.hasOwnProperty.call(json, 'answer') ? json.answer : undefined;
    reply(res, 200, { ok: true });
    return true;
  }
  if (path === '/devices' && m === 'POST') {
    const user = bearerUser(req, state);
    f.log.push({ kind: 'devices', method: 'POST', user: user ? user.id : null, body: json ?? null });
    if (!user) { reply(res, 401, { message: 'Unauthorized' }); return true; }
    const ok = json && Object.keys(json).sort().join(',') === 'apnsToken,fcmToken,messageSound,platform'
      && json.fcmToken === `mac:${json.apnsToken}` && json.platform === 'macos'
      && typeof json.messageSound === 'string';
    if (!ok) { reply(res, 400, { message: 'bad device' }); return true; }
    reply(res, 200, f.devicesAnswer !== undefined ? f.devicesAnswer : { ok: true, messageSound: json.messageSound });
    return true;
  }
  if (path === '/devices' && m === 'DELETE') {
    const user = bearerUser(req, state);
    f.log.push({ kind: 'devices', user: user ? user.id : null, body: json ?? null });
    if (!user) { reply(res, 401, { message: 'Unauthorized' }); return true; }
    if (!json || typeof json.fcmToken !== 'string' || Object.keys(json).length !== 1) {
      reply(res, 400, { message: 'fcmToken required' });
      return true;
    }
    reply(res, 200, { ok: true });
    return true;
  }
  if (path === '/app/client-version' && m === 'POST') {
    const user = bearerUser(req, state);
    f.log.push({ kind: 'client-version', user: user ? user.id : null, body: json ?? null });
    if (!user) { reply(res, 401, { message: 'Unauthorized' }); return true; }
    const ok = json && Object.keys(json).sort().join(',') === 'channel,platform,versionCode,versionName'
      && ['android', 'ios', 'windows', 'macos'].includes(json.platform)
      && typeof json.versionName === 'string' && Number.isInteger(json.versionCode);
    if (!ok) { reply(res, 400, { message: 'bad version' }); return true; }
    reply(res, 204, null);
    return true;
  }
  if (path === '/users/me/contact-aliases' || path === '/users/me/contact-aliases/source') {
    const user = bearerUser(req, state);
    if (!user) { reply(res, 401, { message: 'Unauthorized' }); return true; }
    f.log.push({ kind: 'aliases', method: m, path, headers: req.headers, body: json ?? null });
    if (path.endsWith('/source')) {
      if (m === 'GET') { reply(res, 200, { schemaVersion: 1, revision: f.aliases.revision, ...f.source }); return true; }
      if (m === 'POST') {
        if (!json || json.schemaVersion !== 1 || json.baseRevision !== f.aliases.revision) {
          reply(res, 409, { message: 'revision' });
          return true;
        }
        f.source = { selected: true, isCurrentSource: true, canWrite: true };
        reply(res, 201, aliasSnapshot(f));
        return true;
      }
    } else {
      if (m === 'GET') { reply(res, 200, aliasSnapshot(f)); return true; }
      if (m === 'PUT') {
        if (!json || json.schemaVersion !== 1 || json.baseRevision !== f.aliases.revision
          || !Array.isArray(json.entries)) {
          reply(res, 409, { message: 'revision' });
          return true;
        }
        f.aliases = { revision: String(Number(f.aliases.revision) + 1), entries: json.entries };
        reply(res, 200, aliasSnapshot(f));
        return true;
      }
    }
    reply(res, 405, { message: 'method' });
    return true;
  }
  if (path === '/users/match-contacts' && m === 'POST') {
    const user = bearerUser(req, state);
    if (!user) { reply(res, 401, { message: 'Unauthorized' }); return true; }
    const phones = json && Array.isArray(json.phones) ? json.phones : null;
    if (!phones) { reply(res, 400, { message: 'phones required' }); return true; }
    f.log.push({ kind: 'match', count: phones.length, first: phones[0] ?? null, last: phones[phones.length - 1] ?? null });
    reply(res, 200, phones.map((phone) => userMatch(state, phone) || matchOf(phone)).filter((x) => x));
    return true;
  }
  if (path === '/app/installation-metadata' && m === 'POST') {
    const user = bearerUser(req, state);
    f.log.push({ kind: 'installation', user: user ? user.id : null, contentType: req.headers['content-type'] ?? null,
      body: json ?? null });
    if (!user) { reply(res, 401, { message: 'Unauthorized' }); return true; }
    if (!json || !Number.isInteger(json.reportSequence)) { reply(res, 400, { message: 'bad report' }); return true; }
    const at = new Date(Math.floor(Date.now() / 1000) * 1000);
    reply(res, 200, {
      ok: true,
      schemaVersion: 1,
      acceptedSequence: json.reportSequence,
      metadataReportedAt: at.toISOString().replace('.000Z', 'Z'),
      freshUntil: new Date(at.getTime() + 86400000).toISOString().replace('.000Z', 'Z'),
    });
    return true;
  }
  return false;
}

module.exports = handler;
