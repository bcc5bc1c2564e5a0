// The administrators' console on the fake server: the open complaints (filed through
// POST /reports or seeded) with their pages and resolutions, the server's statistics and
// its accounts with their rights. Only an administrator ("isAdmin") is answered; others
// get 403. A filed complaint is announced to the administrators' sockets ("report:new").
//
//   GET  /api/admin/reports?status=open&limit=&before=  {items, nextBefore?, openCount}
//   POST /api/admin/reports/:id/resolve {action}        {closedReports}
//   GET  /api/admin/stats                               {users, families, posts, events, chats, messages}
//   GET  /api/admin/users[?q=]                          [{id, firstName, lastName, login, isAdmin, isActive, ...}]
//   POST /api/admin/users/:id/admin {isAdmin}, /active {isActive}   {ok}
//   GET  /api/maintenance/disk                          {uploadDir, totalFiles, totalBytes, dirs, disk}
//   GET  /api/maintenance/cleanup/preview               the cleanup's report, nothing removed
//   POST /api/maintenance/cleanup {dryRun}              the report; without dryRun the orphans go
//   handler.fileReport(state, reporterId, json)         the queue's record of a new complaint
//   handler.attach(io)                                  once, for the announcements

const { bearerUser, parseJSON } = require('./auth');

function reply(res, status, body) {
  const data = Buffer.from(JSON.stringify(body), 'utf8');
  res.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': String(data.length) });
  res.end(data);
}

let io = null;
const ACTIONS = ['dismiss', 'delete_content', 'ban_user'];

function queue(state) {
  if (!state.adminReports) state.adminReports = { items: [], seq: 0 };
  return state.adminReports;
}

function personOf(state, id) {
  const u = state.users.get(id);
  if (!u) return null;
  return { id: u.id, firstName: u.firstName, lastName: u.lastName, name: u.name, avatarUrl: u.avatarUrl };
}

// The message, when the complaint is about one, as the console previews it.
function messageOf(state, id) {
  const db = state.chats;
  if (!db || !db.messages) return null;
  for (const [chatId, list] of db.messages) {
    const m = (list || []).find((x) => x.id === id);
    if (m) return { message: m, chat: db.chats && db.chats.get(chatId) };
  }
  return null;
}

// A post of the feed or of a channel, or a status, as the console previews it: its
// author, its text and its first picture.
function postOf(state, id) {
  const p = ((state.feed && state.feed.posts) || []).find((x) => String(x.id) === String(id));
  if (!p) return null;
  const media = (p.media || [])[0];
  return { ownerId: p.authorId, preview: { text: p.text || undefined, exists: !p.deleted,
    thumbUrl: media && (media.thumbUrl || media.url), contentKind: media && (media.kind || 'image') } };
}

function statusOf(state, id) {
  const s = ((state.classicStatuses && state.classicStatuses.items) || []).find((x) => String(x.id) === String(id));
  if (!s) return null;
  return { ownerId: s.authorId, preview: { text: s.caption || undefined, exists: true,
    thumbUrl: s.thumbUrl || (s.kind === 'photo' ? s.videoUrl : undefined), contentKind: s.kind === 'photo' ? 'image' : 'video' } };
}

function fileReport(state, reporterId, json, createdAt) {
  const q = queue(state);
  const entry = {
    id: `ar${++q.seq}`, targetType: json.targetType, targetId: json.targetId, reason: json.reason,
    comment: json.comment, status: 'open', createdAt: createdAt || new Date().toISOString(),
    reporterId, ownerId: json.ownerId, preview: json.preview,
  };
  if (!entry.preview && json.targetType === 'message') {
    const found = messageOf(state, json.targetId);
    if (found) {
      entry.ownerId = found.message.senderId;
      const media = (found.message.attachments || [])[0];
      entry.preview = { text: found.message.text || undefined, exists: !found.message.deletedAt,
        mediaUrl: media && media.url, contentKind: media && media.kind,
        chat: found.chat ? { title: found.chat.title || found.chat.name } : undefined };
    }
  }
  if (!entry.preview && (json.targetType === 'post' || json.targetType === 'status')) {
    const found = json.targetType === 'post' ? postOf(state, json.targetId) : statusOf(state, json.targetId);
    if (found) {
      entry.ownerId = entry.ownerId || found.ownerId;
      entry.preview = found.preview;
    }
  }
  if (!entry.ownerId && json.targetType === 'user') entry.ownerId = json.targetId;
  q.items.unshift(entry);
  if (io) {
    for (const u of state.users.values()) if (u.isAdmin) io.to(`user:${u.id}`).emit('report:new', { id: entry.id });
  }
  return entry;
}

