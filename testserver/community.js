// The family communities on the fake server: a family's events with the members' answers,
// the families' search, cards, crests, join requests and the administrator's pending
// families, a family's tree change requests, polls with votes, and the administrator's
// queue of proposed events, announcements and polls. Changes are announced over the socket
// as the real server does. Ids in paths are decoded. GET /api/families/mine stays the
// feed's (it adds the pending joins and created families kept here).
//
//   require('./community').attach(io)                     once, for the socket announcements
//   require('./community')(req, res, url, state, body)    -> true when handled (under /api)
//   require('./community').pendingJoins(state, userId)    the user's join requests not yet decided
//   require('./community').pendingFamilies(state, userId) the families the user created, not yet decided
//   require('./community').seedDemo(state)                the demo's events, polls and requests
//
// Routes (bearer required):
//   GET  /api/events ?familyId   GET /api/events/archived   POST /api/events ("event:new"; "moderation:request" when it waits)
//   POST /api/events/:id/rsvp|archive|unarchive|approve|reject   DELETE /api/events/:id ("event:updated")
//   GET  /api/events/:id/details   GET /api/events/pending-moderation
//   GET  /api/families/search ?q   POST /api/families   GET /api/families/:id
//   POST /api/families/:id/avatar (multipart "file")   POST /api/families/:id/join ("membership:request")
//   GET  /api/families/:id/requests   POST /api/families/memberships/:rid/approve|reject ("membership:decision")
//   GET  /api/families/pending   POST /api/families/:id/approve-family|reject-family ("family:decision")
//   GET  /api/families/:id/tree/requests/pending   POST /api/tree/requests/:rid/approve|reject ("tree:request-decided")
//   GET  /api/polls ?familyId   GET /api/polls/archived   POST /api/polls ("moderation:request" when it waits)   POST /api/polls/:id/vote
//   POST /api/polls/:id/archive|unarchive|approve|reject   DELETE /api/polls/:id   GET /api/polls/:id/details
//   GET  /api/polls/pending-moderation   GET /api/announcements/pending-moderation   GET /api/announcements ?familyId
//   POST /api/announcements {text, familyId?}   POST /api/announcements/:id/approve|reject
'use strict';
const { bearerUserId } = require('./auth');

let io = null;

function reply(res, status, body) {
  if (status === 204) {
    res.writeHead(204);
    return res.end();
  }
  const data = Buffer.from(JSON.stringify(body), 'utf8');
  res.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': String(data.length) });
  res.end(data);
}

// The feed keeps the families and who is in them.
function families(state) {
  return require('./feed').families(state);
}

function db(state) {
  if (!state.community)
    state.community = { events: [], polls: [], joins: [], treeRequests: [], pendingFamilies: [], announcements: [], seq: 1000 };
  return state.community;
}

function userOf(state, id) {
  const u = state.users.get(id) || { id };
  return { id, login: u.login || '', firstName: u.firstName || u.name || '', lastName: u.lastName || '',
    middleName: u.middleName || null, avatarUrl: null };
}

// As the app names people everywhere: first name, then last name («Анна Смирнова»).
function fullName(state, id) {
  const u = userOf(state, id);
  return [u.firstName, u.lastName].filter(Boolean).join(' ') || 'Участник';
}

function tell(userIds, event, data) {
  if (!io) return;
  for (const id of new Set(userIds)) io.to(`user:${id}`).emit(event, data);
}

function isAdmin(state, userId) {
  const u = state.users.get(userId);
  return !!(u && (u.isAdmin || u.role === 'admin'));
}

// The bytes of the first part of a multipart/form-data body.
function filePart(req, body) {
  const m = /boundary=("?)([^";]+)\1/.exec(req.headers['content-type'] || '');
  if (!m || !Buffer.isBuffer(body)) return null;
  const start = body.indexOf(Buffer.from(`--${m[2]}`));
  if (start < 0) return null;
  const head = body.indexOf('\r\n\r\n', start);
  if (head < 0) return null;
  const end = body.indexOf(Buffer.from(`\r\n--${m[2]}`), head + 4);
  return body.subarray(head + 4, end < 0 ? body.length : end);
}

