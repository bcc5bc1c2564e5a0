// The versioned stories contract as the real server speaks it, for the tests that
// drive the stories client and for the demo: feed and author pages with
// continuation cursors, capabilities, likes, views, removal, comments, reports,
// uploads that stage assets, creation, and the protected media with the exact
// headers of a private, non-storing answer. A stale bearer gets 401.
//
// Off until switched on: POST /api/__features/stories {contract: true, stories: [...]}
// (each story {id, authorId, audience?, kind?, minutesAgo?, caption?, durationMs?,
// bytes? (base64), type?}); the demo seed switches it on with its own stories. Its
// `mediaStatus` ({storyId: 403 | 404}) makes that story's protected media answer so, and its
// `contacts` ({authorId: [userId...]}) gives authors the contacts their phones would upload.
//
// As on the real server, a contacts-only story is the author's and his contacts' only: the
// others find it in no feed or page, and its media and actions answer 404. Each account has
// its own contact source and its own contacts; the seeded contacts are those of the author's
// phone, the selected source, which no client here is.
'use strict';
const crypto = require('crypto');
const { tokenUser } = require('./auth');

const HEADERS = { 'Content-Type': 'application/json', 'Cache-Control': 'private, no-store', Vary: 'Authorization' };
const MEDIA_HEADERS = { 'Cache-Control': 'private, no-store', Vary: 'Authorization',
  'X-Content-Type-Options': 'nosniff', 'Accept-Ranges': 'bytes' };
const CAPABILITIES = { schemaVersion: 1, privacyEnforced: true, protectedMedia: true, authorContacts: true,
  privateStaging: true, contactsMatching114: true };
const DAY = 24 * 60 * 60 * 1000;
// A tiny JPEG stand-in: the media a story shows when it was seeded without bytes.
const JPEG = Buffer.from('/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAP//////////////////////////////////////////////////////////////////////////////////////2wBDAf//////////////////////////////////////////////////////////////////////////////////////wAARCAABAAEDASIAAhEBAxEB/8QAFAABAAAAAAAAAAAAAAAAAAAACP/EABQQAQAAAAAAAAAAAAAAAAAAAAD/xAAUAQEAAAAAAAAAAAAAAAAAAAAA/8QAFBEBAAAAAAAAAAAAAAAAAAAAAP/aAAwDAQACEQMRAD8AKp//2Q==', 'base64');

function db(state) {
  if (!state.stories) {
    state.stories = { contract: false, items: [], assets: {}, comments: [], reports: [], seq: 0, sources: {},
      contacts: {} };
  }
  return state.stories;
}

const NO_SOURCE = { revision: '0', selected: false, isCurrentSource: false, canWrite: false, available: false,
  complete: false, validUntil: null };

function sourceOf(d, userId) { return d.sources[userId] || NO_SOURCE; }

function sourceRecord(d, userId) { return { schemaVersion: 1, ...sourceOf(d, userId) }; }

// Whether the viewer may see the story: a public one everyone, a contacts-only one its
// author and the people the author's contacts name.
function visibleTo(d, story, viewerId) {
  if (story.audience !== 'contacts' || story.authorId === viewerId) return true;
  const contacts = d.contacts[story.authorId];
  return Array.isArray(contacts) && contacts.includes(viewerId);
}

// The owner of a phone among the seeded users: the same digits, ignoring the written form.
function matchPhones(state, phones, me) {
  const digits = (p) => String(p).replace(/[^0-9]/g, '').replace(/^8(\d{10})$/, '7$1');
  let invalid = 0;
  const ids = new Set();
  for (const phone of phones) {
    const d = digits(phone);
    if (d.length < 10) { invalid++; continue; }
    for (const u of state.users.values()) {
      if (u.phone && digits(u.phone) === d && u.id !== me && u.id !== 'vamo-system' && u.id !== 'vamo-feedback') ids.add(u.id);
    }
  }
  const userIds = [...ids].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
  return { schemaVersion: 1, complete: true, inputCount: phones.length, normalizedCount: phones.length - invalid,
    invalidCount: invalid, userIds: phones.length - invalid ? userIds : [] };
}

function send(res, status, body, headers = HEADERS) {
  if (res.destroyed) return;
  const data = Buffer.isBuffer(body) ? body : Buffer.from(JSON.stringify(body), 'utf8');
  res.writeHead(status, { ...headers, 'Content-Length': String(data.length) });
  res.end(data);
}

function iso(ms) { return new Date(ms).toISOString(); }

function uuid4() { return crypto.randomUUID(); }

function authorOf(state, id) {
  const u = state.users.get(id) || {};
  return { id, firstName: u.firstName ?? u.name ?? '', middleName: u.middleName ?? null, lastName: u.lastName ?? '',
    avatarUrl: u.avatarUrl ?? null };
}

