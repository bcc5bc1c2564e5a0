// The demo family of `server.js --demo`: five relatives, two direct chats and the
// family group, with a few days of history in Russian (the channels, «Новости семьи»
// among them, are the channels module's). The chats
// go into the chats module's store in the shape it keeps them in. Анна has chosen the
// server's sky theme and a dark schedule, so the demo shows both.
'use strict';

const LOGIN = 'anna';
const PASSWORD = 'demo-parol';

const users = [
  { id: 'd1', login: LOGIN, password: PASSWORD, name: 'Анна', firstName: 'Анна', lastName: 'Смирнова', phone: '+79991000001',
    themeId: 'sky', settings: { appearance: { mode: 'schedule', from: '21:00', to: '07:00' } } },
  { id: 'd2', login: 'sergey', password: 'sergey-demo', name: 'Сергей', firstName: 'Сергей', lastName: 'Смирнов', phone: '+79991000002' },
  { id: 'd3', login: 'mama', password: 'mama-demo', name: 'Мария Ивановна', firstName: 'Мария', lastName: 'Петрова', middleName: 'Ивановна', phone: '+79991000003' },
  { id: 'd4', login: 'dima', password: 'dima-demo', name: 'Дмитрий', firstName: 'Дмитрий', lastName: 'Петров', phone: '+79991000004' },
  { id: 'd5', login: 'olya', password: 'olya-demo', name: 'Ольга', firstName: 'Ольга', lastName: 'Петрова', phone: '+79991000005' },
];

const seed = { users, appVersion: { version: '1.0.0', minVersion: '1.0.0' } };

// [chat, sender, minutes before now, text]
const history = [
  ['dm-sergey', 'd2', 2 * 24 * 60, 'Аня, я заберу детей из школы сегодня.'],
  ['dm-sergey', 'd1', 2 * 24 * 60 - 3, 'Отлично, спасибо! Не забудь купить хлеб.'],
  ['dm-sergey', 'd2', 26 * 60, 'Хлеб купил, молоко тоже.'],
  ['dm-sergey', 'd1', 25 * 60, 'Ты лучший ❤️'],
  ['dm-sergey', 'd2', 40, 'Во сколько ужин?'],
  ['dm-mama', 'd3', 3 * 24 * 60, 'Доченька, как вы там? Давно не звонила.'],
  ['dm-mama', 'd1', 3 * 24 * 60 - 30, 'Мам, всё хорошо, работы много. В выходные приедем!'],
  ['dm-mama', 'd3', 90, 'Испекла пирог с капустой, приезжайте в субботу.'],
  ['family', 'd4', 4 * 24 * 60, 'Всем привет! Какие планы на день рождения мамы?'],
  ['family', 'd5', 4 * 24 * 60 - 15, 'Предлагаю собраться у нас на даче.'],
  ['family', 'd1', 4 * 24 * 60 - 20, 'Я за! Могу сделать салаты и торт.'],
  ['family', 'd2', 3 * 24 * 60, 'Шашлык беру на себя 🔥'],
  ['family', 'd3', 2 * 24 * 60, 'Дети, не тратьтесь, мне главное — чтобы все были вместе.'],
  ['family', 'd4', 180, 'Тогда в субботу в 14:00 на даче. Всех жду!'],
  ['family', 'd2', 150, 'Нашёл видео с прошлого лета: https://youtu.be/dQw4w9WgXcQ'],
  ['family', 'd5', 12, 'Возьмите тёплые вещи, вечером будет прохладно.'],
];

const chats = [
  { id: 'dm-sergey', type: 'direct', members: ['d1', 'd2'], roles: {} },
  { id: 'dm-mama', type: 'direct', members: ['d1', 'd3'], roles: {} },
  { id: 'family', type: 'group', title: 'Семья', members: ['d1', 'd2', 'd3', 'd4', 'd5'], roles: { d3: 'owner' } },
];

const DEMO_PHOTOS = [
  { path: '/uploads/demo/dacha-sunset.png', name: 'закат.png', width: 1600, height: 1200, from: [255, 170, 90], to: [90, 60, 160] },
  { path: '/uploads/demo/dacha-garden.png', name: 'сад.png', width: 1200, height: 1600, from: [120, 200, 110], to: [30, 90, 60] },
];

