// Failure injection and counters for an open chat's media and message operations:
// uploads that fail by turns or lose their connection, and message deletions held
// for a while so that a test sees how many run at once. The requests themselves are
// carried out by the chats module. server.js calls the handler before the chats
// module, for "/api" requests.
//
//   handler(req, res, url, state, body) -> true when handled
//
// Test helpers (no bearer needed):
//   POST /api/__roommedia/uploads  {failEvery?, status?, dropAt?, noAddress?}  every
//        failEvery-th upload is answered with `status` (default 500) without being stored,
//        or with noAddress by a 200 answer that names the file but gives no address; the
//        dropAt-th upload (counted from 1) loses its connection instead; emptyUrl: each such
//        200 answer carries "url" as an empty text
//   POST /api/__roommedia/latency  {method, ms}  holds every request of that method on a
//        message ("/api/chats/<chat>/messages/<id>[/...]") for ms before carrying it out;
//        the deletions counted in the stats are those made while a DELETE latency is set
//   GET  /api/__roommedia/stats    {uploads, failedUploads, droppedUploads, deletes,
//        maxDeletesInFlight}
'use strict';

const chats = require('./chats');

function reply(res, status, body) {
  if (res.destroyed) return;
  const data = Buffer.from(JSON.stringify(body ?? null), 'utf8');
  res.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': String(data.length) });
  res.end(data);
}

function media(state) {
  if (!state.roomMedia) {
    state.roomMedia = {
      failEvery: 0, status: 500, dropAt: 0, noAddress: false, latency: new Map(),
      uploads: 0, failedUploads: 0, droppedUploads: 0, deletes: 0, deletesInFlight: 0, maxDeletesInFlight: 0,
    };
  }
  return state.roomMedia;
}

function readJSON(body) {
  try { return JSON.parse(body.toString('utf8')); } catch { return {}; }
}

function carryOut(req, res, url, state, body) {
  if (!chats(req, res, url, state, body)) reply(res, 404, { message: 'Not found' });
}

function handler(req, res, url, state, body = Buffer.alloc(0)) {
  const m = media(state);
  if (url.pathname === '/api/__roommedia/uploads' && req.method === 'POST') {
    const json = readJSON(body);
    m.failEvery = json.failEvery ?? 0;
    m.status = json.status ?? 500;
    m.dropAt = json.dropAt ?? 0;
    m.noAddress = json.noAddress === true;
    m.emptyUrl = json.emptyUrl === true;
    reply(res, 200, { ok: true });
    return true;
  }
  if (url.pathname === '/api/__roommedia/latency' && req.method === 'POST') {
    const json = readJSON(body);
    if (typeof json.method !== 'string') { reply(res, 400, { message: 'method required' }); return true; }
    m.latency.set(json.method, json.ms ?? 0);
    reply(res, 200, { ok: true });
    return true;
  }
  if (url.pathname === '/api/__roommedia/stats' && req.method === 'GET') {
    reply(res, 200, {
      uploads: m.uploads, failedUploads: m.failedUploads, droppedUploads: m.droppedUploads,
      deletes: m.deletes, maxDeletesInFlight: m.maxDeletesInFlight,
    });
    return true;
  }

  if (url.pathname === '/api/chats/upload' && req.method === 'POST') {
    m.uploads += 1;
    if (m.dropAt && m.uploads === m.dropAt) {
      m.droppedUploads += 1;
      res.destroy();
      return true;
    }
    if (m.failEvery && m.uploads % m.failEvery === 0) {
      m.failedUploads += 1;
      if (m.emptyUrl) reply(res, 200, { url: '', name: 'file', size: body.length });
      else if (m.noAddress) reply(res, 200, { name: 'file', size: body.length });
      else reply(res, m.status, { message: 'Internal Server Error' });
      return true;
    }
    return false;
  }

  if (!/^\/api\/chats\/[^/]+\/messages\/[^/]+(\/[^/]+)?$/.test(url.pathname)) return false;
  // Only while a latency is set for the method; other holds (room.js) stay as they were.
  if (!m.latency.has(req.method)) return false;
  const ms = m.latency.get(req.method);
  const isDelete = req.method === 'DELETE' && /^\/api\/chats\/[^/]+\/messages\/[^/]+$/.test(url.pathname);
  if (isDelete) {
    m.deletes += 1;
    m.deletesInFlight += 1;
    m.maxDeletesInFlight = Math.max(m.maxDeletesInFlight, m.deletesInFlight);
  }
  setTimeout(() => {
    if (isDelete) m.deletesInFlight -= 1;
    carryOut(req, res, url, state, body);
  }, ms || 0);
  return true;
}

module.exports = handler;