function seedStory(s, now) {
  const kind = s.kind || 'photo';
  const createdAt = now - (s.minutesAgo ?? 0) * 60000;
  return {
    id: s.id, authorId: s.authorId, audience: s.audience || 'public', kind, createdAt,
    expiresAt: s.expiresAt ?? createdAt + DAY, caption: s.caption ?? null,
    durationMs: kind === 'photo' ? 5000 : (s.durationMs ?? null), width: s.width ?? null, height: s.height ?? null,
    views: s.views ?? 0, viewedBy: s.viewedBy ?? [], likedBy: s.likedBy ?? [], hasThumb: kind === 'photo' || !!s.thumb,
    original: { type: s.type || (kind === 'photo' ? 'image/jpeg' : 'video/mp4'), bytes: s.bytes || JPEG.toString('base64') },
    thumb: s.thumb ? { type: 'image/jpeg', bytes: s.thumb }
      : { type: s.type || 'image/jpeg', bytes: s.bytes || JPEG.toString('base64') },
  };
}

function itemOf(state, story, viewerId) {
  const d = db(state);
  const base = `/api/statuses/stories/media/${story.id}`;
  return {
    id: story.id, audience: story.audience, kind: story.kind, protectedMedia: true, videoUrl: `${base}/original`,
    thumbUrl: story.hasThumb ? `${base}/thumb` : null, caption: story.caption, durationMs: story.durationMs,
    width: story.width, height: story.height, views: story.views, likes: story.likedBy.length,
    comments: d.comments.filter((c) => c.statusId === story.id).length, likedByMe: story.likedBy.includes(viewerId),
    mine: story.authorId === viewerId, author: authorOf(state, story.authorId), createdAt: iso(story.createdAt),
    expiresAt: iso(story.expiresAt),
  };
}

function cursorOf(story) {
  return Buffer.from(JSON.stringify([story.createdAt, story.id])).toString('base64url');
}

// One page of the stories in order, newest first, after the cursor's story.
function page(state, stories, viewerId, query) {
  const limit = Number(query.get('limit') || 10);
  const ordered = stories.filter((s) => s.expiresAt > Date.now())
    .sort((a, b) => b.createdAt - a.createdAt || (a.id < b.id ? 1 : -1));
  let start = 0;
  const cursor = query.get('cursor');
  if (cursor) {
    const at = ordered.findIndex((s) => cursorOf(s) === cursor);
    start = at < 0 ? ordered.length : at + 1;
  }
  const items = ordered.slice(start, start + limit);
  const more = start + limit < ordered.length;
  return { ...CAPABILITIES, items: items.map((s) => itemOf(state, s, viewerId)),
    nextCursor: more && items.length ? cursorOf(items[items.length - 1]) : null };
}

function commentOf(state, c) {
  const a = authorOf(state, c.authorId);
  return { id: c.id, statusId: c.statusId, authorId: c.authorId, text: c.text, deletedAt: null,
    createdAt: iso(c.createdAt), author: { id: a.id, firstName: a.firstName, lastName: a.lastName,
      middleName: a.middleName, avatarUrl: a.avatarUrl } };
}

function reportOf(d, targetType, targetId, json) {
  const report = { schemaVersion: 1, id: `r${++d.seq}`, targetType, targetId, reason: json.reason, status: 'open',
    hidden: true, createdAt: iso(Date.now()) };
  d.reports.push(report);
  return report;
}

function kindOfBytes(media) {
  if (media.length >= 3 && media[0] === 0xff && media[1] === 0xd8 && media[2] === 0xff) return 'photo';
  if (media.length >= 8 && media.subarray(0, 8).equals(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]))) return 'photo';
  if (media.length >= 12 && media.subarray(0, 4).toString('latin1') === 'RIFF' && media.subarray(8, 12).toString('latin1') === 'WEBP') return 'photo';
  if (media.length >= 8 && media.subarray(4, 8).toString('latin1') === 'ftyp') return 'video';
  return 'photo';
}

// The one part of a stories upload (the multipart form the client sends).
function uploadedMedia(req, body) {
  const m = /boundary=(Stories114-[0-9A-F-]{36})$/.exec(req.headers['content-type'] || '');
  if (!m) return null;
  const head = Buffer.from(`--${m[1]}\r\nContent-Disposition: form-data; name="file"; filename="media.bin"\r\n`
    + 'Content-Type: application/octet-stream\r\n\r\n', 'latin1');
  const tail = Buffer.from(`\r\n--${m[1]}--\r\n`, 'latin1');
  if (body.length < head.length + tail.length || !body.subarray(0, head.length).equals(head)
    || !body.subarray(body.length - tail.length).equals(tail)) return null;
  return body.subarray(head.length, body.length - tail.length);
}