function handler(req, res, url, state, body) {
  const path = url.pathname;
  if (!(path.startsWith('/api/events') || path.startsWith('/api/polls') || path.startsWith('/api/tree/requests')
        || path.startsWith('/api/announcements') || (path.startsWith('/api/families') && path !== '/api/families/mine')))
    return false;
  const userId = bearerUserId(req, state);
  if (!userId) {
    reply(res, 401, { message: 'Unauthorized' });
    return true;
  }
  const parts = path.slice('/api/'.length).split('/').map((p) => {
    try { return decodeURIComponent(p); } catch { return p; }
  });
  let json = {};
  try { json = JSON.parse(body.toString('utf8') || '{}'); } catch { json = {}; }
  const c = db(state);
  const fams = families(state);
  const familyOf = (id) => fams.find((f) => f.id === id);
  const membersOf = (familyId) => {
    const f = familyOf(familyId);
    return f ? Object.keys(f.members) : [...state.users.keys()];
  };
  const everyone = () => [...state.users.keys()];
  const inFamily = (familyId) => { const f = familyOf(familyId); return !f || !!f.members[userId]; };
  const method = req.method;

  // Events.
  const eventJSON = (e) => {
    const f = familyOf(e.familyId);
    return {
      id: e.id, title: e.title, description: e.description ?? null, location: e.location ?? null,
      startsAt: e.startsAt, endsAt: e.endsAt ?? null, familyId: e.familyId,
      family: f ? { id: f.id, name: f.name } : null,
      _count: { participants: Object.values(e.rsvps).filter((r) => r === 'going').length },
      myRsvp: e.rsvps[userId] ?? null, creatorId: e.creatorId, approvedAt: e.approvedAt, createdAt: e.createdAt,
    };
  };
  if (parts[0] === 'events') {
    const visible = (e) => !e.deleted && inFamily(e.familyId) && (e.approvedAt || e.creatorId === userId || isAdmin(state, userId));
    if (parts.length === 1 && method === 'GET') {
      const familyId = url.searchParams.has('familyId') ? url.searchParams.get('familyId') : null;
      return reply(res, 200, c.events.filter((e) => visible(e) && !e.archived && (familyId === null || e.familyId === familyId))
        .sort((a, b) => (a.startsAt < b.startsAt ? -1 : 1)).map(eventJSON)), true;
    }
    if (parts.length === 2 && parts[1] === 'archived' && method === 'GET')
      return reply(res, 200, c.events.filter((e) => visible(e) && e.archived).map(eventJSON)), true;
    if (parts.length === 2 && parts[1] === 'pending-moderation' && method === 'GET')
      return reply(res, 200, c.events.filter((e) => !e.deleted && !e.approvedAt && !e.rejected).map((e) => ({
        id: e.id, title: e.title, startsAt: e.startsAt, family: { name: (familyOf(e.familyId) || {}).name || '' } }))), true;
    if (parts.length === 1 && method === 'POST') {
      if (typeof json.title !== 'string' || !json.title.trim()) return reply(res, 400, { message: 'Укажите название' }), true;
      const e = { id: `ev${++c.seq}`, title: json.title, description: json.description, location: json.location,
        startsAt: json.startsAt || new Date().toISOString(), familyId: json.familyId ?? null, creatorId: userId,
        approvedAt: isAdmin(state, userId) || (familyOf(json.familyId) || { members: {} }).members[userId] === 'moderator'
          ? new Date().toISOString() : null,
        createdAt: new Date().toISOString(), rsvps: {} };
      c.events.push(e);
      tell(membersOf(e.familyId), 'event:new', { eventId: e.id, familyId: e.familyId });
      // A member's event waits for an administrator's approval.
      if (!e.approvedAt) tell(everyone().filter((id) => isAdmin(state, id)), 'moderation:request', { kind: 'event', id: e.id });
      return reply(res, 200, eventJSON(e)), true;
    }
    const e = c.events.find((x) => x.id === parts[1] && !x.deleted);
    if (!e) return reply(res, 404, { message: 'Not found' }), true;
    const changed = () => tell(membersOf(e.familyId), 'event:updated', { eventId: e.id, familyId: e.familyId });
    if (parts.length === 3 && parts[2] === 'details' && method === 'GET') {
      const f = familyOf(e.familyId);
      return reply(res, 200, { id: e.id, title: e.title, description: e.description ?? null, location: e.location ?? null,
        startsAt: e.startsAt, endsAt: e.endsAt ?? null, familyName: f ? f.name : null,
        creatorName: fullName(state, e.creatorId), createdAt: e.createdAt,
        participants: Object.entries(e.rsvps).map(([id, rsvp]) => ({ name: fullName(state, id), rsvp })) }), true;
    }
    if (parts.length === 2 && method === 'DELETE') { e.deleted = true; changed(); return reply(res, 204), true; }
    if (parts.length === 3 && method === 'POST') {
      switch (parts[2]) {
        case 'rsvp':
          if (!['going', 'maybe', 'declined'].includes(json.rsvp)) return reply(res, 400, { message: 'Неверный ответ' }), true;
          e.rsvps[userId] = json.rsvp; break;
        case 'archive': e.archived = true; break;
        case 'unarchive': e.archived = false; break;
        case 'approve': e.approvedAt = new Date().toISOString(); break;
        case 'reject': e.rejected = true; e.deleted = true; break;
        default: return reply(res, 404, { message: 'Not found' }), true;
      }
      changed();
      return reply(res, 204), true;
    }
    return reply(res, 404, { message: 'Not found' }), true;
  }

  // Families.
  if (parts[0] === 'families') {
    const count = (f) => Object.keys(f.members).length;
    const familyJSON = (f) => ({ id: f.id, name: f.name, slug: f.slug || f.id, description: f.description ?? null,
      avatarUrl: f.avatarUrl ?? null, status: 'approved', _count: { memberships: count(f) } });
    if (parts.length === 2 && parts[1] === 'search' && method === 'GET') {
      const q = (url.searchParams.get('q') || '').toLowerCase();
      return reply(res, 200, fams.filter((f) => f.name.toLowerCase().startsWith(q)).map(familyJSON)), true;
    }
    if (parts.length === 2 && parts[1] === 'pending' && method === 'GET') {
      if (!isAdmin(state, userId)) return reply(res, 403, { message: 'Нет доступа' }), true;
      return reply(res, 200, c.pendingFamilies.map((p) => ({ id: p.id, name: p.name, description: p.description ?? null,
        createdBy: userOf(state, p.createdBy), _count: { memberships: 1 } }))), true;
    }
    if (parts.length === 1 && method === 'POST') {
      const me = state.users.get(userId) || {};
      const name = String(json.name || '').trim();
      if (!name || (me.lastName && !name.toLowerCase().startsWith(String(me.lastName).toLowerCase().slice(0, 4))))
        return reply(res, 403, { message: 'Создать можно только свою фамилию' }), true;
      const p = { id: `fam${++c.seq}`, name, description: json.description, createdBy: userId };
      c.pendingFamilies.push(p);
      tell([userId, ...everyone().filter((id) => isAdmin(state, id))], 'family:request', { familyId: p.id });
      return reply(res, 200, { id: p.id, name, slug: p.id, status: 'pending', _count: { memberships: 1 } }), true;
    }
    if (parts[1] === 'memberships' && parts.length === 4 && method === 'POST') {
      const j = c.joins.find((x) => x.id === parts[2] && x.status === 'pending');
      if (!j) return reply(res, 404, { message: 'Not found' }), true;
      const f = familyOf(j.familyId);
      if (!f || f.members[userId] !== 'moderator') return reply(res, 403, { message: 'Нет доступа' }), true;
      if (parts[3] === 'approve') { j.status = 'approved'; f.members[j.userId] = 'member'; }
      else if (parts[3] === 'reject') j.status = 'rejected';
      else return reply(res, 404, { message: 'Not found' }), true;
      tell([...Object.keys(f.members), j.userId], 'membership:decision', { familyId: f.id });
      return reply(res, 204), true;
    }
    const pendingFamily = c.pendingFamilies.find((p) => p.id === parts[1]);
    if (pendingFamily && parts.length === 3 && (parts[2] === 'approve-family' || parts[2] === 'reject-family') && method === 'POST') {
      if (!isAdmin(state, userId)) return reply(res, 403, { message: 'Нет доступа' }), true;
      c.pendingFamilies = c.pendingFamilies.filter((p) => p !== pendingFamily);
      if (parts[2] === 'approve-family')
        fams.push({ id: pendingFamily.id, name: pendingFamily.name, description: pendingFamily.description,
          members: { [pendingFamily.createdBy]: 'moderator' } });
      tell([pendingFamily.createdBy, userId], 'family:decision', { familyId: pendingFamily.id });
      return reply(res, 204), true;
    }
    const f = familyOf(parts[1]);
    if (!f) return reply(res, 404, { message: 'Not found' }), true;
    if (parts.length === 2 && method === 'GET') {
      const role = f.members[userId];
      const join = c.joins.find((j) => j.familyId === f.id && j.userId === userId && j.status === 'pending');
      // The persons of its formal tree: a new family has none.
      const tree = state.trees && state.trees.formal[f.id];
      return reply(res, 200, { ...familyJSON(f), _count: { memberships: count(f), persons: tree ? tree.persons.length : 0 },
        myMembership: role ? { role, status: 'approved' } : join ? { role: 'user', status: 'pending' } : null }), true;
    }
    if (parts.length === 3 && parts[2] === 'avatar' && method === 'POST') {
      if (f.members[userId] !== 'moderator' && !isAdmin(state, userId)) return reply(res, 403, { message: 'Нет доступа' }), true;
      const picture = filePart(req, body);
      if (!picture || !picture.length) return reply(res, 400, { message: 'Нет файла' }), true;
      f.avatarUrl = `/uploads/crest-${f.id}-${++c.seq}.jpg`;
      // Served back under its address, as the real server keeps the file.
      require('./media').place(state, { path: f.avatarUrl, base64: picture.toString('base64'), contentType: 'image/jpeg' });
      tell(Object.keys(f.members), 'family:updated', { familyId: f.id });
      return reply(res, 200, familyJSON(f)), true;
    }
    if (parts.length === 3 && parts[2] === 'join' && method === 'POST') {
      if (f.members[userId] || c.joins.some((j) => j.familyId === f.id && j.userId === userId && j.status === 'pending'))
        return reply(res, 409, { message: 'Заявка уже отправлена' }), true;
      c.joins.push({ id: `jr${++c.seq}`, familyId: f.id, userId, status: 'pending', message: json.message ?? null });
      tell([userId, ...Object.keys(f.members).filter((id) => f.members[id] === 'moderator')], 'membership:request', { familyId: f.id });
      return reply(res, 204), true;
    }
    if (parts.length === 3 && parts[2] === 'requests' && method === 'GET') {
      if (f.members[userId] !== 'moderator') return reply(res, 403, { message: 'Нет доступа' }), true;
      return reply(res, 200, c.joins.filter((j) => j.familyId === f.id && j.status === 'pending')
        .map((j) => ({ id: j.id, status: j.status, message: j.message, user: userOf(state, j.userId) }))), true;
    }
    if (parts.length === 5 && parts[2] === 'tree' && parts[3] === 'requests' && parts[4] === 'pending' && method === 'GET') {
      if (f.members[userId] !== 'moderator') return reply(res, 403, { message: 'Нет доступа' }), true;
      return reply(res, 200, c.treeRequests.filter((t) => t.familyId === f.id && t.status === 'pending')
        .map((t) => ({ ...t, author: userOf(state, t.authorId), familyName: f.name }))), true;
    }
    return reply(res, 404, { message: 'Not found' }), true;
  }

  if (parts[0] === 'tree' && parts[1] === 'requests' && parts.length === 4 && method === 'POST') {
    const t = c.treeRequests.find((x) => x.id === parts[2] && x.status === 'pending');
    if (!t) return reply(res, 404, { message: 'Not found' }), true;
    if (parts[3] !== 'approve' && parts[3] !== 'reject') return reply(res, 404, { message: 'Not found' }), true;
    t.status = parts[3] === 'approve' ? 'approved' : 'rejected';
    t.reviewNote = json.note ?? null;
    t.decidedAt = new Date().toISOString();
    tell(membersOf(t.familyId), 'tree:request-decided', { familyId: t.familyId });
    return reply(res, 204), true;
  }

  // Polls.
  const pollJSON = (p) => {
    const counts = {};
    for (const v of Object.values(p.votes)) counts[v.optionId] = (counts[v.optionId] || 0) + 1;
    const showNames = p.votesPublic || isAdmin(state, userId);
    const mine = p.votes[userId];
    return { id: p.id, question: p.question, votesPublic: p.votesPublic, allowCustom: p.allowCustom,
      closesAt: p.closesAt ?? null, closed: !!p.closed || (p.closesAt && p.closesAt < new Date().toISOString()),
      total: Object.keys(p.votes).length, myOptionId: mine ? mine.optionId : null, familyId: p.familyId,
      options: p.options.map((o) => ({ id: o.id, text: o.text, count: counts[o.id] || 0,
        voters: showNames ? Object.entries(p.votes).filter(([, v]) => v.optionId === o.id).map(([id]) => ({ userId: id, userName: fullName(state, id) })) : null })),
      createdAt: p.createdAt, approvedAt: p.approvedAt };
  };
  if (parts[0] === 'polls') {
    const visible = (p) => !p.deleted && inFamily(p.familyId) && (p.approvedAt || p.creatorId === userId || isAdmin(state, userId));
    if (parts.length === 1 && method === 'GET') {
      const familyId = url.searchParams.has('familyId') ? url.searchParams.get('familyId') : null;
      return reply(res, 200, c.polls.filter((p) => visible(p) && !p.archived && (familyId === null || p.familyId === familyId)).map(pollJSON)), true;
    }
    if (parts.length === 2 && parts[1] === 'archived' && method === 'GET')
      return reply(res, 200, c.polls.filter((p) => visible(p) && p.archived).map(pollJSON)), true;
    if (parts.length === 2 && parts[1] === 'pending-moderation' && method === 'GET')
      return reply(res, 200, c.polls.filter((p) => !p.deleted && !p.approvedAt).map((p) => ({
        id: p.id, question: p.question, family: { name: (familyOf(p.familyId) || {}).name || '' } }))), true;
    if (parts.length === 1 && method === 'POST') {
      const options = (json.options || []).filter((t) => typeof t === 'string' && t.trim());
      if (!json.question || options.length < 2) return reply(res, 400, { message: 'Нужен вопрос и минимум 2 варианта' }), true;
      const p = { id: `po${++c.seq}`, question: json.question, votesPublic: !!json.votesPublic, allowCustom: !!json.allowCustom,
        closesAt: json.closesAt ?? null, familyId: json.familyId ?? null, creatorId: userId,
        options: options.map((text, i) => ({ id: `po${c.seq}-o${i + 1}`, text })), votes: {},
        createdAt: new Date().toISOString(), approvedAt: isAdmin(state, userId) ? new Date().toISOString() : null };
      c.polls.push(p);
      if (!p.approvedAt) tell(everyone().filter((id) => isAdmin(state, id)), 'moderation:request', { kind: 'poll', id: p.id });
      return reply(res, 204), true;
    }
    const p = c.polls.find((x) => x.id === parts[1] && !x.deleted);
    if (!p) return reply(res, 404, { message: 'Not found' }), true;
    if (parts.length === 3 && parts[2] === 'details' && method === 'GET')
      return reply(res, 200, { id: p.id, question: p.question, createdAt: p.createdAt, closesAt: p.closesAt ?? null,
        total: Object.keys(p.votes).length,
        votes: Object.entries(p.votes).map(([id, v]) => ({ userName: fullName(state, id),
          optionText: (p.options.find((o) => o.id === v.optionId) || {}).text || v.customText || '', createdAt: v.at })) }), true;
    if (parts.length === 2 && method === 'DELETE') { p.deleted = true; return reply(res, 204), true; }
    if (parts.length === 3 && method === 'POST') {
      switch (parts[2]) {
        case 'vote': {
          if (pollJSON(p).closed) return reply(res, 409, { message: 'Голосование закрыто' }), true;
          if (typeof json.customText === 'string' && p.allowCustom) {
            const o = { id: `${p.id}-c${++c.seq}`, text: json.customText.trim() };
            p.options.push(o);
            p.votes[userId] = { optionId: o.id, at: new Date().toISOString() };
          } else if (p.options.some((o) => o.id === json.optionId)) {
            p.votes[userId] = { optionId: json.optionId, at: new Date().toISOString() };
          } else return reply(res, 400, { message: 'Нет такого варианта' }), true;
          break;
        }
        case 'archive': p.archived = true; break;
        case 'unarchive': p.archived = false; break;
        case 'approve': p.approvedAt = new Date().toISOString(); break;
        case 'reject': p.deleted = true; break;
        default: return reply(res, 404, { message: 'Not found' }), true;
      }
      return reply(res, 204), true;
    }
    return reply(res, 404, { message: 'Not found' }), true;
  }

  // Announcements the moderation queue decides on.
  if (parts[0] === 'announcements') {
    if (parts.length === 2 && parts[1] === 'pending-moderation' && method === 'GET')
      return reply(res, 200, c.announcements.filter((a) => !a.approvedAt && !a.rejected).map((a) => ({
        id: a.id, text: a.text, family: { name: (familyOf(a.familyId) || {}).name || '' } }))), true;
    if (parts.length === 1 && method === 'GET') {
      const familyId = url.searchParams.has('familyId') ? url.searchParams.get('familyId') : null;
      const shown = c.announcements.filter((a) => a.approvedAt && !a.rejected
        && (familyId === null || a.familyId === familyId) && (!a.familyId || inFamily(a.familyId)));
      shown.sort((x, y) => (y.approvedAt || '').localeCompare(x.approvedAt || ''));
      return reply(res, 200, shown.map((a) => ({ id: a.id, text: a.text, familyId: a.familyId,
        authorName: fullName(state, a.authorId), authorAvatar: (state.users.get(a.authorId) || {}).avatarUrl || null,
        createdAt: a.createdAt }))), true;
    }
    if (parts.length === 1 && method === 'POST') {
      const text = String(json.text || '').trim();
      if (!text) return reply(res, 400, { message: 'Пустое объявление' }), true;
      const a = { id: `an${++c.seq}`, text, familyId: json.familyId ?? null, authorId: userId, createdAt: new Date().toISOString(),
        approvedAt: isAdmin(state, userId) ? new Date().toISOString() : null };
      c.announcements.push(a);
      // A member's announcement waits for an administrator's approval.
      if (!a.approvedAt)
        tell([...state.users.keys()].filter((id) => isAdmin(state, id)), 'moderation:request', { kind: 'announcement', id: a.id });
      return reply(res, 200, { id: a.id, text: a.text, familyId: a.familyId, authorName: fullName(state, userId),
        authorAvatar: (state.users.get(userId) || {}).avatarUrl || null, createdAt: a.createdAt,
        ...(a.approvedAt ? {} : { pending: true }) }), true;
    }
    const a = c.announcements.find((x) => x.id === parts[1]);
    if (a && parts.length === 3 && method === 'POST' && (parts[2] === 'approve' || parts[2] === 'reject')) {
      if (!isAdmin(state, userId)) return reply(res, 403, { message: 'Нет доступа' }), true;
      if (parts[2] === 'approve') a.approvedAt = new Date().toISOString(); else a.rejected = true;
      return reply(res, 204), true;
    }
    return false;
  }
  return false;
}