// Two voice messages from Сергей, one after the other: a hummed tone of three seconds
// (AAC in M4A, mono 24 kHz, as the client records them).
const DEMO_VOICE = { path: '/uploads/demo/sergey-voice.m4a', durationMs: 3000 };
const DEMO_WAVEFORM = [0.3, 0.5, 0.8, 0.9, 0.6, 0.3, 0.4, 0.7, 1, 0.8, 0.5, 0.3, 0.5, 0.8, 0.9, 0.7, 0.4, 0.3,
  0.6, 0.9, 1, 0.7, 0.4, 0.3, 0.5, 0.8, 0.9, 0.6, 0.4, 0.2];

// A short clip of the sunset at the dacha (H.264 and AAC in MP4, 640x360, 4 s), sent by Дмитрий
// to «Семья»; a state saved before it gets the message at the next start too.
const DEMO_VIDEO = { id: 'dm-video-dacha', path: '/uploads/demo/dacha-sunset.mp4', name: 'закат на даче.mp4',
  width: 640, height: 360, durationMs: 4000 };

function placeVideo(state, body) {
  require('./media').place(state, { path: DEMO_VIDEO.path, base64: body.toString('base64'), contentType: 'video/mp4' });
  const family = state.chats && state.chats.messages && state.chats.messages.get('family');
  if (!family || family.some((m) => m.id === DEMO_VIDEO.id)) return;
  family.push({
    id: DEMO_VIDEO.id, chatId: 'family', senderId: 'd4', sender: { id: 'd4', firstName: 'Дмитрий', avatarUrl: null },
    text: 'Закат на даче 🎬', createdAt: new Date(Date.now() - 6 * 60000).toISOString(), reactions: {}, type: 'text',
    attachments: [{ kind: 'video', url: DEMO_VIDEO.path, name: DEMO_VIDEO.name, mime: 'video/mp4', size: body.length,
      width: DEMO_VIDEO.width, height: DEMO_VIDEO.height, durationMs: DEMO_VIDEO.durationMs }],
  });
  family.sort((a, b) => (a.createdAt < b.createdAt ? -1 : 1));
}

// An animated GIF from Мария Ивановна in «Семья» (a ball bouncing, 8 frames, looping): the feed plays it;
// a state saved before it gets the message at the next start too.
const DEMO_GIF = { id: 'dm-gif-ball', path: '/uploads/demo/ball.gif', name: 'мяч.gif', width: 120, height: 90 };

function placeGif(state) {
  const body = require('fs').readFileSync(require('path').join(__dirname, 'demo-ball.gif'));
  require('./media').place(state, { path: DEMO_GIF.path, base64: body.toString('base64'), contentType: 'image/gif' });
  const family = state.chats && state.chats.messages && state.chats.messages.get('family');
  if (!family || family.some((m) => m.id === DEMO_GIF.id)) return;
  family.push({
    id: DEMO_GIF.id, chatId: 'family', senderId: 'd3', sender: { id: 'd3', firstName: 'Мария', avatarUrl: null },
    text: null, createdAt: new Date(Date.now() - 4 * 60000).toISOString(), reactions: {}, type: 'text',
    attachments: [{ kind: 'image', url: DEMO_GIF.path, name: DEMO_GIF.name, mime: 'image/gif', size: body.length,
      width: DEMO_GIF.width, height: DEMO_GIF.height }],
  });
  family.sort((a, b) => (a.createdAt < b.createdAt ? -1 : 1));
}

// The demo's media files, in memory: placed at every start, with or without a state file.
function placeMedia(state) {
  const media = require('./media');
  for (const p of DEMO_PHOTOS) {
    const body = media.gradientPNG(p.width, p.height, p.from, p.to);
    media.place(state, { path: p.path, base64: body.toString('base64'), contentType: 'image/png' });
  }
  // The pictures of the «Смирновы» photo post: the porch, the apple tree, the garden.
  const feedColours = [[[200, 150, 110], [90, 60, 40]], [[150, 210, 120], [40, 100, 50]], [[250, 220, 140], [110, 160, 70]]];
  require('./feed').FEED_PHOTOS.forEach((p, i) => {
    const body = media.gradientPNG(p.width, p.height, feedColours[i][0], feedColours[i][1]);
    media.place(state, { path: p.url, base64: body.toString('base64'), contentType: 'image/png' });
  });
  const voice = require('fs').readFileSync(require('path').join(__dirname, 'demo-voice.m4a'));
  media.place(state, { path: DEMO_VOICE.path, base64: voice.toString('base64'), contentType: 'audio/mp4' });
  placeVideo(state, require('fs').readFileSync(require('path').join(__dirname, 'demo-video.mp4')));
  placeGif(state);
  // The channels' pictures: a gradient each, in the channel's colours.
  const channels = require('./channels');
  const colours = { news: [[250, 120, 80], [150, 40, 90]], 'ch-dacha': [[140, 210, 90], [30, 110, 60]],
    'ch-history': [[210, 180, 120], [90, 60, 40]] };
  for (const [id, path] of Object.entries(channels.DEMO_AVATARS)) {
    const [from, to] = colours[id] || [[120, 140, 200], [40, 50, 120]];
    media.place(state, { path, base64: media.gradientPNG(128, 128, from, to).toString('base64'), contentType: 'image/png' });
  }
  channels.useDemoAvatars(state);
  placeProposalsAndVideoLink(state);
  placeStories(state);
  moveNewsToChannels(state);
  // The same day's statuses on the classic contract, for clients that speak only it.
  require('./statuses').seed(state, [
    { id: 'status-sergey', authorId: 'd2', minutesAgo: 50, caption: 'Утро на рыбалке' },
    { id: 'status-mama', authorId: 'd3', kind: 'video', minutesAgo: 95, caption: 'Пирог готов!' },
  ]);
}