// The knob of the tests: switches the contract on or off and seeds its stories.
function configure(state, json) {
  const d = db(state);
  if (typeof json.contract === 'boolean') d.contract = json.contract;
  if (json.mediaStatus && typeof json.mediaStatus === 'object') d.mediaStatus = json.mediaStatus;
  else if (Array.isArray(json.stories)) d.mediaStatus = {};
  if (Array.isArray(json.stories)) {
    const now = Date.now();
    d.items = json.stories.map((s) => seedStory(s, now));
    d.comments = (Array.isArray(json.comments) ? json.comments : []).map((c, i) => ({ id: c.id || `seed-c${i}`,
      statusId: c.statusId, authorId: c.authorId, text: String(c.text || ''),
      createdAt: now - (c.minutesAgo || 0) * 60000 }));
    d.reports = [];
    d.sources = {};
    d.contacts = {};
  }
  if (json.contacts && typeof json.contacts === 'object') {
    for (const [authorId, ids] of Object.entries(json.contacts)) {
      if (!Array.isArray(ids)) continue;
      d.contacts[authorId] = ids.map(String);
      // The author's phone wrote them: it is the selected source, and no client of this
      // server is that phone, so a desktop asking sees another device's valid snapshot.
      if (!d.sources[authorId]) {
        d.sources[authorId] = { revision: '1', selected: true, isCurrentSource: false, canWrite: false,
          available: true, complete: true, validUntil: iso(Date.now() + DAY) };
      }
    }
  }
  return { ok: true, contract: d.contract, stories: d.items.length };
}

function active(state) { return db(state).contract; }