function view(state, entry) {
  const open = queue(state).items.filter((r) => r.status === 'open'
    && r.targetType === entry.targetType && r.targetId === entry.targetId).length;
  const owner = entry.ownerId ? personOf(state, entry.ownerId) : null;
  return {
    id: entry.id, targetType: entry.targetType, targetId: entry.targetId, reason: entry.reason,
    comment: entry.comment, status: entry.status, createdAt: entry.createdAt,
    reporter: personOf(state, entry.reporterId) || { name: 'Пользователь' },
    owner: owner ? { ...owner, deleted: Boolean(state.users.get(entry.ownerId).isBanned) } : undefined,
    preview: entry.preview, openReportsOnTarget: open,
  };
}

// The upload storage as the console sees it: a few folders, and files nothing refers to
// that the cleanup removes (until then they count in their folder).
function storage(state) {
  if (!state.maintenance) {
    const hour = 3600000;
    state.maintenance = {
      dirs: [
        { dir: 'avatars', files: 42, bytes: 18 * 1024 * 1024, isProtected: false },
        { dir: 'chat', files: 1204, bytes: Math.round(2.1 * 1024 * 1024 * 1024), isProtected: false },
        { dir: 'statuses', files: 96, bytes: 640 * 1024 * 1024, isProtected: false },
        { dir: 'heritage', files: 3, bytes: 6 * 1024 * 1024, isProtected: true },
      ],
      orphans: [
        { rel: 'chat/2026-11/7f3a.jpg', dir: 'chat', size: 2400000, ageHours: 310, reason: 'unreferenced' },
        { rel: 'chat/2026-11/91bc.mp4', dir: 'chat', size: 48000000, ageHours: 402.5, reason: 'unreferenced' },
        { rel: 'statuses/old/12.mp4', dir: 'statuses', size: 12500000, ageHours: 200, reason: 'expired' },
      ],
      fresh: 2,
      scheduleEnabled: true,
      created: Date.now() - hour,
    };
  }
  return state.maintenance;
}

function cleanupReport(state, dryRun) {
  const m = storage(state);
  const started = Date.now();
  const scanned = m.dirs.reduce((n, d) => n + d.files, 0);
  const candidates = m.orphans.length;
  const bytes = m.orphans.reduce((n, f) => n + f.size, 0);
  const sample = m.orphans.map(({ rel, size, ageHours, reason }) => ({ rel, size, ageHours, reason }));
  if (!dryRun) {
    for (const f of m.orphans) {
      const dir = m.dirs.find((d) => d.dir === f.dir);
      if (dir) { dir.files -= 1; dir.bytes -= f.size; }
    }
    m.orphans = [];
  }
  return { dryRun, scheduleEnabled: m.scheduleEnabled, skipped: false, scannedFiles: scanned,
    referencedInDb: scanned - candidates - m.fresh, candidates, candidateBytes: bytes,
    deleted: dryRun ? 0 : candidates, deletedBytes: dryRun ? 0 : bytes, failed: 0, skippedFresh: m.fresh,
    limitReached: false, durationMs: Date.now() - started, sample };
}