// «Новости семьи» is a real channel now: a saved state loses the old chat of that name.
function moveNewsToChannels(state) {
  const db = state.chats;
  if (db && db.chats && db.chats.get('news') && db.chats.get('news').type === 'channel') {
    db.chats.delete('news');
    if (db.messages) db.messages.delete('news');
  }
  require('./channels').seed(state);
}

// The three proposals chats of «Семья» (one per community section, told by its system key)
// and a YouTube link from Дмитрий; a state saved before them gets them at the next start too.
const PROPOSALS = [
  { id: 'proposals-events', systemKey: 'events', title: 'Семья · предложения мероприятий',
    text: 'Предлагаю в июле сходить всей семьёй в поход на озеро.' },
  { id: 'proposals-announcements', systemKey: 'announcements', title: 'Семья · предложения объявлений',
    text: 'Можно объявить о сборе фотографий для семейного альбома?' },
  { id: 'proposals-voting', systemKey: 'voting', title: 'Семья · вопросы для голосования',
    text: 'Давайте проголосуем, где встречать Новый год.' },
];
const DEMO_YOUTUBE = { id: 'dm-youtube-link', text: 'Смотрите, какой ролик про нашу деревню: https://youtu.be/dQw4w9WgXcQ' };

function placeProposalsAndVideoLink(state) {
  const db = state.chats;
  if (!db || !db.chats || !db.messages) return;
  const family = db.chats.get('family');
  const members = family ? family.members : ['d1', 'd2', 'd3', 'd4', 'd5'];
  const at = (minutesAgo) => new Date(Date.now() - minutesAgo * 60000).toISOString();
  PROPOSALS.forEach((p, i) => {
    if (db.chats.has(p.id)) return;
    db.chats.set(p.id, { id: p.id, type: 'group', title: p.title, systemKey: p.systemKey, members: [...members],
      roles: { d3: 'owner' }, createdAt: at(7 * 24 * 60) });
    db.messages.set(p.id, [{ id: `${p.id}-1`, chatId: p.id, senderId: 'd3',
      sender: { id: 'd3', firstName: 'Мария', avatarUrl: null }, text: p.text, createdAt: at(26 * 60 + i * 7),
      attachments: [], reactions: {}, type: 'text' }]);
  });
  const messages = db.messages.get('family');
  if (messages && !messages.some((m) => m.id === DEMO_YOUTUBE.id)) {
    messages.push({ id: DEMO_YOUTUBE.id, chatId: 'family', senderId: 'd4',
      sender: { id: 'd4', firstName: 'Дмитрий', avatarUrl: null }, text: DEMO_YOUTUBE.text, createdAt: at(5),
      attachments: [], reactions: {}, type: 'text' });
    messages.sort((a, b) => (a.createdAt < b.createdAt ? -1 : 1));
  }
}