// Answers every /api/statuses/stories request while the contract is on.
function handle(req, res, url, state, body, path, log) {
  const d = db(state);
  const m = req.method;
  const user = tokenUser(req, state);
  if (!user) { send(res, 401, { message: 'Unauthorized' }); return true; }
  const json = (() => { try { return JSON.parse(body.toString('utf8')); } catch { return null; } })();
  log.push({ kind: 'stories', method: m, path: url.pathname, rawQuery: url.search ? url.search.slice(1) : null,
    user: user.id, body: json });
  let r;

  if ((r = /^\/statuses\/stories\/media\/([A-Za-z0-9_-]+)\/(original|thumb)$/.exec(path)) && (m === 'GET' || m === 'HEAD')) {
    const story = d.items.find((s) => s.id === r[1] && visibleTo(d, s, user.id));
    if (!story || (r[2] === 'thumb' && !story.hasThumb)) { send(res, 404, { message: 'Not found' }); return true; }
    const refused = d.mediaStatus && d.mediaStatus[story.id];
    if (refused === 403 || refused === 404) { send(res, refused, { message: refused === 403 ? 'Forbidden' : 'Not found' }); return true; }
    const media = story[r[2]];
    const bytes = Buffer.from(media.bytes, 'base64');
    res.writeHead(200, { ...MEDIA_HEADERS, 'Content-Type': media.type, 'Content-Length': String(bytes.length) });
    res.end(m === 'HEAD' ? undefined : bytes);
    return true;
  }
  if (m === 'GET' && path === '/statuses/stories/capabilities') { send(res, 200, CAPABILITIES); return true; }
  if (path === '/statuses/stories/contacts/source' && m === 'GET') { send(res, 200, sourceRecord(d, user.id)); return true; }
  if ((path === '/statuses/stories/contacts/source' && m === 'POST') || (path === '/statuses/stories/contacts' && m === 'PUT')) {
    const source = sourceOf(d, user.id);
    if (!json || json.schemaVersion !== 1 || json.baseRevision !== source.revision) {
      send(res, 409, { message: 'revision' });
      return true;
    }
    const put = m === 'PUT';
    const available = put && json.available === true;
    d.sources[user.id] = { revision: String(BigInt(source.revision) + 1n), selected: true, isCurrentSource: true,
      canWrite: true, available, complete: put && json.complete === true,
      validUntil: available ? iso(Date.now() + DAY) : null };
    // A withdrawn snapshot leaves the author's contacts-only stories to him alone.
    if (put) d.contacts[user.id] = available && Array.isArray(json.userIds) ? json.userIds.map(String) : [];
    send(res, put ? 200 : 201, sourceRecord(d, user.id));
    return true;
  }
  if (path === '/statuses/stories/contacts/match' && m === 'POST') {
    if (!json || !Array.isArray(json.phones)) { send(res, 400, { message: 'phones' }); return true; }
    send(res, 200, matchPhones(state, json.phones, user.id));
    return true;
  }
  if (m === 'GET' && path === '/statuses/stories') {
    const scope = url.searchParams.get('scope');
    const visible = d.items.filter((s) => visibleTo(d, s, user.id) && (scope === 'public' ? s.audience === 'public'
      : scope === 'contacts' ? s.audience === 'contacts' || s.authorId === user.id : true));
    send(res, 200, page(state, visible, user.id, url.searchParams));
    return true;
  }
  if (m === 'GET' && (r = /^\/statuses\/stories\/by\/([A-Za-z0-9_-]+)$/.exec(path))) {
    const theirs = d.items.filter((s) => s.authorId === r[1] && visibleTo(d, s, user.id));
    send(res, 200, page(state, theirs, user.id, url.searchParams));
    return true;
  }
  if (m === 'POST' && path === '/statuses/stories/upload') {
    const media = uploadedMedia(req, body);
    if (!media || !media.length) { send(res, 400, { message: 'bad multipart' }); return true; }
    const asset = { schemaVersion: 1, assetId: uuid4(), ownerBound: true, privateStaging: true, size: media.length,
      kind: kindOfBytes(media) };
    d.assets[asset.assetId] = { owner: user.id, kind: asset.kind, bytes: media.toString('base64') };
    send(res, 201, asset);
    return true;
  }
  if (m === 'POST' && path === '/statuses/stories') {
    const media = json && d.assets[json.mediaAssetId];
    if (!media || media.owner !== user.id || !['contacts', 'public'].includes(json.audience)) {
      send(res, 400, { message: 'bad story' });
      return true;
    }
    const thumb = json.thumbAssetId ? d.assets[json.thumbAssetId] : null;
    const story = seedStory({ id: `st${++d.seq}`, authorId: user.id, audience: json.audience, kind: media.kind,
      caption: json.caption || null, durationMs: json.durationMs, bytes: media.bytes,
      thumb: thumb ? thumb.bytes : undefined }, Date.now());
    d.items.push(story);
    send(res, 201, { ...CAPABILITIES, item: itemOf(state, story, user.id) });
    return true;
  }
  if ((r = /^\/statuses\/stories\/comments\/([A-Za-z0-9_-]+)(\/report)?$/.exec(path))) {
    const comment = d.comments.find((c) => c.id === r[1]);
    if (!comment) { send(res, 404, { message: 'Not found' }); return true; }
    if (m === 'POST' && r[2]) { send(res, 200, reportOf(d, 'comment', comment.id, json || {})); return true; }
    if (m === 'DELETE' && !r[2]) {
      d.comments = d.comments.filter((c) => c !== comment);
      send(res, 200, { ok: true });
      return true;
    }
  }
  if ((r = /^\/statuses\/stories\/([A-Za-z0-9_-]+)(\/(like|view|report|comments))?$/.exec(path))) {
    const story = d.items.find((s) => s.id === r[1] && visibleTo(d, s, user.id));
    if (!story) { send(res, 404, { message: 'Not found' }); return true; }
    const action = r[3];
    if (m === 'DELETE' && !action) {
      if (story.authorId !== user.id) { send(res, 403, { message: 'Forbidden' }); return true; }
      d.items = d.items.filter((s) => s !== story);
      send(res, 200, { ok: true });
      return true;
    }
    if (m === 'POST' && action === 'like') {
      story.likedBy = story.likedBy.includes(user.id) ? story.likedBy.filter((id) => id !== user.id)
        : [...story.likedBy, user.id];
      const liked = story.likedBy.includes(user.id);
      // The author hears of a like live, as of a comment: the counters are fetched again.
      if (io && liked && story.authorId !== user.id)
        io.to(`user:${story.authorId}`).emit('notification', { type: 'status_like', statusId: story.id });
      send(res, 200, { liked, likes: story.likedBy.length });
      return true;
    }
    if (m === 'POST' && action === 'view') {
      if (story.authorId !== user.id && !story.viewedBy.includes(user.id)) {
        story.viewedBy.push(user.id);
        story.views += 1;
      }
      send(res, 200, { ok: true });
      return true;
    }
    if (m === 'POST' && action === 'report') { send(res, 200, reportOf(d, 'status', story.id, json || {})); return true; }
    if (action === 'comments' && m === 'GET') {
      send(res, 200, d.comments.filter((c) => c.statusId === story.id).map((c) => commentOf(state, c)));
      return true;
    }
    if (action === 'comments' && m === 'POST') {
      if (!json || typeof json.text !== 'string' || !json.text.trim()) { send(res, 400, { message: 'text' }); return true; }
      const comment = { id: `c${++d.seq}`, statusId: story.id, authorId: user.id, text: json.text, createdAt: Date.now() };
      d.comments.push(comment);
      // The story's author hears of it live, as the real server's notice does.
      if (io && story.authorId !== user.id)
        io.to(`user:${story.authorId}`).emit('notification', { type: 'status_comment', statusId: story.id });
      send(res, 201, commentOf(state, comment));
      return true;
    }
  }
  send(res, 404, { message: 'Not found' });
  return true;
}

// The socket server the live notices go out on.
let io = null;
function attach(socketServer) { io = socketServer; }

module.exports = { active, attach, configure, handle, seedStory };
