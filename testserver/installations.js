// The push registrations of installations: one numbered generation of provider
// tokens per request, kept per installation, and their retirement. server.js calls
// the handler for "/api" requests.
//
//   handler(req, res, url, state, body) -> true when handled
//
//   POST   /api/devices/installation-registration   the canonical body (exact members,
//          keys sorted, compact, schemaVersion 1); 200 {ok, schemaVersion, registrationId,
//          acceptedSequence, messageSound}. The same registration sent again is answered
//          the same and counted as a resend, never as a second registration; a reused id
//          or a sequence not above the account's active registration on the installation
//          is a 409 {ok:false, schemaVersion:1, code}.
//   DELETE /api/devices/installation-registration   {"registrationId","schemaVersion":1}
//          by the account that registered it; 200 {ok:true, schemaVersion:1}.
//
// Controls:
//   POST /api/__installations/hold {ms}   later registrations are recorded at once and
//                                         answered after ms (a client killed meanwhile);
//                                         ms -1 holds the answers until the release
//   POST /api/__installations/release     sends the answers held so far and holds no more
//   GET  /api/__installations/log         {log:[{kind, user, registrationId, ...}], registrations}
'use strict';

const { parseJSON, tokenUser } = require('./auth');

const PATH = '/api/devices/installation-registration';
const ID = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
const REQUIRED = ['fcmToken', 'installationId', 'platform', 'registrationId', 'registrationSequence', 'schemaVersion'];
const OPTIONAL = ['apnsToken', 'messageSound', 'voipToken'];
const stores = new WeakMap(); // state -> store (kept out of the saved state)

function store(state) {
  let s = stores.get(state);
  if (!s) {
    s = { registrations: new Map(), log: [], holdMs: 0, held: [] };
    stores.set(state, s);
  }
  return s;
}

function reply(res, status, body) {
  if (res.destroyed) return;
  const data = Buffer.from(JSON.stringify(body), 'utf8');
  res.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': String(data.length) });
  res.end(data);
}

function canonical(json) {
  const sorted = {};
  for (const key of Object.keys(json).sort()) sorted[key] = json[key];
  return JSON.stringify(sorted);
}

// The registration body as the client must write it, or why not.
function registrationProblem(json, text) {
  if (!json || typeof json !== 'object' || Array.isArray(json)) return 'not an object';
  const keys = Object.keys(json);
  if (REQUIRED.some((k) => !keys.includes(k))) return 'missing member';
  if (keys.some((k) => !REQUIRED.includes(k) && !OPTIONAL.includes(k))) return 'extra member';
  if (canonical(json) !== text) return 'not canonical';
  if (json.schemaVersion !== 1) return 'schemaVersion';
  if (!ID.test(json.installationId) || !ID.test(json.registrationId)) return 'identifier';
  if (!Number.isSafeInteger(json.registrationSequence) || json.registrationSequence < 1) return 'sequence';
  return null;
}

function conflict(res, code) {
  reply(res, 409, { ok: false, schemaVersion: 1, code });
}

function handler(req, res, url, state, body = Buffer.alloc(0)) {
  const path = url.pathname;
  const s = store(state);
  if (path === '/api/__installations/hold' && req.method === 'POST') {
    s.holdMs = (parseJSON(body) || {}).ms || 0;
    reply(res, 200, { ok: true });
    return true;
  }
  if (path === '/api/__installations/release' && req.method === 'POST') {
    const held = s.held;
    s.held = [];
    s.holdMs = 0;
    for (const send of held) send();
    reply(res, 200, { ok: true, released: held.length });
    return true;
  }
  if (path === '/api/__installations/log' && req.method === 'GET') {
    reply(res, 200, { log: s.log, registrations: [...s.registrations.values()] });
    return true;
  }
  if (path !== PATH || (req.method !== 'POST' && req.method !== 'DELETE')) return false;

  const user = tokenUser(req, state);
  if (!user) { reply(res, 401, { message: 'Unauthorized' }); return true; }
  const text = body.toString('utf8');
  const json = parseJSON(body);

  if (req.method === 'DELETE') {
    const valid = json && Object.keys(json).length === 2 && json.schemaVersion === 1 && ID.test(json.registrationId)
      && text === canonical(json);
    s.log.push({ kind: 'retire', user: user.id, registrationId: json ? json.registrationId ?? null : null });
    if (!valid) { reply(res, 400, { ok: false, schemaVersion: 1, code: 'invalid_registration_request' }); return true; }
    const r = s.registrations.get(json.registrationId);
    // Only the account that registered it may retire it.
    if (!r || r.user !== user.id) { reply(res, 404, { message: 'Not found' }); return true; }
    r.retired = true;
    reply(res, 200, { ok: true, schemaVersion: 1 });
    return true;
  }

  const problem = registrationProblem(json, text);
  const entry = { kind: 'register', user: user.id, registrationId: json ? json.registrationId ?? null : null,
    installationId: json ? json.installationId ?? null : null,
    sequence: json ? json.registrationSequence ?? null : null, problem, resend: false };
  s.log.push(entry);
  if (problem) { reply(res, 400, { ok: false, schemaVersion: 1, code: 'invalid_registration_request' }); return true; }

  const known = s.registrations.get(json.registrationId);
  let r = known;
  if (known) {
    if (known.body !== text || known.user !== user.id) { conflict(res, 'registration_identity_reuse'); return true; }
    if (known.retired) { conflict(res, 'retired_provider_registration'); return true; }
    entry.resend = true;
  } else {
    // A retired registration ends its stream: the account's next sign-in starts a new one.
    for (const other of s.registrations.values()) {
      if (other.installationId === json.installationId && other.user === user.id && !other.retired
        && other.sequence >= json.registrationSequence) { conflict(res, 'generation_sequence_conflict'); return true; }
    }
    r = { registrationId: json.registrationId, installationId: json.installationId, user: user.id,
      sequence: json.registrationSequence, platform: json.platform, body: text, retired: false };
    s.registrations.set(r.registrationId, r);
  }
  const answer = { ok: true, schemaVersion: 1, registrationId: r.registrationId, acceptedSequence: r.sequence,
    messageSound: json.messageSound ?? 'default' };
  if (s.holdMs < 0) s.held.push(() => reply(res, 200, answer));
  else if (s.holdMs > 0) setTimeout(() => reply(res, 200, answer), s.holdMs);
  else reply(res, 200, answer);
  return true;
}

module.exports = handler;