// The stories of the day: Сергей's photo and мама's short clip for their contacts, Анна
// among them (her section's «Контакты» shows them), and Дмитрий's photo for everybody, which
// Анна has already viewed. Seeded at every start: stories live a day, not in the state file.
function placeStories(state) {
  const media = require('./media');
  const photo = (from, to) => media.gradientPNG(720, 1280, from, to).toString('base64');
  const clip = require('fs').readFileSync(require('path').join(__dirname, 'demo-video.mp4')).toString('base64');
  require('./stories').configure(state, {
    contract: true,
    stories: [
      { id: 'story-sergey', authorId: 'd2', audience: 'contacts', minutesAgo: 50, caption: 'Утро на рыбалке', type: 'image/png',
        bytes: photo([120, 180, 255], [20, 40, 120]) },
      { id: 'story-mama', authorId: 'd3', audience: 'contacts', kind: 'video', minutesAgo: 95, caption: 'Пирог готов!', durationMs: 4000,
        width: 640, height: 360, bytes: clip },
      { id: 'story-dima', authorId: 'd4', minutesAgo: 300, caption: 'Дача', type: 'image/png',
        bytes: photo([255, 200, 120], [140, 60, 40]), viewedBy: ['d1'], views: 1 },
    ],
    // The relatives each one's phone book names.
    contacts: { d2: ['d1', 'd3', 'd4'], d3: ['d1', 'd2', 'd4', 'd5'] },
    // One thread to read and answer in the statuses section.
    comments: [
      { id: 'story-sergey-c1', statusId: 'story-sergey', authorId: 'd3', minutesAgo: 40, text: 'Какой улов! Где это вы?' },
      { id: 'story-sergey-c2', statusId: 'story-sergey', authorId: 'd2', minutesAgo: 35, text: 'На Оке, у старого моста' },
    ],
  });
}

function populate(state) {
  const users = new Map([...state.users.values()].map((u) => [u.id, u]));
  const now = Date.now();
  const db = {
    chats: new Map(), messages: new Map(), perUser: new Map(), pins: new Map(), presence: new Map(),
    uploads: [], log: [], seq: 0, lastTime: now,
  };
  const first = Math.max(...history.map((h) => h[2]));
  for (const chat of chats) {
    db.chats.set(chat.id, { ...chat, createdAt: new Date(now - (first + 60) * 60000).toISOString() });
    db.messages.set(chat.id, []);
  }
  for (const [chatId, senderId, minutesAgo, text] of history) {
    const sender = users.get(senderId);
    db.seq += 1;
    db.messages.get(chatId).push({
      id: `dm${db.seq}`, chatId, senderId, sender: { id: senderId, firstName: sender.name, avatarUrl: null },
      text, createdAt: new Date(now - minutesAgo * 60000).toISOString(), attachments: [], reactions: {}, type: 'text',
    });
  }
  // Two photos from the dacha in the family chat; their files are placed by placeMedia.
  db.seq += 1;
  db.messages.get('family').push({
    id: `dm${db.seq}`, chatId: 'family', senderId: 'd5', sender: { id: 'd5', firstName: 'Ольга', avatarUrl: null },
    text: 'Фотографии с дачи 🌅', createdAt: new Date(now - 8 * 60000).toISOString(), reactions: {}, type: 'text',
    attachments: DEMO_PHOTOS.map((p) => ({ kind: 'image', url: p.path, name: p.name, mime: 'image/png',
      width: p.width, height: p.height, size: 0 })),
  });
  for (const minutesAgo of [36, 35]) {
    db.seq += 1;
    db.messages.get('dm-sergey').push({
      id: `dm${db.seq}`, chatId: 'dm-sergey', senderId: 'd2', sender: { id: 'd2', firstName: 'Сергей', avatarUrl: null },
      text: '', createdAt: new Date(now - minutesAgo * 60000).toISOString(), reactions: {}, type: 'text',
      attachments: [{ kind: 'audio', url: DEMO_VOICE.path, name: 'voice.m4a', mime: 'audio/mp4', size: 0,
        durationMs: DEMO_VOICE.durationMs, waveform: DEMO_WAVEFORM, listenedBy: [] }],
    });
  }
  for (const list of db.messages.values()) list.sort((a, b) => (a.createdAt < b.createdAt ? -1 : 1));
  // Anna has read everything older than an hour.
  const readAt = new Date(now - 60 * 60000).toISOString();
  for (const chat of chats) db.perUser.set(`d1|${chat.id}`, { readAt });
  state.chats = db;
}

// The relatives' phone numbers, which the phone-book matching finds, and a contact card
// that Мама sent Анна: given to a saved state too. The demo's phone book names them as a
// phone would (demo-contacts.vcf).
const DEMO_CARD = { id: 'dm-card-olya', path: '/uploads/demo/olya.vcf', name: 'Ольга Петрова.vcf' };
const DEMO_CARD_BODY = 'BEGIN:VCARD\r\nVERSION:3.0\r\nN:Петрова;Ольга;;;\r\nFN:Ольга Петрова\r\n'
  + 'TEL;TYPE=CELL:+7 999 100-00-05\r\nTEL;TYPE=HOME:+7 495 123-45-67\r\nEND:VCARD\r\n';

