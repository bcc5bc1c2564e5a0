// Channels on the fake server: the catalog, the user's channels, one channel with its
// settings, membership, posts and publishing bots, and the weather channel's forecast.
// Channel posts live in the feed module's post list (with a channelId), so GET, DELETE
// and reactions under /api/posts/:id and their comments are the feed's routes; members
// hear "channel:updated", "channel:member-updated" and the feed's post and comment events.
//
//   require('./channels').attach(io)                   once, for the socket announcements
//   require('./channels')(req, res, url, state, body)  -> true when handled (under /api)
//
// Routes (bearer required):
//   GET    /api/channels ?search&before               30 a page (before = the last channel's id)
//   GET    /api/channels/mine ?before                 the user's subscribed channels, 30 a page
//   POST   /api/channels {name, slug, description}    the new channel, role "owner"; 400 for a taken slug
//   GET|PATCH|DELETE /api/channels/:id                the channel; PATCH and DELETE the owner's only
//   POST|DELETE /api/channels/:id/subscribe           the channel with the new "subscribed"
//   POST   /api/channels/:id/pin {pinned}  /mute {muted}   {channelId, subscribed, pinned, muted}
//   GET    /api/channels/:id/posts ?before            20 posts, newest first
//   POST   /api/channels/:id/posts {text, media}      the post (owner and admins)
//   GET|POST /api/channels/:id/bots  DELETE /api/channels/:id/bots/:botId   the bots; a new one with its token once
// Control (no bearer): POST /__test/channels {reset?, pageSize?, postPageSize?, mineLoop?, publish?: {channelId, text}}
'use strict';
const { bearerUserId } = require('./auth');

let io = null;
const WEATHER_ID = 'cmur58c2o00019jz3byyebdvp';

function reply(res, status, body) {
  const data = Buffer.from(JSON.stringify(body), 'utf8');
  res.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': String(data.length) });
  res.end(data);
}

function weatherDocument() {
  const now = Date.now();
  const hour = 3600000;
  const at = (ms) => new Date(Math.floor(ms / hour) * hour).toISOString();
  const symbols = ['clearsky_day', 'fair_day', 'partlycloudy_day', 'cloudy', 'lightrain', 'rain'];
  const day = (i) => new Date(now + i * 86400000 + 3 * hour).toISOString().slice(0, 10);
  return {
    version: 1, channelId: WEATHER_ID, city: 'Владикавказ', timezone: 'Europe/Moscow', source: 'MET Norway',
    updatedAt: new Date(now - 20 * 60000).toISOString(), modelUpdatedAt: new Date(now - 50 * 60000).toISOString(),
    current: { time: at(now), temperature: 14.3, wind: 2.6, symbol: 'partlycloudy_day', description: 'Переменная облачность' },
    hourly: Array.from({ length: 24 }, (_, i) => ({ time: at(now + i * hour), temperature: 14 - Math.abs(12 - i) / 2,
      wind: 2 + (i % 4) / 2, precipitation: i > 15 ? 0.4 : 0, symbol: symbols[i % symbols.length] })),
    daily: Array.from({ length: 7 }, (_, i) => ({ date: day(i), low: 6 + i % 3, high: 15 + i % 4, symbol: symbols[i % symbols.length] })),
    sourceUrl: 'https://api.met.no/weatherapi/locationforecast/2.0/documentation',
    licenseUrl: 'https://creativecommons.org/licenses/by/4.0/',
  };
}

// The demo's channel pictures (demo-seed.js places their files): a channel without one keeps none.
const DEMO_AVATARS = {
  news: '/uploads/demo/channel-news.png',
  'ch-dacha': '/uploads/demo/channel-dacha.png',
  'ch-history': '/uploads/demo/channel-history.png',
};

