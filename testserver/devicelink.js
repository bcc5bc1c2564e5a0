// The desktop side of linking a computer from the phone: the computer asks for a
// one-time link and shows its QR payload, then long-polls until the phone confirms
// the link (the answer carries the new sign-in) or the link expires. The phone's
// side is played by the test helpers. server.js calls the handler for "/api"
// requests.
//
//   handler(req, res, url, state, body) -> true when handled
//
//   POST /api/auth/link/start              {linkId, qr}; no bearer needed
//   GET  /api/auth/link/<id>/wait          holds up to waitMs, then {status: "pending"};
//                                          {status: "expired"} once expired, {status: "ok",
//                                          accessToken, refreshToken, user} once confirmed
//                                          (answered once: the link is then used up, 404 after);
//                                          404 for an unknown link
//
// Test helpers (no bearer needed):
//   POST /api/__devicelink/confirm {userId, linkId?}  confirms the link (the newest when none)
//   POST /api/__devicelink/expire  {linkId?}          expires it (the newest when none)
//   POST /api/__devicelink/config  {waitMs}           how long a wait is held
//   GET  /api/__devicelink/links                      {links: [{linkId, qr, state, waits}]}
'use strict';
const { parseJSON } = require('./auth');

const crypto = require('crypto');

function reply(res, status, body) {
  if (res.destroyed || res.writableEnded) return true;
  const data = Buffer.from(JSON.stringify(body ?? null), 'utf8');
  res.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': String(data.length) });
  res.end(data);
  return true;
}

// Kept on the server's state, so a reset starts it over.
function linkState(state) {
  if (!state.deviceLinks) state.deviceLinks = { links: [], waitMs: 25000, next: 1 };
  return state.deviceLinks;
}

function publicUser(user) {
  const { password, banned, deleted, unread, ...rest } = user;
  return rest;
}

function answerFor(link, state) {
  if (link.state === 'expired') return { status: 'expired' };
  if (link.state === 'confirmed') {
    const user = state.users.get(link.userId);
    const accessToken = `access-${crypto.randomBytes(12).toString('hex')}`;
    const refreshToken = `refresh-${crypto.randomBytes(12).toString('hex')}`;
    state.access.set(accessToken, { userId: link.userId, expired: false });
    state.refresh.set(refreshToken, link.userId);
    link.state = 'used';
    return { status: 'ok', accessToken, refreshToken, user: publicUser(user) };
  }
  return null;
}

function wake(link, state) {
  const waiters = link.waiters.splice(0);
  for (const w of waiters) {
    clearTimeout(w.timer);
    const answer = answerFor(link, state);
    if (answer) reply(w.res, 200, answer);
    else reply(w.res, 200, { status: 'pending' });
  }
}

function pick(d, linkId) {
  if (linkId !== undefined) return d.links.find((l) => l.linkId === String(linkId));
  return d.links[d.links.length - 1];
}

function handler(req, res, url, state, body = Buffer.alloc(0)) {
  const path = url.pathname;
  const d = linkState(state);
  let m;

  if (path === '/api/auth/link/start' && req.method === 'POST') {
    const n = d.next++;
    const link = { linkId: `link-${n}`, qr: `vamo-link:link-${n}:${crypto.randomBytes(6).toString('hex')}`,
      state: 'pending', waits: 0, waiters: [] };
    d.links.push(link);
    return reply(res, 200, { linkId: link.linkId, qr: link.qr, expiresIn: 120 });
  }
  if ((m = path.match(/^\/api\/auth\/link\/([^/]+)\/wait$/)) && req.method === 'GET') {
    const link = d.links.find((l) => l.linkId === decodeURIComponent(m[1]));
    if (!link || link.state === 'used') return reply(res, 404, { message: 'Ссылка не найдена' });
    link.waits++;
    const answer = answerFor(link, state);
    if (answer) return reply(res, 200, answer);
    const waiter = { res, timer: null };
    waiter.timer = setTimeout(() => {
      link.waiters = link.waiters.filter((w) => w !== waiter);
      reply(res, 200, { status: 'pending' });
    }, d.waitMs);
    res.on('close', () => {
      clearTimeout(waiter.timer);
      link.waiters = link.waiters.filter((w) => w !== waiter);
    });
    link.waiters.push(waiter);
    return true;
  }
  if (path === '/api/__devicelink/confirm' && req.method === 'POST') {
    const json = parseJSON(body) || {};
    const link = pick(d, json.linkId);
    if (!link || !state.users.has(json.userId)) return reply(res, 404, { message: 'no such link or user' });
    link.state = 'confirmed';
    link.userId = json.userId;
    wake(link, state);
    return reply(res, 200, { ok: true, linkId: link.linkId });
  }
  if (path === '/api/__devicelink/expire' && req.method === 'POST') {
    const json = parseJSON(body) || {};
    const link = pick(d, json.linkId);
    if (!link) return reply(res, 404, { message: 'no such link' });
    link.state = 'expired';
    wake(link, state);
    return reply(res, 200, { ok: true, linkId: link.linkId });
  }
  if (path === '/api/__devicelink/config' && req.method === 'POST') {
    const json = parseJSON(body) || {};
    if (Number.isInteger(json.waitMs)) d.waitMs = json.waitMs;
    return reply(res, 200, { waitMs: d.waitMs });
  }
  if (path === '/api/__devicelink/links' && req.method === 'GET') {
    return reply(res, 200, { links: d.links.map(({ linkId, qr, state: s, waits }) => ({ linkId, qr, state: s, waits })) });
  }
  return false;
}

module.exports = handler;
