// The classic statuses contract on the fake server, beside the versioned stories of
// stories.js: the feed in pages with the last id as cursor, one author's statuses,
// creating, liking, viewing and deleting, the comments, and the media upload. Statuses
// live for a day like the real ones.
//
//   require('./statuses')(req, res, url, state, body)    -> true when handled (under /api)
//   require('./statuses').seed(state, [{id, authorId, kind?, minutesAgo?, caption?}])
//
// Routes (bearer required):
//   GET    /api/statuses ?limit&cursor            [status], newest first, after the cursor's id
//   GET    /api/statuses/by/:authorId             [status] of that author
//   POST   /api/statuses {kind, videoUrl, ...}     201 the status
//   POST   /api/statuses/:id/like                 {liked, likes} (toggles)
//   POST   /api/statuses/:id/view                 204
//   DELETE /api/statuses/:id                      {ok: true}
//   GET    /api/statuses/:id/comments             [{id, text, author, createdAt}]
//   POST   /api/statuses/:id/comments {text}       201 the comment
//   DELETE /api/statuses/comments/:cid            {ok: true}
//   POST   /api/statuses/upload (multipart "file") {url, thumbUrl?}
// Control (no bearer): POST /__test/statuses/switch {seed?: [status], repeatPage?, objectAnswer?,
//   byAuthorCount?, commentsStatus?, uploadStatus?}
'use strict';
const { bearerUserId } = require('./auth');

const DAY = 24 * 60 * 60 * 1000;

function db(state) {
  if (!state.classicStatuses) state.classicStatuses = { items: [], comments: [], seq: 0, switches: {} };
  return state.classicStatuses;
}

function reply(res, status, body) {
  if (res.destroyed) return;
  const data = body === null ? Buffer.alloc(0) : Buffer.from(JSON.stringify(body), 'utf8');
  const headers = { 'Content-Length': String(data.length) };
  if (body !== null) headers['Content-Type'] = 'application/json';
  res.writeHead(status, headers);
  res.end(data);
}

function author(state, id) {
  const u = state.users.get(id) || {};
  return { id, firstName: u.firstName ?? u.name ?? '', middleName: u.middleName ?? '', lastName: u.lastName ?? '',
    avatarUrl: u.avatarUrl ?? null };
}

function statusOf(state, s, viewerId) {
  const d = db(state);
  return { id: s.id, kind: s.kind, videoUrl: s.videoUrl, thumbUrl: s.thumbUrl ?? null, caption: s.caption ?? null,
    durationMs: s.durationMs ?? null, width: s.width ?? null, height: s.height ?? null, views: s.views ?? 0,
    likes: s.likedBy.length, comments: d.comments.filter((c) => c.statusId === s.id).length,
    likedByMe: s.likedBy.includes(viewerId), mine: s.authorId === viewerId, author: author(state, s.authorId),
    createdAt: new Date(s.createdAt).toISOString() };
}

function live(state) {
  return db(state).items.filter((s) => s.createdAt + DAY > Date.now())
    .sort((a, b) => b.createdAt - a.createdAt || (a.id < b.id ? 1 : -1));
}

function commentOf(state, c) {
  return { id: c.id, text: c.text, author: author(state, c.authorId), createdAt: new Date(c.createdAt).toISOString() };
}

function parse(body) {
  try { return JSON.parse(body.toString('utf8') || '{}'); } catch { return {}; }
}