handler.attach = function attach(server) { io = server; };

// The families the user created that an administrator has not decided on: the creator is
// their moderator from the start, so they are listed as the user's, waiting.
handler.pendingFamilies = function pendingFamilies(state, userId) {
  return state.community ? state.community.pendingFamilies.filter((p) => p.createdBy === userId) : [];
};

handler.pendingJoins = function pendingJoins(state, userId) {
  return state.community ? state.community.joins.filter((j) => j.userId === userId && j.status === 'pending') : [];
};

// Announcements added after the first demo states were saved: put in once, whether or not
// a saved state exists.
function topUpAnnouncements(c) {
  if (c.announcements.some((a) => a.id === 'an-dacha')) return;
  const now = new Date();
  const approved = new Date(now.getTime() - 7 * 86400000).toISOString();
  c.announcements.push(
    { id: 'an-dacha', text: 'В субботу открываем дачный сезон: ключи у Марии Ивановны, электричка в 8:40.', familyId: 'fam-petrov',
      authorId: 'd3', createdAt: approved, approvedAt: approved },
    { id: 'an-album', text: 'Соберём старые фотографии для семейного альбома — несите к бабушке до конца месяца.', familyId: 'fam-petrov',
      authorId: 'd4', createdAt: new Date(now.getTime() - 2 * 86400000).toISOString(), approvedAt: new Date(now.getTime() - 2 * 86400000).toISOString() },
  );
}