function seedChannels(state, feedPosts) {
  const now = Date.now();
  const day = 86400000;
  const everyone = [...state.users.keys()];
  const members = (ids, roles = {}) => Object.fromEntries(ids.map((id) => [id, { role: roles[id] || 'member', pinned: false, muted: false }]));
  const channel = (id, name, slug, description, ownerId, ago, memberIds, extra = {}) => ({
    id, name, slug, description, ownerId, createdAt: new Date(now - ago).toISOString(), avatarUrl: null,
    likesEnabled: true, commentsEnabled: true, members: members(memberIds, { [ownerId]: 'owner' }), ...extra,
  });
  const family = ['d1', 'd2', 'd3', 'd4', 'd5'].filter((id) => state.users.has(id));
  const list = [
    channel('news', 'Новости семьи', 'family_news', 'Фотографии и главные события семьи Петровых.', 'd4', 30 * day, family),
    channel('ch-dacha', 'Дачные советы', 'dacha_tips', 'Что сажать, когда поливать и как сберечь урожай.', 'd3', 60 * day, ['d3']),
    channel('ch-history', 'История рода', 'rod_history', 'Архивы, письма и фотографии предков.', 'd2', 90 * day, ['d2', 'd4']),
    channel(WEATHER_ID, 'Погода во Владикавказе', 'vladikavkaz_weather', 'Модельный прогноз MET Norway.', 'd4', 120 * day,
      everyone.length ? [...new Set([...family, 'd4'])] : []),
  ];
  const post = (id, channelId, authorId, text, ago, media = null, reactions = {}) => ({
    id, channelId, authorId, text, visibility: 'channel', createdAt: new Date(now - ago).toISOString(),
    reactions, comments: [], media,
  });
  const photos = [
    { kind: 'image', url: '/uploads/demo/dacha-sunset.png', width: 1600, height: 1200 },
    { kind: 'image', url: '/uploads/demo/dacha-garden.png', width: 1200, height: 1600 },
  ];
  const video = { kind: 'video', url: '/uploads/demo/dacha-sunset.mp4', width: 640, height: 360, durationMs: 4000 };
  const posts = [
    post('cp1', 'news', 'd4', 'Добро пожаловать в канал «Новости семьи»! Здесь будут фотографии и главные события.', 5 * day),
    post('cp2', 'news', 'd4', 'Нашли в архиве бабушкины письма 1962 года — скоро выложу их сюда.', 2 * day, null, { d1: 'love', d3: 'cherish' }),
    post('cp3', 'news', 'd4', 'Фотографии с дачи: закат и сад в цвету 🌅', day, photos, { d1: 'fire', d2: 'like', d5: 'love' }),
    post('cp4', 'news', 'd4', 'Закат на даче — короткое видео 🎬', day / 2, [video]),
    post('cp5', 'news', 'd4', 'Напоминание: в субботу празднуем день рождения мамы на даче.', 5 * 3600000, null, { d3: 'love' }),
    post('cp6', 'ch-dacha', 'd3', 'Томаты пора подвязывать, пока стебли не полегли.', 3 * day),
    post('cp7', 'ch-history', 'd2', 'Нашёл метрическую запись прадеда 1897 года.', 4 * day),
  ];
  posts[2].comments.push({ id: 'cc1', authorId: 'd1', text: 'Какая красота!', parentId: null,
    createdAt: new Date(now - day / 2).toISOString(), reactions: {}, deleted: false });
  for (const p of posts) if (!feedPosts.some((x) => x.id === p.id)) feedPosts.push(p);
  if (state.demoChannelAvatars) for (const c of list) c.avatarUrl = DEMO_AVATARS[c.id] || null;
  return { list, bots: {}, seq: 100, switches: {} };
}