function seedContacts(state) {
  for (const u of users) {
    const known = state.users.get(u.id);
    if (known && !known.phone) known.phone = u.phone;
  }
  const body = Buffer.from(DEMO_CARD_BODY, 'utf8');
  require('./media').place(state, { path: DEMO_CARD.path, base64: body.toString('base64'), contentType: 'text/vcard' });
  const mama = state.chats && state.chats.messages && state.chats.messages.get('dm-mama');
  if (!mama || mama.some((m) => m.id === DEMO_CARD.id)) return;
  mama.push({
    id: DEMO_CARD.id, chatId: 'dm-mama', senderId: 'd3', sender: { id: 'd3', firstName: 'Мария Ивановна', avatarUrl: null },
    text: 'Вот новый номер Оли', createdAt: new Date(Date.now() - 80 * 60000).toISOString(), reactions: {}, type: 'text',
    attachments: [{ kind: 'file', url: DEMO_CARD.path, name: DEMO_CARD.name, mime: 'text/vcard', size: body.length }],
  });
  mama.sort((a, b) => (a.createdAt < b.createdAt ? -1 : 1));
}


// The settings' demo, also over a saved demo state (each step only adds what is missing):
// Дмитрий is the server's administrator, everyone but Ольга has accepted the current rules
// (so she meets the rules gate), the administrators' and the suggestions chats carry unread
// messages, and a fourth theme family joins the server's three.
const TERMS_VERSION = '2024-05';

function seedSettings(state) {
  const dima = state.users.get('d4');
  if (dima && dima.isAdmin === undefined) dima.isAdmin = true;
  for (const id of ['d1', 'd2', 'd3', 'd4']) {
    const user = state.users.get(id);
    if (user && !user.termsAcceptedVersion) user.termsAcceptedVersion = TERMS_VERSION;
  }
  const db = state.chats;
  if (db && db.chats) {
    const now = Date.now();
    const add = (chat, lines) => {
      if (db.chats.has(chat.id)) return;
      db.chats.set(chat.id, { roles: {}, createdAt: new Date(now - 3 * 24 * 3600000).toISOString(), ...chat });
      const list = [];
      for (const [senderId, minutesAgo, text] of lines) {
        db.seq = (db.seq || 0) + 1;
        const sender = state.users.get(senderId);
        list.push({ id: `dm${db.seq}`, chatId: chat.id, senderId, sender: { id: senderId, firstName: sender ? sender.name : 'VAMO', avatarUrl: null },
          text, createdAt: new Date(now - minutesAgo * 60000).toISOString(), attachments: [], reactions: {}, type: 'text' });
      }
      db.messages.set(chat.id, list);
    };
    add({ id: 'admins', type: 'group', title: 'Админы', systemKey: 'admins', members: ['d3', 'd4'], roles: { d4: 'owner' } }, [
      ['d3', 240, 'Дима, в ленте появилась реклама — посмотри жалобу, пожалуйста.'],
      ['d3', 200, 'И ещё: Ольга просила напомнить про новые правила.'],
    ]);
    add({ id: 'suggestions', type: 'group', title: 'Предложения', systemKey: 'suggestions', members: ['d1', 'd2', 'd3', 'd4', 'd5'] }, [
      ['d2', 600, 'Хорошо бы календарь дней рождения прямо в чате семьи.'],
      ['d5', 90, 'А можно тёмную тему по расписанию? Вечером глаза устают.'],
    ]);
  }
  const themes = require('./themes');
  if (themes.addDemoFamily) themes.addDemoFamily(state);
}

// The administrator's demo queue, also over a saved demo state (added once): Сергей
// complains about a message in «Семья», Ольга about a photo in the feed.
function seedSafety(state) {
  const admin = require('./admin');
  if (state.adminReports && state.adminReports.seeded) return;
  const hour = 3600000;
  const now = Date.now();
  admin.fileReport(state, 'd2', {
    targetType: 'message', targetId: 'demo-report-m1', reason: 'spam', ownerId: 'd3',
    preview: { text: 'Заработок без вложений! Пишите в личку, расскажу подробности', exists: true,
      chat: { title: 'Семья' } },
  }, new Date(now - 2 * hour).toISOString());
  admin.fileReport(state, 'd5', {
    targetType: 'post', targetId: 'demo-report-p1', reason: 'other', comment: 'Моё фото выложили без спроса',
    ownerId: 'd2', preview: { text: 'Вечер на даче', mediaUrl: '/uploads/demo/dacha-sunset.png',
      contentKind: 'image', exists: true },
  }, new Date(now - 26 * hour).toISOString());
  state.adminReports.seeded = true;
}

module.exports = { seed, populate, placeMedia, seedContacts, seedSettings, seedSafety, login: LOGIN, password: PASSWORD };
