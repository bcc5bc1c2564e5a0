// Call side of the fake server: every call event a client sends is checked against the
// shape the server accepts and recorded with its verdict, and answered the way the
// server answers it; the server's other call events are pushed on request.
//
//   require('./calls')(io, () => state);
//
// Client events and what they bring about:
//   call:join {room, name|null, video, initiator, conferenceControls?:1}
//        -> call:peers to the joiner (the ack of the join), call:peer-joined to the room; the first
//           initiator of a room that is a chat rings its other members (call:ongoing to each)
//   call:leave {room|null}                   -> call:peer-left to the room (also when a user's last
//        connection closes); the last one out of a
//        room whose members still ring cancels their call (call:cancelled {roomId, chatId, callId}); the
//        last one out of a room that is a chat ends its call, which the chat gets as a message when
//        the call was placed (its first join had initiator true)
//        {type: "call", call: {status: "missed"|"answered", video, durationSec, callId}} from the
//        caller ("message:new" to the members)
//   call:signal {room|null, to, data}        -> call:signal {room, from, data} to "to"
//   call:accepted {room}                     -> nothing
//   call:invite-users {room, userIds, name, video}
//        -> call:invited to the inviter, call:ongoing to each invited user
//   call:decline {room, reason?:"declined", callId?} -> call:declined to the room
//   call:merge-request {six ids}             -> call:merge-offer to the sender
//   call:merge-ready {six ids}               -> call:merge-result and call:merge-commit to the sender
//   call:moderate {room, callId, userId, action: "mute"|"kick"}
//        -> call:moderation-result {room, callId, userId, action, ok, reason?} to the sender; on an ok mute
//           call:microphone-muted {room, callId, userId, by} to the target; on an ok kick the target leaves
//           the room (call:peer-left to the others)
//
// call:peers carries the room's call id ("call-" + room for its first call, then "call-" + room + "-2",
// "-3"...: each call has its own), "conference" (three or more in the room) and
// "moderation" {version: 1, canModerate} (true for the users of config.moderators).
//
// Identifiers are strings. Control endpoints under "/__test/calls/":
//   POST config {denied, mine, pick, pending, numericIds, moderators}: flags of the next joins; with
//        numericIds the server writes user ids and merge ids as numbers (the "chaos" form)
//   POST push {event, to}: one of the server's own events below, to a user
//   GET  verdicts / DELETE verdicts: what the clients sent, each with ok and problems
//   GET  events: the names of every call event of the wire model this module can send (the two
//        moderation answers above are the engine's, not the wire model's)
'use strict';

const { serveControls, sendJSON: send } = require('./controls');
const blocklist = require('./blocklist');

const PREFIX = '/__test/calls/';
const ROOM_MAX = 6;
const MERGE_KEYS = ['requestId', 'sourceRoom', 'sourceCallId', 'targetRoom', 'targetCallId', 'callerId'];

const SERVER_EVENTS = [
  'call:peers', 'call:invited', 'call:peer-joined', 'call:signal', 'call:peer-net', 'call:peer-left',
  'call:declined', 'call:busy', 'call:invite-failed', 'call:cancelled', 'call:ongoing',
  'call:merge-offer', 'call:merge-result', 'call:merge-commit',
];

function isText(v) { return typeof v === 'string' && v !== ''; }

// The problems of one body, none when the server accepts it.
function check(event, body) {
  const problems = [];
  if (body === null || typeof body !== 'object' || Array.isArray(body)) return ['body is not an object'];
  const keys = Object.keys(body);
  const allowed = (list) => {
    for (const k of keys) if (!list.includes(k)) problems.push(`unexpected key ${k}`);
  };
  const need = (key, ok, what) => {
    if (!(key in body)) problems.push(`missing ${key}`);
    else if (!ok(body[key])) problems.push(`${key} is not ${what}`);
  };
  const bool = (v) => typeof v === 'boolean';
  const textOrNull = (v) => v === null || isText(v);
  switch (event) {
    case 'call:join':
      allowed(['room', 'name', 'video', 'initiator', 'conferenceControls']);
      need('room', isText, 'a text');
      need('name', (v) => v === null || typeof v === 'string', 'a text or null');
      need('video', bool, 'a boolean');
      need('initiator', bool, 'a boolean');
      if ('conferenceControls' in body && body.conferenceControls !== 1) problems.push('conferenceControls is not 1');
      break;
    case 'call:leave':
      allowed(['room']);
      need('room', textOrNull, 'a text or null');
      break;
    case 'call:signal':
      allowed(['room', 'to', 'data']);
      need('room', textOrNull, 'a text or null');
      need('to', isText, 'a text');
      need('data', (v) => v !== null && typeof v === 'object' && !Array.isArray(v) && isText(v.type), 'a signal');
      break;
    case 'call:accepted':
      allowed(['room']);
      need('room', isText, 'a text');
      break;
    case 'call:invite-users':
      allowed(['room', 'userIds', 'name', 'video']);
      need('room', isText, 'a text');
      need('userIds', (v) => Array.isArray(v) && v.every(isText), 'a list of texts');
      need('name', (v) => typeof v === 'string', 'a text');
      need('video', bool, 'a boolean');
      break;
    case 'call:decline':
      allowed(['room', 'reason', 'callId']);
      need('room', isText, 'a text');
      if ('reason' in body && body.reason !== 'declined') problems.push('reason is not "declined"');
      if ('callId' in body && !isText(body.callId)) problems.push('callId is not a text');
      break;
    case 'call:merge-request':
    case 'call:merge-ready':
      allowed(MERGE_KEYS);
      for (const k of MERGE_KEYS) need(k, isText, 'a text');
      if (body.sourceRoom === body.targetRoom) problems.push('the rooms are the same');
      break;
    case 'call:moderate':
      allowed(['room', 'callId', 'userId', 'action']);
      need('room', isText, 'a text');
      need('callId', isText, 'a text');
      need('userId', isText, 'a text');
      need('action', (v) => v === 'mute' || v === 'kick', '"mute" or "kick"');
      break;
    default:
      problems.push('not a call event the server knows');
  }
  return problems;
}