function module_(state) {
  const feed = require('./feed');
  const feedPosts = () => feed.db(state).posts;
  const db = () => {
    if (!state.channels) state.channels = seedChannels(state, feedPosts());
    return state.channels;
  };
  const find = (id) => db().list.find((c) => c.id === id);
  const membership = (c, userId) => c.members[userId];
  const announce = (c, event, data, only) => {
    if (!io) return;
    for (const id of only || Object.keys(c.members)) io.to(`user:${id}`).emit(event, data);
  };
  const lastPost = (c) => {
    const p = feedPosts().filter((x) => x.channelId === c.id).sort((a, b) => (a.createdAt < b.createdAt ? 1 : -1))[0];
    return p ? { id: p.id, text: p.text, createdAt: p.createdAt } : null;
  };
  const channelJSON = (c, userId) => {
    const m = membership(c, userId);
    const body = {
      id: c.id, ownerId: c.ownerId, name: c.name, slug: c.slug, description: c.description, avatarUrl: c.avatarUrl,
      subscribed: !!m, role: m ? m.role : null, pinned: m ? m.pinned : false, muted: m ? m.muted : false,
      _count: { members: Object.keys(c.members).length }, likesEnabled: c.likesEnabled, commentsEnabled: c.commentsEnabled,
      createdAt: c.createdAt, lastPost: lastPost(c),
    };
    if (c.id === WEATHER_ID) body.weather = db().switches.weather === 'old'
      ? { ...weatherDocument(), updatedAt: new Date(Date.now() - 5 * 3600000).toISOString() } : weatherDocument();
    return body;
  };
  const flags = (c, userId) => {
    const m = membership(c, userId);
    return { channelId: c.id, subscribed: !!m, pinned: m ? m.pinned : false, muted: m ? m.muted : false };
  };
  const page = (list, before, size) => {
    let start = 0;
    if (before) {
      const i = list.findIndex((c) => c.id === before);
      start = i < 0 ? list.length : i + 1;
    }
    return list.slice(start, start + size);
  };
  const ordered = (list) => [...list].sort((a, b) => (a.createdAt < b.createdAt ? 1 : -1));

  function api(req, res, url, body, userId) {
    const path = url.pathname.slice('/api'.length);
    let json = {};
    try { json = JSON.parse(body.toString('utf8') || '{}'); } catch { json = {}; }
    const sw = db().switches;
    const size = sw.pageSize || 30;
    if (path === '/channels' && req.method === 'GET') {
      const q = (url.searchParams.get('search') || '').trim().toLowerCase().replace(/^@/, '');
      const found = ordered(db().list).filter((c) => !q || c.name.toLowerCase().includes(q) || c.slug.includes(q));
      return reply(res, 200, page(found, url.searchParams.get('before'), size).map((c) => channelJSON(c, userId)));
    }
    if (path === '/channels/mine' && req.method === 'GET') {
      if (sw.mineLoop) {
        // A broken server: every page is full and new, whatever the cursor.
        const n = (sw.mineSeq = (sw.mineSeq || 0) + 1);
        return reply(res, 200, Array.from({ length: 30 }, (_, i) => ({ id: `loop-${n}-${i}`, name: 'x', slug: 'loop', subscribed: true })));
      }
      const mine = ordered(db().list).filter((c) => membership(c, userId));
      return reply(res, 200, page(mine, url.searchParams.get('before'), size).map((c) => channelJSON(c, userId)));
    }
    if (path === '/channels' && req.method === 'POST') {
      const name = typeof json.name === 'string' ? json.name.trim() : '';
      const slug = typeof json.slug === 'string' ? json.slug : '';
      if (!name || !/^[a-z][a-z0-9_]{3,39}$/.test(slug)) return reply(res, 400, { message: 'Проверьте название и адрес канала' });
      if (db().list.some((c) => c.slug === slug)) return reply(res, 400, { message: 'Этот адрес уже занят' });
      const c = { id: `ch${++db().seq}`, name, slug, description: String(json.description || ''), ownerId: userId,
        createdAt: new Date().toISOString(), avatarUrl: null, likesEnabled: true, commentsEnabled: true,
        members: { [userId]: { role: 'owner', pinned: false, muted: false } } };
      db().list.push(c);
      return reply(res, 200, channelJSON(c, userId));
    }
    const m = path.match(/^\/channels\/([^/]+)(?:\/(subscribe|pin|mute|posts|bots)(?:\/([^/]+))?)?$/);
    if (!m) return reply(res, 404, { message: 'Not found' });
    const [, id, part, sub] = m.map((x) => (x === undefined ? undefined : decodeURIComponent(x)));
    const c = find(id);
    if (!c) return reply(res, 404, { message: 'Канал не найден' });
    const me = membership(c, userId);
    const isOwner = me && me.role === 'owner';
    if (!part) {
      if (req.method === 'GET') return reply(res, 200, channelJSON(c, userId));
      if (!isOwner) return reply(res, 403, { message: 'Только владелец канала' });
      if (req.method === 'PATCH') {
        if (typeof json.name === 'string' && json.name.trim()) c.name = json.name.trim();
        if (typeof json.description === 'string') c.description = json.description;
        if (typeof json.likesEnabled === 'boolean') c.likesEnabled = json.likesEnabled;
        if (typeof json.commentsEnabled === 'boolean') c.commentsEnabled = json.commentsEnabled;
        reply(res, 200, channelJSON(c, userId));
        return announce(c, 'channel:updated', { channelId: c.id });
      }
      if (req.method === 'DELETE') {
        const was = Object.keys(c.members);
        db().list.splice(db().list.indexOf(c), 1);
        res.writeHead(204);
        res.end();
        return announce({ members: Object.fromEntries(was.map((x) => [x, 1])) }, 'channel:updated', { channelId: c.id });
      }
    }
    if (part === 'subscribe') {
      if (req.method === 'POST' && !me) c.members[userId] = { role: 'member', pinned: false, muted: false };
      else if (req.method === 'DELETE' && me) {
        if (isOwner) return reply(res, 400, { message: 'Владелец не может покинуть канал' });
        delete c.members[userId];
      }
      reply(res, 200, channelJSON(c, userId));
      return announce(c, 'channel:member-updated', flags(c, userId), [userId]);
    }
    if (part === 'pin' || part === 'mute') {
      if (!me) return reply(res, 403, { message: 'Вы не подписаны на канал' });
      if (part === 'pin') me.pinned = !!json.pinned;
      else me.muted = !!json.muted;
      reply(res, 200, flags(c, userId));
      return announce(c, 'channel:member-updated', flags(c, userId), [userId]);
    }
    if (part === 'posts' && !sub) {
      if (req.method === 'GET') {
        const before = url.searchParams.get('before');
        const list = feedPosts().filter((p) => p.channelId === c.id && (!before || p.createdAt < before))
          .sort((a, b) => (a.createdAt < b.createdAt ? 1 : -1));
        return reply(res, 200, list.slice(0, sw.postPageSize || 20).map((p) => feed.postView(state, p, userId)));
      }
      if (req.method === 'POST') {
        if (!me || (me.role !== 'owner' && me.role !== 'admin')) return reply(res, 403, { message: 'Публиковать может только владелец' });
        if (typeof json.text !== 'string' || !json.text.trim()) return reply(res, 400, { message: 'Пустая публикация' });
        const media = Array.isArray(json.media) ? json.media.filter((x) => x && typeof x.url === 'string') : [];
        const p = { id: `cp${++db().seq}`, channelId: c.id, authorId: userId, text: json.text, visibility: 'channel',
          createdAt: new Date().toISOString(), reactions: {}, comments: [], media: media.length ? media : null };
        feedPosts().push(p);
        reply(res, 200, feed.postView(state, p, userId));
        return announce(c, 'channel:updated', { channelId: c.id });
      }
    }
    if (part === 'bots') {
      if (!isOwner) return reply(res, 403, { message: 'Только владелец канала' });
      const bots = (db().bots[c.id] = db().bots[c.id] || []);
      if (!sub && req.method === 'GET') return reply(res, 200, bots.map(({ token, ...b }) => b));
      if (!sub && req.method === 'POST') {
        const name = typeof json.name === 'string' ? json.name.trim() : '';
        if (!name) return reply(res, 400, { message: 'Пустое название бота' });
        const bot = { id: `bot${++db().seq}`, name, channelId: c.id, createdAt: new Date().toISOString(),
          token: require('crypto').randomBytes(24).toString('hex') };
        bots.push(bot);
        return reply(res, 200, bot);
      }
      if (sub && req.method === 'DELETE') {
        const i = bots.findIndex((b) => b.id === sub);
        if (i < 0) return reply(res, 404, { message: 'Бот не найден' });
        bots.splice(i, 1);
        return reply(res, 200, { ok: true });
      }
    }
    return reply(res, 404, { message: 'Not found' });
  }

  function control(res, body) {
    let json = {};
    try { json = JSON.parse(body.toString('utf8') || '{}'); } catch { json = {}; }
    if (json.reset) {
      state.channels = { list: [], bots: {}, seq: 100, switches: {} };
      const posts = feedPosts();
      for (let i = posts.length - 1; i >= 0; i--) if (posts[i].channelId) posts.splice(i, 1);
    }
    for (const key of ['pageSize', 'postPageSize', 'mineLoop', 'weather']) if (key in json) db().switches[key] = json[key];
    if (json.channels) for (const c of json.channels) db().list.push({ avatarUrl: null, likesEnabled: true, commentsEnabled: true,
      description: '', createdAt: new Date().toISOString(), members: {}, ...c });
    if (json.posts) for (const p of json.posts) feedPosts().push({ visibility: 'channel', reactions: {}, comments: [], media: null,
      createdAt: new Date().toISOString(), ...p });
    return reply(res, 200, { channels: db().list.length });
  }

  return { api, control, db, find, membership, isMember: (c, userId) => !!membership(c, userId) };
}