function handler(req, res, url, state, body) {
  const path = url.pathname.replace(/^\/api/, '');
  if (!path.startsWith('/admin/') && !path.startsWith('/maintenance/')) return false;
  const me = bearerUser(req, state);
  if (!me) {
    reply(res, 401, { message: 'Unauthorized' });
    return true;
  }
  if (!me.isAdmin) {
    reply(res, 403, { message: 'Нужны права администратора' });
    return true;
  }
  const q = queue(state);
  const json = parseJSON(body) || {};
  if (path === '/admin/reports' && req.method === 'GET') {
    const limit = Math.max(1, Math.min(100, Number(url.searchParams.get('limit')) || 50));
    // Newest first, the cursor being the last complaint of a page.
    const open = q.items.filter((r) => r.status === 'open')
      .sort((a, b) => (a.createdAt < b.createdAt ? 1 : a.createdAt > b.createdAt ? -1 : 0));
    let start = 0;
    const before = url.searchParams.get('before');
    if (before) start = open.findIndex((r) => r.id === before) + 1;
    const page = open.slice(start, start + limit);
    const answer = { items: page.map((r) => view(state, r)), openCount: open.length };
    if (start + limit < open.length) answer.nextBefore = page[page.length - 1].id;
    reply(res, 200, answer);
    return true;
  }
  let m = /^\/admin\/reports\/([^/]+)\/resolve$/.exec(path);
  if (m && req.method === 'POST') {
    const entry = q.items.find((r) => r.id === decodeURIComponent(m[1]) && r.status === 'open');
    if (!entry) {
      reply(res, 404, { message: 'Жалоба не найдена' });
      return true;
    }
    if (!ACTIONS.includes(json.action)) {
      reply(res, 400, { message: 'Неизвестное действие' });
      return true;
    }
    let closed = 1;
    entry.status = json.action === 'dismiss' ? 'dismissed' : 'resolved';
    if (json.action !== 'dismiss') {
      for (const r of q.items) {
        if (r !== entry && r.status === 'open' && r.targetType === entry.targetType && r.targetId === entry.targetId) {
          r.status = 'resolved';
          closed++;
        }
      }
      if (json.action === 'delete_content' && entry.targetType === 'message') {
        // The message leaves its chat for everyone, as a deletion by its author does.
        const found = messageOf(state, entry.targetId);
        if (found && found.chat) {
          const list = state.chats.messages.get(found.chat.id);
          list.splice(list.indexOf(found.message), 1);
          if (entry.preview) entry.preview.exists = false;
          for (const member of (io && found.chat.members) || []) {
            io.to(`user:${member}`).emit('message:deleted', { chatId: found.chat.id, id: entry.targetId });
          }
        }
      }
      if (json.action === 'ban_user' && entry.ownerId && state.users.get(entry.ownerId)) {
        state.users.get(entry.ownerId).isBanned = true;
      }
    }
    reply(res, 200, { closedReports: closed });
    return true;
  }
  if (path === '/maintenance/disk' && req.method === 'GET') {
    const m = storage(state);
    const totalFiles = m.dirs.reduce((n, d) => n + d.files, 0);
    const totalBytes = m.dirs.reduce((n, d) => n + d.bytes, 0);
    reply(res, 200, { uploadDir: '/srv/vamo/uploads', totalFiles, totalBytes, dirs: m.dirs,
      disk: { freeBytes: 12 * 1024 * 1024 * 1024 + (3 * 1024 * 1024 * 1024 - totalBytes), totalBytes: 40 * 1024 * 1024 * 1024 } });
    return true;
  }
  if (path === '/maintenance/cleanup/preview' && req.method === 'GET') {
    reply(res, 200, cleanupReport(state, true));
    return true;
  }
  if (path === '/maintenance/cleanup' && req.method === 'POST') {
    reply(res, 200, cleanupReport(state, json.dryRun !== false));
    return true;
  }
  if (path === '/admin/stats' && req.method === 'GET') {
    const db = state.chats || {};
    let messages = 0;
    for (const list of (db.messages || new Map()).values()) messages += (list || []).length;
    reply(res, 200, { users: state.users.size, families: (state.families && state.families.length) || 2,
      posts: (state.feed && state.feed.posts && state.feed.posts.length) || 0, events: 0,
      chats: db.chats ? db.chats.size : 0, messages });
    return true;
  }
  if (path === '/admin/users' && req.method === 'GET') {
    const needle = (url.searchParams.get('q') || '').trim().toLowerCase();
    const list = [...state.users.values()].filter((u) => !needle
      || [u.firstName, u.lastName, u.middleName, u.login, u.name].some((t) => t && t.toLowerCase().includes(needle)));
    reply(res, 200, list.map((u) => ({ id: u.id, firstName: u.firstName, lastName: u.lastName,
      middleName: u.middleName, maidenName: u.maidenName, login: u.login, phone: u.phone, avatarUrl: u.avatarUrl,
      isAdmin: Boolean(u.isAdmin), isActive: !u.isBanned, createdAt: u.createdAt })));
    return true;
  }
  m = /^\/admin\/users\/([^/]+)\/(admin|active)$/.exec(path);
  if (m && req.method === 'POST') {
    const user = state.users.get(decodeURIComponent(m[1]));
    if (!user) {
      reply(res, 404, { message: 'Пользователь не найден' });
      return true;
    }
    if (m[2] === 'admin') user.isAdmin = Boolean(json.isAdmin);
    else user.isBanned = !json.isActive;
    reply(res, 200, { ok: true });
    return true;
  }
  return false;
}

handler.fileReport = fileReport;
handler.attach = function attach(socketServer) {
  io = socketServer;
};

module.exports = handler;
