// Media files under "/uploads/", as the real server serves attachments: tests and
// the demo place files here and read how often each was asked for and with which
// Authorization header (the request log of server.js has them too).
//
//   POST /api/__media/files  {path, status?, base64?, bytes?, contentType?, noLength?,
//        chunkBytes?, chunkMs?, location?, headers?}  places a file at `path` ("/uploads/..."):
//        its body is `base64` decoded, or `bytes` bytes of a repeating pattern; sent in
//        pieces of chunkBytes with chunkMs between them; `location` answers a redirect
//        there with `status` (default 302); noLength leaves Content-Length out; headers are
//        further answer headers
//   POST /api/__media/reset   forgets every file
//   GET  /api/__media/hits    {path: count}
//   GET  /uploads/...         the file, else the file sent to the chat upload endpoint
//                             or the profile photo uploaded there, 404 when none
'use strict';

function media(state) {
  if (!state.media) state.media = { files: new Map(), hits: {} };
  return state.media;
}

function reply(res, status, body) {
  if (res.destroyed) return;
  const data = Buffer.from(JSON.stringify(body ?? null), 'utf8');
  res.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': String(data.length) });
  res.end(data);
}

function pattern(n) {
  const out = Buffer.alloc(n);
  for (let i = 0; i < n; i++) out[i] = i % 251;
  return out;
}

function place(state, json) {
  if (typeof json.path !== 'string' || !json.path.startsWith('/uploads/')) return false;
  const body = typeof json.base64 === 'string' ? Buffer.from(json.base64, 'base64') : pattern(Number(json.bytes || 0));
  media(state).files.set(json.path, {
    status: json.status ?? (json.location ? 302 : 200),
    body,
    contentType: json.contentType || 'application/octet-stream',
    noLength: json.noLength === true,
    chunkBytes: Number(json.chunkBytes || 0),
    chunkMs: Number(json.chunkMs || 0),
    location: json.location ?? null,
    headers: json.headers && typeof json.headers === 'object' ? json.headers : {},
  });
  return true;
}

// A file sent to the chat upload endpoint (chats.js keeps them) or a profile photo
// (profile.js), as a placed file.
function uploaded(state, path) {
  const files = state.chats && state.chats.files;
  let kept = files && files.get(path);
  if (kept && kept.same) kept = files.get(kept.same);
  if (!kept && state.profile && state.profile.avatarFiles) kept = state.profile.avatarFiles.get(path);
  if (!kept || typeof kept.base64 !== 'string') return null;
  return {
    status: 200, body: Buffer.from(kept.base64, 'base64'), contentType: kept.contentType || 'application/octet-stream',
    noLength: false, chunkBytes: 0, chunkMs: 0, location: null, headers: {},
  };
}

function serve(req, res, url, state) {
  const m = media(state);
  m.hits[url.pathname] = (m.hits[url.pathname] || 0) + 1;
  const file = m.files.get(url.pathname) || uploaded(state, url.pathname);
  if (!file) return reply(res, 404, { message: 'Not found' });
  if (file.location) {
    res.writeHead(file.status, { Location: file.location, 'Content-Length': '0' });
    return res.end();
  }
  const headers = { ...file.headers, 'Content-Type': file.contentType };
  if (!file.noLength) headers['Content-Length'] = String(file.body.length);
  res.writeHead(file.status, headers);
  if (req.method === 'HEAD' || !file.chunkBytes) return res.end(file.body);
  let sent = 0;
  const next = () => {
    if (res.destroyed) return;
    const piece = file.body.subarray(sent, sent + file.chunkBytes);
    sent += piece.length;
    if (sent >= file.body.length) return res.end(piece);
    res.write(piece);
    setTimeout(next, file.chunkMs);
  };
  next();
}

// A PNG of a soft diagonal gradient between two colours, for the demo's photos.
function gradientPNG(width, height, from, to) {
  const zlib = require('zlib');
  const raw = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; y++) {
    const row = y * (width * 3 + 1);
    raw[row] = 0;
    for (let x = 0; x < width; x++) {
      const t = (x / width + y / height) / 2;
      for (let c = 0; c < 3; c++) raw[row + 1 + x * 3 + c] = Math.round(from[c] + (to[c] - from[c]) * t);
    }
  }
  const crcTable = [];
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    crcTable[n] = c >>> 0;
  }
  const crc = (buf) => {
    let c = 0xffffffff;
    for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(data.length, 0);
    head.write(type, 4, 'ascii');
    const tail = Buffer.alloc(4);
    tail.writeUInt32BE(crc(Buffer.concat([head.subarray(4), data])), 0);
    return Buffer.concat([head, data, tail]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; header[9] = 2; header[10] = 0; header[11] = 0; header[12] = 0;
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header), chunk('IDAT', zlib.deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
}

function parse(body) {
  try { return JSON.parse(body.toString('utf8')); } catch { return {}; }
}

// "/api/__media/..." control calls; true when handled.
function control(req, res, url, state, body) {
  if (url.pathname === '/api/__media/files' && req.method === 'POST') {
    if (!place(state, parse(body))) reply(res, 400, { message: 'path must start with /uploads/' });
    else reply(res, 200, { ok: true });
    return true;
  }
  if (url.pathname === '/api/__media/reset' && req.method === 'POST') {
    state.media = null;
    reply(res, 200, { ok: true });
    return true;
  }
  if (url.pathname === '/api/__media/hits' && req.method === 'GET') {
    reply(res, 200, media(state).hits);
    return true;
  }
  return false;
}

module.exports = { serve, control, place, gradientPNG };