function attachCalls(io, getState) {
  const calls = {
    verdicts: [],
    rooms: new Map(), // room -> Set of user ids
    ringing: new Map(), // room -> Set of the chat members its call rings
    config: { denied: false, mine: false, pick: false, pending: [], numericIds: false, moderators: [] },
    sessions: new Map(), // room -> the running call: {callId, caller, video, answeredAt}
    counts: new Map(), // room -> how many calls it has had
  };
  // Each call of a room has its own id: "call-" + room for the first, then "-2", "-3"...
  function callIdOf(room) {
    const running = calls.sessions.get(room);
    if (running) return running.callId;
    const n = (calls.counts.get(room) || 0) + 1;
    return n === 1 ? `call-${room}` : `call-${room}-${n}`;
  }
  function startSession(room, caller, video) {
    if (calls.sessions.has(room)) return calls.sessions.get(room);
    const callId = callIdOf(room);
    calls.counts.set(room, (calls.counts.get(room) || 0) + 1);
    const session = { callId, caller, video: !!video, answeredAt: null, placed: false };
    calls.sessions.set(room, session);
    return session;
  }

  function userOf(socket) {
    const state = getState() || {};
    const token = (socket.handshake.auth || {}).token;
    const entry = state.access && typeof token === 'string' ? state.access.get(token) : null;
    return entry ? entry.userId : null;
  }
  function nameOf(userId) {
    const state = getState() || {};
    const user = state.users && state.users.get(userId);
    return user ? user.name : null;
  }
  // The "chaos" form: ids as numbers (the digits of the id, else its length).
  function id(value) {
    if (!calls.config.numericIds || typeof value !== 'string') return value;
    const digits = value.replace(/\D/g, '');
    return digits ? Number(digits) : value.length;
  }
  function toRoom(room, except, event, data) {
    for (const member of calls.rooms.get(room) || []) {
      if (member !== except) io.to(`user:${member}`).emit(event, data);
    }
  }
  // The chat's other members hear the call that starts in it.
  function ring(room, caller, video) {
    const state = getState() || {};
    const chat = state.chats && state.chats.chats && state.chats.chats.get(room);
    if (!chat || !Array.isArray(chat.members)) return;
    // A blocker is not rung by the one he blocked; the caller is not told.
    const rung = new Set(chat.members.filter((m) => m !== caller && !blocklist.blocks(state, m, caller)));
    if (rung.size === 0) return;
    calls.ringing.set(room, rung);
    for (const u of rung) {
      io.to(`user:${u}`).emit('call:ongoing', {
        chatId: room, by: id(caller), name: nameOf(caller) || '', video: !!video, callId: callIdOf(room), waiting: false,
      });
    }
  }
  // The server's record of a finished call in its chat, sent to the members as a new
  // message: missed when nobody answered, else with its talk time.
  function postRecord(room, session) {
    const state = getState() || {};
    const db = state.chats;
    const chat = db && db.chats && db.chats.get(room);
    if (!chat || !Array.isArray(chat.members) || !db.messages.has(room)) return;
    const t = Math.max(Date.now(), (db.lastTime || 0) + 1);
    db.lastTime = t;
    db.seq += 1;
    const user = state.users && state.users.get(session.caller);
    const answered = session.answeredAt !== null;
    const message = {
      id: `m${db.seq}`, chatId: room, senderId: session.caller,
      sender: { id: session.caller, firstName: user ? (user.name || user.login) : session.caller,
        avatarUrl: user && user.avatarUrl ? user.avatarUrl : null },
      // Words, as every message the chat list takes for a chat's last: without them the chat
      // lost its time and place in the list and read «Нет сообщений».
      text: session.video ? 'Видеозвонок' : 'Аудиозвонок', createdAt: new Date(t).toISOString(), attachments: [],
      reactions: {}, type: 'call',
      call: { status: answered ? 'answered' : 'missed', video: session.video,
        durationSec: answered ? Math.floor((t - session.answeredAt) / 1000) : 0, callId: session.callId },
    };
    const chats = require('./chats');
    chats.withhold(state, db, chat, message);
    db.messages.get(room).push(message);
    for (const member of chat.members) {
      if (!chats.withheldFrom(db, message, member)) io.to(`user:${member}`).emit('message:new', message);
    }
    // Each member's call history gets the call: placed by the caller, received by the others.
    const history = require('./callhistory');
    const nameOfMember = (id) => {
      const u = state.users && state.users.get(id);
      return u ? (u.name || u.login) : id;
    };
    for (const member of chat.members) {
      if (member !== session.caller && blocklist.blocks(state, member, session.caller)) continue;
      const direct = chat.type === 'direct';
      const peer = direct ? chat.members.find((m) => m !== member) : null;
      const outgoing = member === session.caller;
      history.record(state, member, {
        id: `${session.callId}-${member}`, chatId: room, chatType: direct ? 'direct' : chat.type,
        chatTitle: direct ? nameOfMember(peer) : (chat.title || ''), ...(direct ? { peerId: peer } : {}),
        direction: outgoing ? 'outgoing' : 'incoming', callerId: session.caller, callerName: nameOfMember(session.caller),
        status: answered ? 'answered' : 'missed', video: session.video,
        durationSec: message.call.durationSec, createdAt: message.createdAt,
        ...(!answered && !outgoing ? { unseen: true } : {}),
      });
    }
  }
  function mergeIds(body) {
    const out = {};
    for (const k of MERGE_KEYS) out[k] = id(body[k]);
    return out;
  }

  io.on('connection', (socket) => {
    const userId = userOf(socket);
    for (const event of ['call:join', 'call:leave', 'call:signal', 'call:accepted', 'call:invite-users',
      'call:decline', 'call:merge-request', 'call:merge-ready', 'call:moderate']) {
      socket.on(event, (body) => {
        const problems = check(event, body);
        calls.verdicts.push({ event, userId, ok: problems.length === 0, problems, body });
        if (problems.length > 0 || !userId) return;
        react(socket, userId, event, body);
      });
    }
    // A user whose last connection goes leaves every call, as the server does.
    socket.on('disconnect', () => {
      if (!userId) return;
      const left = io.sockets.adapter.rooms.get(`user:${userId}`);
      if (left && left.size > 0) return;
      for (const [room, members] of calls.rooms) {
        if (members.has(userId)) react(socket, userId, 'call:leave', { room });
      }
    });
  });

  function react(socket, userId, event, body) {
    switch (event) {
      case 'call:join': {
        const members = calls.rooms.get(body.room) || new Set();
        const others = [...members].filter((m) => m !== userId);
        const full = !members.has(userId) && members.size >= ROOM_MAX;
        const starts = members.size === 0;
        if (!full && !calls.config.denied) {
          const session = startSession(body.room, userId, body.video);
          // Only a call someone placed is recorded: a rejoin into an empty room places none.
          if (members.size === 0 && body.initiator) session.placed = true;
          if (!members.has(userId) && members.size > 0 && session.answeredAt === null) session.answeredAt = Date.now();
          members.add(userId);
          calls.rooms.set(body.room, members);
        }
        const ringing = calls.ringing.get(body.room);
        if (ringing) ringing.delete(userId);
        if (starts && body.initiator && !full && !calls.config.denied) ring(body.room, userId, body.video);
        socket.emit('call:peers', {
          room: body.room,
          callId: callIdOf(body.room),
          peers: others.map((m) => ({ userId: id(m), name: nameOf(m), avatarUrl: null })),
          pending: calls.config.pending,
          denied: calls.config.denied,
          full,
          mine: calls.config.mine,
          pick: calls.config.pick,
          conference: members.size >= 3,
          moderation: { version: 1, canModerate: calls.config.moderators.includes(userId) },
        });
        if (!full && !calls.config.denied) {
          toRoom(body.room, userId, 'call:peer-joined', { room: body.room, userId: id(userId), name: body.name });
        }
        return;
      }
      case 'call:leave': {
        const members = calls.rooms.get(body.room);
        if (!members || !members.delete(userId)) return;
        toRoom(body.room, userId, 'call:peer-left', { room: body.room, userId: id(userId) });
        if (members.size === 0) {
          const callId = callIdOf(body.room);
          const session = calls.sessions.get(body.room);
          calls.rooms.delete(body.room);
          calls.sessions.delete(body.room);
          const ringing = calls.ringing.get(body.room) || new Set();
          calls.ringing.delete(body.room);
          for (const u of ringing) {
            io.to(`user:${u}`).emit('call:cancelled', { roomId: body.room, chatId: body.room, callId });
          }
          if (session && session.placed) postRecord(body.room, session);
        }
        return;
      }
      case 'call:signal':
        io.to(`user:${body.to}`).emit('call:signal', { room: body.room, from: id(userId), data: body.data });
        return;
      case 'call:invite-users':
        socket.emit('call:invited', {
          room: body.room,
          peers: body.userIds.map((u) => ({
            userId: id(u), name: nameOf(u) || '', avatarUrl: null, remainingMs: 45000, inviteRevision: 1,
          })),
        });
        for (const u of body.userIds) {
          if (blocklist.blocks(getState() || {}, u, userId)) continue;
          io.to(`user:${u}`).emit('call:ongoing', {
            chatId: body.room, by: id(userId), name: body.name, video: body.video, callId: callIdOf(body.room),
            waiting: false,
          });
        }
        return;
      case 'call:decline': {
        const ringing = calls.ringing.get(body.room);
        if (ringing) ringing.delete(userId);
        toRoom(body.room, userId, 'call:declined', { room: body.room, userId: id(userId) });
        return;
      }
      case 'call:merge-request':
        socket.emit('call:merge-offer', mergeIds(body));
        return;
      case 'call:moderate': {
        const members = calls.rooms.get(body.room) || new Set();
        let reason = null;
        if (!calls.config.moderators.includes(userId)) reason = 'forbidden';
        else if (body.callId !== callIdOf(body.room)) reason = 'stale_session';
        else if (!members.has(body.userId)) reason = 'not_present';
        const result = { room: body.room, callId: body.callId, userId: body.userId, action: body.action, ok: !reason };
        if (reason) result.reason = reason;
        socket.emit('call:moderation-result', result);
        if (reason) return;
        if (body.action === 'mute') {
          io.to(`user:${body.userId}`).emit('call:microphone-muted',
            { room: body.room, callId: body.callId, userId: body.userId, by: userId });
        } else {
          members.delete(body.userId);
          toRoom(body.room, body.userId, 'call:peer-left', { room: body.room, userId: id(body.userId) });
        }
        return;
      }
      case 'call:merge-ready':
        socket.emit('call:merge-result', { ...mergeIds(body), status: 'merged' });
        socket.emit('call:merge-commit', mergeIds(body));
        return;
      default:
    }
  }

  // The server's events that no client body brings about.
  function pushed(event, to) {
    switch (event) {
      case 'call:peer-net':
        return { room: 'room-1', userId: id(to), online: false, name: nameOf(to) };
      case 'call:busy':
        return { room: 'room-1', users: [{ name: nameOf(to) }], all: true };
      case 'call:invite-failed':
        return { room: 'room-1', reason: 'offline' };
      case 'call:cancelled':
        return { roomId: 'room-1', chatId: 'chat-1', callId: 'call-room-1' };
      default:
        return undefined;
    }
  }

  function control(req, res, route, json) {
    switch (route) {
      case 'config':
        for (const k of ['denied', 'mine', 'pick', 'numericIds']) if (k in json) calls.config[k] = !!json[k];
        if (Array.isArray(json.pending)) calls.config.pending = json.pending;
        if (Array.isArray(json.moderators)) calls.config.moderators = json.moderators.filter(isText);
        return send(res, 200, calls.config);
      case 'push': {
        const data = pushed(json.event, json.to);
        if (data === undefined || !isText(json.to)) return send(res, 400, { message: 'unknown pushed event' });
        io.to(`user:${json.to}`).emit(json.event, data);
        return send(res, 200, { event: json.event, data });
      }
      case 'verdicts':
        if (req.method === 'DELETE') {
          calls.verdicts = [];
          return send(res, 200, { ok: true });
        }
        return send(res, 200, { verdicts: calls.verdicts });
      case 'events':
        return send(res, 200, { events: SERVER_EVENTS });
      case 'reset':
        calls.verdicts = [];
        calls.rooms.clear();
        calls.sessions.clear();
        calls.counts.clear();
        calls.config = { denied: false, mine: false, pick: false, pending: [], numericIds: false, moderators: [] };
        return send(res, 200, { ok: true });
      default:
        return send(res, 404, { message: 'unknown calls control' });
    }
  }

  serveControls(io.httpServer, PREFIX, control);
}

module.exports = attachCalls;
module.exports.check = check;