function handler(req, res, url, state, body) {
  const path = url.pathname;
  if (!(path === '/api/channels' || path.startsWith('/api/channels/'))) return false;
  const userId = bearerUserId(req, state);
  if (!userId) {
    reply(res, 401, { message: 'Unauthorized' });
    return true;
  }
  module_(state).api(req, res, url, body, userId);
  return true;
}
handler.control = function control(res, state, body) {
  module_(state).control(res, body);
};
// What the feed asks of a channel post: who sees it, who hears of it, what it carries.
handler.forPost = function forPost(state, post) {
  const mod = module_(state);
  const c = mod.find(post.channelId);
  return {
    canSee: () => !!c,
    members: () => (c ? Object.keys(c.members) : []),
    extra: (userId) => {
      const m = c && mod.membership(c, userId);
      return {
        channelId: post.channelId,
        channel: c ? { id: c.id, name: c.name, avatarUrl: c.avatarUrl, likesEnabled: c.likesEnabled, commentsEnabled: c.commentsEnabled } : null,
        canDeletePost: !!m && (m.role === 'owner' || m.role === 'admin'),
        canReact: !!c && c.likesEnabled && !!m,
      };
    },
  };
};
handler.seed = function seed(state) {
  module_(state).db();
};
handler.attach = function attach(socketServer) {
  io = socketServer;
};
// The demo's channels wear their pictures, seeded now or later.
handler.DEMO_AVATARS = DEMO_AVATARS;
handler.useDemoAvatars = function useDemoAvatars(state) {
  state.demoChannelAvatars = true;
  if (state.channels) for (const c of state.channels.list) if (!c.avatarUrl && DEMO_AVATARS[c.id]) c.avatarUrl = DEMO_AVATARS[c.id];
};
module.exports = handler;