// The demo's community: six events this month and next (two on one day, one at 23:30 UTC),
// one archived, answers; three polls (open, answered, closed); a pending join of dima to
// «Смирновы», a pending tree request of «Петровы», a pending family and proposals.
handler.seedDemo = function seedDemo(state) {
  const c = db(state);
  topUpAnnouncements(c);
  if (c.seeded) return;
  c.seeded = true;
  const now = new Date();
  const at = (monthOffset, day, hour, minute) =>
    new Date(Date.UTC(now.getUTCFullYear(), now.getUTCMonth() + monthOffset, day, hour, minute)).toISOString();
  const approved = new Date(now.getTime() - 7 * 86400000).toISOString();
  const ev = (id, familyId, title, startsAt, extra = {}) => ({ id, familyId, title, startsAt, creatorId: 'd3',
    approvedAt: approved, createdAt: approved, rsvps: {}, ...extra });
  c.events.push(
    ev('ev-dacha', 'fam-petrov', 'Пироги на даче у бабушки', at(0, 20, 9, 0),
      { location: 'Дача, Сосновка', description: 'Привозите пироги и складные стулья.', rsvps: { d1: 'going', d3: 'going', d5: 'maybe' } }),
    ev('ev-birthday', 'fam-petrov', 'День рождения бабушки', at(0, 20, 15, 0),
      { location: 'Кафе «Самовар»', rsvps: { d4: 'declined', d2: 'going' } }),
    ev('ev-late', 'fam-petrov', 'Звонок с родными из Владивостока', at(0, 24, 23, 30), { rsvps: {} }),
    ev('ev-archive', 'fam-petrov', 'Разбор семейного альбома', at(1, 3, 12, 0), { creatorId: 'd5' }),
    ev('ev-smirnov', 'fam-smirnov', 'Поездка к деду в Тверь', at(1, 10, 8, 0), { creatorId: 'd2', rsvps: { d1: 'maybe' } }),
    ev('ev-proposal', 'fam-petrov', 'Семейный квест в парке', at(1, 15, 11, 0), { creatorId: 'd5', approvedAt: null }),
    ev('ev-old', 'fam-petrov', 'Новогодний ужин', at(-1, 28, 18, 0), { archived: true, rsvps: { d1: 'going', d3: 'going' } }),
  );
  const closed = new Date(now.getTime() - 86400000).toISOString();
  c.polls.push(
    { id: 'po-menu', familyId: 'fam-petrov', question: 'Что готовим на дачу?', votesPublic: true, allowCustom: true,
      closesAt: at(1, 1, 17, 0), creatorId: 'd3', createdAt: approved, approvedAt: approved,
      options: [{ id: 'po-menu-1', text: 'Шашлык' }, { id: 'po-menu-2', text: 'Плов' }, { id: 'po-menu-3', text: 'Уха' }],
      votes: { d3: { optionId: 'po-menu-1', at: approved }, d4: { optionId: 'po-menu-2', at: approved } } },
    { id: 'po-date', familyId: 'fam-petrov', question: 'Когда собираемся на день рождения?', votesPublic: false, allowCustom: false,
      closesAt: null, creatorId: 'd3', createdAt: approved, approvedAt: approved,
      options: [{ id: 'po-date-1', text: 'В субботу' }, { id: 'po-date-2', text: 'В воскресенье' }],
      votes: { d1: { optionId: 'po-date-1', at: approved }, d2: { optionId: 'po-date-1', at: approved }, d5: { optionId: 'po-date-2', at: approved } } },
    { id: 'po-name', familyId: 'fam-smirnov', question: 'Как назовём семейный чат?', votesPublic: true, allowCustom: false,
      closesAt: closed, closed: true, creatorId: 'd2', createdAt: approved, approvedAt: approved,
      options: [{ id: 'po-name-1', text: 'Смирновы' }, { id: 'po-name-2', text: 'Наш дом' }],
      votes: { d1: { optionId: 'po-name-2', at: approved }, d2: { optionId: 'po-name-2', at: approved } } },
  );
  c.joins.push({ id: 'jr-dima', familyId: 'fam-smirnov', userId: 'd4', status: 'pending', message: 'Я двоюродный брат Сергея' });
  c.treeRequests.push({ id: 'tr-petrov', familyId: 'fam-petrov', kind: 'add_person', status: 'pending', authorId: 'd5',
    payload: { firstName: 'Пётр', lastName: 'Петров', birthYear: 1931 }, reviewNote: null, createdAt: approved, decidedAt: null });
  c.pendingFamilies.push({ id: 'fam-ivanov', name: 'Ивановы', description: 'Род Ивановых из Рязани', createdBy: 'd5' });
  c.announcements.push({ id: 'an-proposal', text: 'В воскресенье уборка на кладбище, кто сможет?', familyId: 'fam-petrov',
    authorId: 'd5', createdAt: approved, approvedAt: null });
};

