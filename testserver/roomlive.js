// Faults of the chats endpoints for an open chat's reliability: a request whose
// connection drops before the server carries it out, or after it did, and the
// same faults counted per request so that a test can let every n-th call fail.
// server.js calls the handler ahead of the room and chats modules, for "/api"
// requests.
//
//   handler(req, res, url, state, body) -> true when handled
//
// Test helpers (no bearer needed):
//   POST /api/__roomlive/fault  {path, method?, mode, status?, times?, every?}
//        mode "drop":       the connection closes, nothing is carried out
//        mode "drop-after": carried out, then the connection closes
//        mode "status":     answered with `status` (default 503), nothing carried out
//        `every` n: only each n-th matching request fails (default 1), `times` of them
//   POST /api/__roomlive/clear  forgets every fault
'use strict';

const chats = require('./chats');
const room = require('./room');

function reply(res, status, body) {
  if (res.destroyed) return;
  const data = Buffer.from(JSON.stringify(body ?? null), 'utf8');
  res.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': String(data.length) });
  res.end(data);
}

// A response that takes the server's answer and throws it away.
function swallowed() {
  return { destroyed: false, statusCode: 200, writeHead() {}, write() {}, end() {}, setHeader() {}, on() {} };
}

function handler(req, res, url, state, body = Buffer.alloc(0)) {
  state.roomFaults = state.roomFaults || [];
  if (url.pathname === '/api/__roomlive/fault' && req.method === 'POST') {
    let json = {};
    try { json = JSON.parse(body.toString('utf8')); } catch { /* empty */ }
    if (typeof json.path !== 'string') { reply(res, 400, { message: 'path required' }); return true; }
    state.roomFaults.push({
      path: json.path, method: json.method || null, mode: json.mode || 'drop', status: json.status ?? 503,
      times: json.times ?? 1, every: Math.max(1, json.every ?? 1), seen: 0,
    });
    reply(res, 200, { ok: true });
    return true;
  }
  if (url.pathname === '/api/__roomlive/clear' && req.method === 'POST') {
    state.roomFaults = [];
    reply(res, 200, { ok: true });
    return true;
  }
  const fault = state.roomFaults.find((f) => f.path === url.pathname && (!f.method || f.method === req.method));
  if (!fault) return false;
  fault.seen += 1;
  if (fault.seen % fault.every !== 0) return false;
  if (--fault.times <= 0) state.roomFaults.splice(state.roomFaults.indexOf(fault), 1);
  if (fault.mode === 'status') {
    reply(res, fault.status, { message: `status ${fault.status}` });
  } else if (fault.mode === 'drop-after') {
    const sink = swallowed();
    if (!room(req, sink, url, state, body)) chats(req, sink, url, state, body);
    res.destroy();
  } else {
    res.destroy();
  }
  return true;
}

module.exports = handler;
