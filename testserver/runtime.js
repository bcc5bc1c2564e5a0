// The runtime reports of the client: the feature query, the timing samples and the
// resumable upload service. server.js calls the handler for "/api" requests.
//
//   handler(req, res, url, state, body) -> true when handled
//
//   GET  /api/runtime/features?...       the flags set by the control below, else an echo
//   POST /api/runtime/diagnostics        an echo {method, path, query, headers, body}; logged
//   POST /api/runtime/uploads            with a JSON body holding "clientKey": a new upload
//                                        {id, offset:0, chunkSize:262144, expiresAt}; else an echo
//   GET  /api/runtime/uploads/<id>       its state (with "result" once completed)
//   POST /api/runtime/uploads/<id>/chunk?offset=N   multipart field "file": the bytes at N
//                                        (also under /api/runtime/v2/uploads/, the same service)
//   POST /api/runtime/uploads/<id>/complete         {url, name, size, mime, sha256}
//   DELETE /api/runtime/uploads/<id>     forgets it
//
// Controls (POST /api/__runtime/<name>, JSON body):
//   features   {flags:{...}, schema}     what GET features answers from now on
//   fault      {kind, times, after}      `times` requests of the kind misbehave, once `after`
//                                        of them went through:
//              "dropChunk"     the chunk is stored, then the connection is cut
//              "refuseChunk"   413 without storing
//              "conflict"      409 without storing
//              "gone"          410 for every request of the upload (the upload is forgotten)
//              "dropComplete"  the upload completes, then the connection is cut
//              "noURL"         the completion answer has no "url"
//              "numberURL"     the completion answer's "url" is a number
//              "redirectChunk" the chunk is not stored but answered `status` (307 unless
//                              given) with a Location of `to` (an address or a path)
//                              followed by the rest of the chunk's path and its query;
//                              "/api/runtime/v2/uploads" is the same service
//   GET  /api/__runtime/log              {uploads:[{id, clientKey, offset, size}], deletes, chunks, samples}
'use strict';

const crypto = require('crypto');

const CHUNK = 262144;
const stores = new WeakMap(); // state -> runtime store (kept out of the saved state)

function store(state) {
  let s = stores.get(state);
  if (!s) {
    s = { uploads: new Map(), faults: [], features: null, deletes: [], chunks: 0, samples: [], next: 1 };
    stores.set(state, s);
  }
  return s;
}

function reply(res, status, body) {
  if (res.destroyed) return;
  const data = Buffer.from(JSON.stringify(body ?? null), 'utf8');
  res.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': String(data.length) });
  res.end(data);
}

function cut(res) {
  res.socket?.destroy();
}

// The fault of that kind due now, or null.
function takeFault(s, kind) {
  const f = s.faults.find((x) => x.kind === kind && x.times > 0);
  if (!f) return null;
  if (f.after > 0) { f.after -= 1; return null; }
  f.times -= 1;
  return f;
}

function echo(req, res, path, body) {
  const q = req.url.indexOf('?');
  reply(res, 200, {
    method: req.method,
    path,
    query: q < 0 ? null : req.url.slice(q + 1),
    headers: req.headers,
    body: body.toString('utf8'),
  });
}

function stateOf(u) {
  const out = { id: u.id, offset: u.received, chunkSize: CHUNK, expiresAt: u.expiresAt };
  if (u.result) out.result = u.result;
  return out;
}

// The bytes of the first part of a multipart body.
function partBytes(req, body) {
  const m = /boundary=([^;]+)/.exec(req.headers['content-type'] || '');
  if (!m) return null;
  const boundary = Buffer.from(`--${m[1].replace(/^"|"$/g, '')}`);
  const start = body.indexOf(boundary);
  if (start < 0) return null;
  const headEnd = body.indexOf('\r\n\r\n', start);
  if (headEnd < 0) return null;
  const end = body.indexOf(Buffer.concat([Buffer.from('\r\n'), boundary]), headEnd + 4);
  if (end < 0) return null;
  return body.subarray(headEnd + 4, end);
}