// The demo's families beside the trees' family chat «Петровы»: two subgroups of it and
// mama's large crest (the picture placed at every start, the address kept once).
handler.seedFamilies = function seedFamilies(state) {
  const crest = '/uploads/demo/crest-petrov.png';
  require('./media').place(state, { path: crest, contentType: 'image/png',
    base64: require('./media').gradientPNG(2400, 1800, [170, 40, 40], [240, 200, 90]).toString('base64') });
  const c = db(state);
  if (c.familiesSeeded) return;
  c.familiesSeeded = true;
  const petrov = families(state).find((f) => f.id === 'fam-petrov');
  if (petrov && !petrov.avatarUrl) petrov.avatarUrl = crest;
  const chats = state.chats;
  if (!chats || !chats.chats) return;
  const at = (minutes) => new Date(Date.now() - minutes * 60000).toISOString();
  const subgroup = (id, title, members, text, minutes) => {
    if (chats.chats.has(id)) return;
    chats.chats.set(id, { id, type: 'group', title, familyId: 'fam-petrov', members, roles: { d3: 'owner' },
      createdAt: at(20 * 24 * 60) });
    chats.messages.set(id, [{ id: `${id}-1`, chatId: id, senderId: 'd3', sender: { id: 'd3', firstName: 'Мария', avatarUrl: null },
      text, createdAt: at(minutes), attachments: [], reactions: {}, type: 'text' }]);
  };
  subgroup('petrovy-dacha', 'Дача в Сосновке', ['d1', 'd2', 'd3', 'd4', 'd5'], 'Кто едет в субботу? Нужны рассада и лопаты.', 90);
  subgroup('petrovy-recipes', 'Рецепты бабушки', ['d1', 'd3', 'd5'], 'Записала рецепт пирога с капустой.', 300);
};

module.exports = handler;
