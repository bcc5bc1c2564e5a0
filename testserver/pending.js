// Lost answers of the chats endpoints, for the pending send's recovery: the request
// is carried out as usual, but the client never gets the answer. server.js calls the
// handler before the chats module, for "/api" requests.
//
//   handler(req, res, url, state, body) -> true when handled
//
// Test helper (no bearer needed):
//   POST /api/__pending/lose-answer  {path, method?, status?, body?, drop?, times?}
//        the next matching requests are carried out, then answered with `status`
//        (default 504) and `body` instead, or with a closed connection when `drop`
'use strict';

const chats = require('./chats');

function reply(res, status, body) {
  if (res.destroyed) return;
  const data = Buffer.from(JSON.stringify(body ?? null), 'utf8');
  res.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': String(data.length) });
  res.end(data);
}

// A response that takes the chats module's answer and throws it away.
function swallowed() {
  return { destroyed: false, writeHead() {}, write() {}, end() {}, setHeader() {} };
}

function handler(req, res, url, state, body = Buffer.alloc(0)) {
  state.lostAnswers = state.lostAnswers || [];
  if (url.pathname === '/api/__pending/lose-answer' && req.method === 'POST') {
    let json = {};
    try { json = JSON.parse(body.toString('utf8')); } catch { /* empty */ }
    state.lostAnswers.push({
      path: json.path, method: json.method || null, status: json.status ?? 504,
      body: json.body ?? { message: 'Gateway Timeout' }, drop: !!json.drop, times: json.times ?? 1,
    });
    reply(res, 200, { ok: true });
    return true;
  }
  const lost = state.lostAnswers.find((l) => l.path === url.pathname && (!l.method || l.method === req.method));
  if (!lost) return false;
  if (--lost.times <= 0) state.lostAnswers.splice(state.lostAnswers.indexOf(lost), 1);
  chats(req, swallowed(), url, state, body);
  if (lost.drop) res.destroy();
  else reply(res, lost.status, lost.body);
  return true;
}

module.exports = handler;
