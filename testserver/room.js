// Slow answers of the chats endpoints, for an open chat's in-flight work: the request
// is held for a while and then carried out by the chats module as usual, so a test can
// close the chat or sign out between the request and its answer. server.js calls the
// handler before the chats module, for "/api" requests.
//
//   handler(req, res, url, state, body) -> true when handled
//
// Test helper (no bearer needed):
//   POST /api/__room/delay  {path, method?, ms, times?}  holds the next matching requests
'use strict';

const chats = require('./chats');

function reply(res, status, body) {
  if (res.destroyed) return;
  const data = Buffer.from(JSON.stringify(body ?? null), 'utf8');
  res.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': String(data.length) });
  res.end(data);
}

function handler(req, res, url, state, body = Buffer.alloc(0)) {
  state.roomDelays = state.roomDelays || [];
  if (url.pathname === '/api/__room/delay' && req.method === 'POST') {
    let json = {};
    try { json = JSON.parse(body.toString('utf8')); } catch { /* empty */ }
    if (typeof json.path !== 'string') { reply(res, 400, { message: 'path required' }); return true; }
    state.roomDelays.push({ path: json.path, method: json.method || null, ms: json.ms ?? 500, times: json.times ?? 1 });
    reply(res, 200, { ok: true });
    return true;
  }
  const i = state.roomDelays.findIndex((d) => d.path === url.pathname && (!d.method || d.method === req.method));
  if (i < 0) return false;
  const delay = state.roomDelays[i];
  delay.times -= 1;
  if (delay.times <= 0) state.roomDelays.splice(i, 1);
  setTimeout(() => {
    if (!chats(req, res, url, state, body)) reply(res, 404, { message: 'Not found' });
  }, delay.ms);
  return true;
}

module.exports = handler;