function handler(req, res, url, state, body = Buffer.alloc(0)) {
  let path = url.pathname;
  const s = store(state);

  if (path.startsWith('/api/__runtime/')) {
    const name = path.slice('/api/__runtime/'.length);
    let json = {};
    try { json = JSON.parse(body.toString('utf8') || '{}'); } catch { json = {}; }
    if (name === 'features') { s.features = json; return reply(res, 200, { ok: true }), true; }
    if (name === 'fault') {
      s.faults.push({ kind: json.kind, times: json.times ?? 1, after: json.after ?? 0, status: json.status, to: json.to });
      return reply(res, 200, { ok: true }), true;
    }
    if (name === 'log') {
      reply(res, 200, {
        uploads: [...s.uploads.values()].map((u) => ({ id: u.id, clientKey: u.clientKey, offset: u.received, size: u.size })),
        deletes: s.deletes, chunks: s.chunks, samples: s.samples,
      });
      return true;
    }
    return false;
  }
  const moved = '/api/runtime/v2/uploads/';
  if (path.startsWith(moved)) path = `/api/runtime/uploads/${path.slice(moved.length)}`;
  if (path !== '/api/runtime/features' && path !== '/api/runtime/diagnostics'
      && path !== '/api/runtime/uploads' && !path.startsWith('/api/runtime/uploads/')) return false;

  if (path === '/api/runtime/features' && s.features && req.method === 'GET') {
    reply(res, 200, s.features);
    return true;
  }
  if (path === '/api/runtime/diagnostics' && req.method === 'POST') {
    try { s.samples.push(JSON.parse(body.toString('utf8'))); } catch { /* echoed below */ }
  }
  if (path === '/api/runtime/uploads' && req.method === 'POST') {
    let json = null;
    try { json = JSON.parse(body.toString('utf8')); } catch { json = null; }
    if (!json || typeof json.clientKey !== 'string') { echo(req, res, path, body); return true; }
    if (!Number.isInteger(json.size) || json.size <= 0 || !/^[0-9a-f]{64}$/.test(json.sha256 || '')) {
      reply(res, 400, { message: 'bad upload' });
      return true;
    }
    const id = `up${s.next++}-${crypto.randomBytes(4).toString('hex')}`;
    const u = {
      id, clientKey: json.clientKey, name: json.name, mime: json.mime, size: json.size, sha256: json.sha256,
      purpose: json.purpose, parts: [], received: 0, result: null,
      expiresAt: new Date(Date.now() + 86400000).toISOString(),
    };
    s.uploads.set(id, u);
    reply(res, 200, stateOf(u));
    return true;
  }

  const rest = path.startsWith('/api/runtime/uploads/') ? path.slice('/api/runtime/uploads/'.length) : null;
  if (rest === null) { echo(req, res, path, body); return true; }
  const [id, action] = rest.split('/');
  const u = s.uploads.get(id);
  if (u && takeFault(s, 'gone')) {
    s.uploads.delete(id);
    reply(res, 410, { message: 'upload expired' });
    return true;
  }
  const known = (!action && (req.method === 'GET' || req.method === 'DELETE'))
    || (req.method === 'POST' && (action === 'chunk' || action === 'complete'));
  if (!known) { echo(req, res, path, body); return true; }
  if (!u) {
    if (req.method === 'DELETE') s.deletes.push(id);
    reply(res, 404, { message: 'no such upload' });
    return true;
  }
  if (!action && req.method === 'GET') { reply(res, 200, stateOf(u)); return true; }
  if (!action && req.method === 'DELETE') {
    s.deletes.push(id);
    s.uploads.delete(id);
    reply(res, 200, { ok: true });
    return true;
  }
  if (action === 'chunk' && req.method === 'POST') {
    if (takeFault(s, 'refuseChunk')) { reply(res, 413, { message: 'chunk refused' }); return true; }
    if (takeFault(s, 'conflict')) { reply(res, 409, { message: 'conflict' }); return true; }
    const redirect = takeFault(s, 'redirectChunk');
    if (redirect) {
      const location = `${redirect.to}/${id}/chunk${url.search}`;
      const data = Buffer.from(JSON.stringify({ message: 'moved' }), 'utf8');
      res.writeHead(redirect.status || 307, {
        Location: location, 'Content-Type': 'application/json', 'Content-Length': String(data.length),
      });
      res.end(data);
      return true;
    }
    const offset = Number(url.searchParams.get('offset'));
    const bytes = partBytes(req, body);
    if (!bytes || offset !== u.received || bytes.length > CHUNK || offset + bytes.length > u.size) {
      reply(res, 409, { message: 'offset' });
      return true;
    }
    // Kept as parts (joined only to check the fingerprint), so a large upload costs no copying per chunk.
    u.parts.push(Buffer.from(bytes));
    u.received += bytes.length;
    s.chunks += 1;
    if (takeFault(s, 'dropChunk')) { cut(res); return true; }
    reply(res, 200, stateOf(u));
    return true;
  }
  if (action === 'complete' && req.method === 'POST') {
    if (u.result) { reply(res, 200, u.result); return true; }
    if (u.received !== u.size) { reply(res, 409, { message: 'incomplete' }); return true; }
    const hash = crypto.createHash('sha256');
    for (const part of u.parts) hash.update(part);
    const sha256 = hash.digest('hex');
    if (sha256 !== u.sha256) { reply(res, 422, { message: 'fingerprint' }); return true; }
    const name = `${u.id}-${u.name}`;
    u.result = { url: `/uploads/${encodeURIComponent(name)}`, name, size: u.size, mime: u.mime, sha256 };
    // Done with the bytes: a run of large uploads would otherwise keep them all.
    u.parts = [];
    if (takeFault(s, 'noURL')) { const { url: _, ...noURL } = u.result; reply(res, 200, noURL); return true; }
    if (takeFault(s, 'numberURL')) { reply(res, 200, { ...u.result, url: 7 }); return true; }
    if (takeFault(s, 'dropComplete')) { cut(res); return true; }
    reply(res, 200, u.result);
    return true;
  }
  reply(res, 404, { message: 'Not found' });
  return true;
}

module.exports = handler;
