// Slow answers of the chats endpoints, for an open chat's in-flight work: the request
// is held for a while and then carried out by the chats module as usual, so a test can
// close the chat or sign out between the request and its answer. server.js calls the
// handler before the chats module, for "/api" requests.
//
//   handler(req, res, url, state, body) -> true when handled
//
// It also reads a message page's "before" given as a time (the open chat pages back
// by creation time): the page then ends before the first message at or after it.
//
// Test helpers (no bearer needed):
//   POST /api/__room/delay  {path, method?, ms, times?}  holds the next matching requests
//   POST /api/__room/seed   {chatId, senderId, count, startMs, stepMs?, ids?}  appends messages (ids: theirs)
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
  if (url.pathname === '/api/__room/seed' && req.method === 'POST') {
    let json = {};
    try { json = JSON.parse(body.toString('utf8')); } catch { /* empty */ }
    const db = state.chats;
    if (!db || !db.messages.has(json.chatId)) { reply(res, 404, { message: 'no chat' }); return true; }
    const list = db.messages.get(json.chatId);
    const step = json.stepMs ?? 1000;
    for (let k = 0; k < (json.count ?? 0); k += 1) {
      db.seq += 1;
      list.push({
        id: Array.isArray(json.ids) && typeof json.ids[k] === 'string' ? json.ids[k] : `s${db.seq}`, chatId: json.chatId, senderId: json.senderId, text: `seed ${k}`,
        createdAt: new Date(json.startMs + k * step).toISOString(), attachments: [], reactions: {}, type: 'text',
      });
    }
    list.sort((a, b) => (a.createdAt < b.createdAt ? -1 : a.createdAt > b.createdAt ? 1 : 0));
    reply(res, 200, { count: list.length });
    return true;
  }
  const pageMatch = /^\/api\/chats\/([^/]+)\/messages$/.exec(url.pathname);
  const before = url.searchParams.get('before');
  if (pageMatch && req.method === 'GET' && before && !Number.isNaN(Date.parse(before)) && /T/.test(before)) {
    const db = state.chats;
    const list = (db && db.messages.get(decodeURIComponent(pageMatch[1]))) || [];
    const at = Date.parse(before);
    const first = list.find((m) => Date.parse(m.createdAt) >= at);
    if (first) url.searchParams.set('before', first.id);
    else url.searchParams.delete('before');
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