function api(req, res, url, state, body, me) {
  const d = db(state);
  const sw = d.switches;
  const path = url.pathname.slice('/api'.length);
  const m = req.method;
  if (m === 'GET' && path === '/statuses') {
    if (sw.objectAnswer) return reply(res, 200, { items: [] });
    const limit = Math.max(1, Math.min(Number(url.searchParams.get('limit') || 10), 100));
    const all = live(state);
    const cursor = url.searchParams.get('cursor');
    let start = 0;
    if (cursor && !sw.repeatPage) {
      const at = all.findIndex((s) => s.id === cursor);
      start = at < 0 ? all.length : at + 1;
    }
    return reply(res, 200, all.slice(start, start + limit).map((s) => statusOf(state, s, me)));
  }
  let match = /^\/statuses\/by\/([^/]+)$/.exec(path);
  if (m === 'GET' && match) {
    const id = decodeURIComponent(match[1]);
    let own = live(state).filter((s) => s.authorId === id);
    if (sw.byAuthorCount) {
      own = Array.from({ length: sw.byAuthorCount }, (_, i) => ({ ...(own[0] || { kind: 'photo', videoUrl: '/uploads/x.jpg',
        authorId: id, createdAt: Date.now(), likedBy: [] }), id: `${id}-many-${i}` }));
    }
    return reply(res, 200, own.map((s) => statusOf(state, s, me)));
  }
  if (m === 'POST' && path === '/statuses') {
    const json = parse(body);
    const s = { id: `st${++d.seq}`, authorId: me, kind: json.kind === 'photo' ? 'photo' : 'video',
      videoUrl: String(json.videoUrl || ''), thumbUrl: json.thumbUrl ?? null, caption: json.caption ?? null,
      durationMs: json.durationMs ?? null, width: json.width ?? null, height: json.height ?? null,
      createdAt: Date.now(), likedBy: [], views: 0 };
    d.items.push(s);
    return reply(res, 201, statusOf(state, s, me));
  }
  if (m === 'POST' && path === '/statuses/upload') {
    if (sw.uploadStatus) return reply(res, sw.uploadStatus, { message: 'Ошибка загрузки' });
    const n = ++d.seq;
    return reply(res, 200, { url: `/uploads/statuses/${n}.mp4`, thumbUrl: `/uploads/statuses/${n}.jpg` });
  }
  match = /^\/statuses\/comments\/([^/]+)$/.exec(path);
  if (m === 'DELETE' && match) {
    const id = decodeURIComponent(match[1]);
    const c = d.comments.find((x) => x.id === id);
    if (!c) return reply(res, 404, { message: 'Не найдено' });
    if (c.authorId !== me) return reply(res, 403, { message: 'Нельзя' });
    d.comments = d.comments.filter((x) => x.id !== id);
    return reply(res, 200, { ok: true });
  }
  match = /^\/statuses\/([^/]+)(?:\/(like|view|comments))?$/.exec(path);
  if (!match) return reply(res, 404, { message: 'Не найдено' });
  const s = d.items.find((x) => x.id === decodeURIComponent(match[1]));
  if (!s) return reply(res, 404, { message: 'Статус не найден' });
  const action = match[2];
  if (m === 'DELETE' && !action) {
    d.items = d.items.filter((x) => x !== s);
    return reply(res, 200, { ok: true });
  }
  if (m === 'POST' && action === 'like') {
    if (s.likedBy.includes(me)) s.likedBy = s.likedBy.filter((u) => u !== me);
    else s.likedBy.push(me);
    return reply(res, 200, { liked: s.likedBy.includes(me), likes: s.likedBy.length });
  }
  if (m === 'POST' && action === 'view') {
    s.views = (s.views ?? 0) + 1;
    return reply(res, 204, null);
  }
  if (action === 'comments') {
    if (sw.commentsStatus) return reply(res, sw.commentsStatus, { message: 'Нельзя' });
    if (m === 'GET') return reply(res, 200, d.comments.filter((c) => c.statusId === s.id).map((c) => commentOf(state, c)));
    if (m === 'POST') {
      const c = { id: `sc${++d.seq}`, statusId: s.id, authorId: me, text: String(parse(body).text ?? ''),
        createdAt: Date.now() };
      d.comments.push(c);
      return reply(res, 201, commentOf(state, c));
    }
  }
  return reply(res, 405, { message: 'Метод не поддерживается' });
}

function handler(req, res, url, state, body) {
  const path = url.pathname;
  if (!(path === '/api/statuses' || path.startsWith('/api/statuses/')) || path.startsWith('/api/statuses/stories'))
    return false;
  const me = bearerUserId(req, state);
  if (!me) {
    reply(res, 401, { message: 'Unauthorized' });
    return true;
  }
  api(req, res, url, state, body, me);
  return true;
}

handler.control = function control(res, state, body) {
  const { seed, ...switches } = parse(body);
  if (Array.isArray(seed)) handler.seed(state, seed);
  Object.assign(db(state).switches, switches);
  reply(res, 200, { switches: db(state).switches });
};

// Statuses of the seeded people, made now; ids already there are kept.
handler.seed = function seed(state, statuses) {
  const d = db(state);
  const now = Date.now();
  for (const s of statuses) {
    d.items = d.items.filter((x) => x.id !== s.id || x.createdAt + DAY > now);
    if (d.items.some((x) => x.id === s.id)) continue;
    const kind = s.kind || 'photo';
    d.items.push({ id: s.id, authorId: s.authorId, kind, caption: s.caption ?? null,
      videoUrl: s.videoUrl || `/uploads/statuses/${s.id}.${kind === 'photo' ? 'jpg' : 'mp4'}`,
      thumbUrl: s.thumbUrl ?? null, durationMs: kind === 'photo' ? null : (s.durationMs ?? 4000),
      createdAt: now - (s.minutesAgo ?? 0) * 60000, likedBy: [], views: 0 });
  }
};

module.exports = handler;
