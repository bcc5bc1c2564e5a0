// The families' formal trees, their change requests and the demo's kin trees.
//
//   handler(req, res, url, state, body) -> true when handled
//
//   GET  /api/families/:id/tree                        {persons, relations}
//   GET  /api/families/:id/tree/requests/pending       [request] (an object with pendingAsObject)
//   POST /api/tree/requests/:id/approve | /reject      {note}; "tree:updated" {familyId} to the family
//   POST /api/families/:id/tree/requests               {kind, payload}; 200 {ok: true} ("not json" with plainSubmit)
//   GET  /api/tree/requests/mine [?familyId=]          the user's requests
//   POST /api/families/:id/tree/suggest                {firstName?, lastName?, middleName?} -> users that match
//
// Test helpers (no bearer needed):
//   POST /api/__trees/switches  {pendingAsObject?, plainSubmit?, searchAsObject?, failTreeOnce?}
//   POST /api/__trees/generate  {familyId, persons}   a bushy tree of that many persons
//   POST /api/__trees/emit      {event, data}         an event to every member of data.familyId (every socket without)
//   GET  /api/__trees/log                             {log: [{method, path, query, body}]}
'use strict';

const { bearerUser } = require('./auth');

let io = null;

function reply(res, status, body) {
  if (res.destroyed) return;
  const data = typeof body === 'string' ? Buffer.from(body, 'utf8') : Buffer.from(JSON.stringify(body ?? null), 'utf8');
  res.writeHead(status, { 'Content-Type': typeof body === 'string' ? 'text/plain' : 'application/json',
    'Content-Length': String(data.length) });
  res.end(data);
}

function readJSON(body) {
  try {
    return body && body.length ? JSON.parse(body.toString('utf8')) : null;
  } catch {
    return null;
  }
}

// Couples with two or three children, two thirds of the children married to newcomers.
function generate(count) {
  const persons = [];
  const relations = [];
  let rel = 0;
  const add = (gender, lastName) => {
    const id = `g${persons.length + 1}`;
    persons.push({ id, firstName: gender === 'male' ? 'Иван' : 'Мария', lastName, gender,
      birthDate: `${1850 + (persons.length % 150)}-07-01T12:00:00.000Z`, birthYearOnly: true });
    return id;
  };
  const link = (type, fromId, toId) => relations.push({ id: `r${++rel}`, type, fromId, toId });
  const couples = [[add('male', 'Петров'), add('female', 'Петрова')]];
  link('spouse', couples[0][0], couples[0][1]);
  for (let c = 0; c < couples.length && persons.length < count; c++) {
    const kids = 2 + (c % 2);
    for (let k = 0; k < kids && persons.length < count; k++) {
      const kid = add(k % 2 ? 'female' : 'male', 'Петров');
      link('parent', couples[c][0], kid);
      link('parent', couples[c][1], kid);
      if ((c + k) % 3 && persons.length < count) {
        const partner = add(k % 2 ? 'male' : 'female', 'Смирнов');
        link('spouse', kid, partner);
        couples.push([kid, partner]);
      }
    }
  }
  return { persons, relations };
}

function trees(state) {
  if (!state.trees) state.trees = { formal: {}, requests: [], seq: 0, log: [], switches: {} };
  return state.trees;
}

function familyMembers(state, familyId) {
  const f = state.feed && state.feed.families ? state.feed.families.find((x) => x.id === familyId) : null;
  return f ? Object.keys(f.members) : null;
}

function announce(state, event, data) {
  if (!io) return;
  const members = data && data.familyId ? familyMembers(state, data.familyId) : null;
  if (!members) {
    io.emit(event, data);
    return;
  }
  for (const id of members) io.to(`user:${id}`).emit(event, data);
}

function userView(u) {
  return { id: u.id, lastName: u.lastName || '', firstName: u.firstName || '', middleName: u.middleName || '',
    maidenName: u.maidenName || '', login: u.login, avatarUrl: u.avatarUrl ?? null };
}

function handler(req, res, url, state, body = Buffer.alloc(0)) {
  const path = url.pathname;
  const m = req.method;
  const t = trees(state);
  let match;

  if (path === '/api/__trees/switches' && m === 'POST') {
    t.switches = readJSON(body) || {};
    reply(res, 200, { ok: true });
    return true;
  }
  if (path === '/api/__trees/generate' && m === 'POST') {
    const json = readJSON(body) || {};
    t.formal[json.familyId] = generate(json.persons || 5000);
    reply(res, 200, { persons: t.formal[json.familyId].persons.length });
    return true;
  }
  if (path === '/api/__trees/emit' && m === 'POST') {
    const json = readJSON(body) || {};
    announce(state, json.event, json.data ?? {});
    reply(res, 200, { ok: true });
    return true;
  }
  if (path === '/api/__trees/log' && m === 'GET') {
    reply(res, 200, { log: t.log });
    return true;
  }

  const isTree = /^\/api\/families\/[^/]+\/tree(\/.*)?$/.test(path) || path.startsWith('/api/tree/requests/');
  if (!isTree) return false;
  const user = bearerUser(req, state);
  if (!user) {
    reply(res, 401, { message: 'Unauthorized' });
    return true;
  }
  const json = readJSON(body);
  t.log.push({ method: m, path, query: url.search, body: json });
  if (t.log.length > 500) t.log.shift();

  if ((match = /^\/api\/families\/([^/]+)\/tree$/.exec(path)) && m === 'GET') {
    if (t.switches.failTreeOnce) {
      t.switches.failTreeOnce = false;
      reply(res, 500, { message: 'Древо недоступно' });
      return true;
    }
    reply(res, 200, t.formal[decodeURIComponent(match[1])] || { persons: [], relations: [] });
    return true;
  }
  if ((match = /^\/api\/families\/([^/]+)\/tree\/requests\/pending$/.exec(path)) && m === 'GET') {
    const familyId = decodeURIComponent(match[1]);
    // A family whose requests this module never took is the community module's.
    if (!t.requests.some((r) => r.familyId === familyId)) return false;
    const list = t.requests.filter((r) => r.familyId === familyId && r.status === 'pending');
    reply(res, 200, t.switches.pendingAsObject ? { items: list } : list);
    return true;
  }
  if ((match = /^\/api\/tree\/requests\/([^/]+)\/(approve|reject)$/.exec(path)) && m === 'POST') {
    const request = t.requests.find((r) => r.id === decodeURIComponent(match[1]));
    if (!request) return false; // the community module's own request
    request.status = match[2] === 'approve' ? 'approved' : 'rejected';
    request.reviewNote = json ? json.note ?? null : null;
    request.decidedAt = new Date().toISOString();
    if (request.status === 'approved' && request.kind === 'add_person') {
      const tree = t.formal[request.familyId] || (t.formal[request.familyId] = { persons: [], relations: [] });
      tree.persons.push({ id: `tp${++t.seq}`, ...request.payload });
    }
    reply(res, 200, { ok: true });
    announce(state, 'tree:updated', { familyId: request.familyId });
    return true;
  }
  if ((match = /^\/api\/families\/([^/]+)\/tree\/requests$/.exec(path)) && m === 'POST') {
    const familyId = decodeURIComponent(match[1]);
    t.requests.push({ id: `tr${++t.seq}`, familyId, kind: json && json.kind, payload: (json && json.payload) || {},
      status: 'pending', createdAt: new Date().toISOString(), author: userView(user), family: { name: 'Петровы' } });
    if (t.switches.plainSubmit) reply(res, 200, 'not json');
    else reply(res, 200, { ok: true });
    announce(state, 'tree:request', { familyId });
    return true;
  }
  if (path === '/api/tree/requests/mine' && m === 'GET') {
    const familyId = url.searchParams.get('familyId');
    reply(res, 200, t.requests.filter((r) => r.author.id === user.id && (!familyId || r.familyId === familyId)));
    return true;
  }
  if ((match = /^\/api\/families\/([^/]+)\/tree\/suggest$/.exec(path)) && m === 'POST') {
    const q = json || {};
    const found = [...state.users.values()].filter((u) =>
      (!q.lastName || (u.lastName || '').toLowerCase().startsWith(q.lastName.toLowerCase()))
      && (!q.firstName || (u.firstName || '').toLowerCase().startsWith(q.firstName.toLowerCase())));
    reply(res, 200, found.map(userView));
    return true;
  }
  return false;
}

// The demo's trees: the family chat «Петровы», Анна's kin tree of six (her mother and
// husband linked to their accounts), Сергей's earlier flat list of relatives only, and the
// formal tree of «Петровы» (its waiting request is the community module's). Added also to
// a saved state, once.
handler.seedDemo = function seedDemo(state) {
  const db = state.chats;
  if (db && db.chats && !db.chats.has('petrovy')) {
    db.chats.set('petrovy', { id: 'petrovy', type: 'family', title: 'Петровы', familyId: 'fam-petrov',
      members: ['d1', 'd2', 'd3', 'd4', 'd5'], roles: { d3: 'owner' },
      createdAt: new Date(Date.now() - 30 * 24 * 3600000).toISOString() });
    const at = (minutes) => new Date(Date.now() - minutes * 60000).toISOString();
    db.messages.set('petrovy', [
      { id: 'petrovy-1', chatId: 'petrovy', senderId: 'd3', sender: { id: 'd3', firstName: 'Мария', avatarUrl: null },
        text: 'Добро пожаловать в чат фамилии Петровых! Древо собираем вместе.', createdAt: at(3 * 24 * 60),
        attachments: [], reactions: {}, type: 'text' },
      { id: 'petrovy-2', chatId: 'petrovy', senderId: 'd1', sender: { id: 'd1', firstName: 'Анна', avatarUrl: null },
        text: 'Я добавила бабушку и дедушку в своё древо.', createdAt: at(2 * 24 * 60),
        attachments: [], reactions: {}, type: 'text' },
    ]);
  }
  const anna = state.users.get('d1');
  if (anna) {
    anna.settings = anna.settings || {};
    if (!anna.settings.relativesTree) {
      const p = (id, extra) => ({ id, lastName: '', firstName: '', middleName: '', secondName: '', maidenName: '',
        gender: 'unspecified', birthYearOnly: false, fatherAdopted: false, motherAdopted: false, placeholder: false,
        showBirthYearInTree: true, ...extra });
      anna.settings.relativesTree = { egoId: 'ego', persons: [
        p('ego', { firstName: anna.firstName || 'Анна', lastName: anna.lastName || 'Смирнова', gender: 'female',
          matchedUserId: 'd1', fatherId: 'p1', motherId: 'p2', spouseId: 'p3' }),
        p('p1', { firstName: 'Иван', lastName: 'Петров', middleName: 'Сергеевич', gender: 'male',
          birthDate: '1955-07-01T12:00:00.000Z', birthYearOnly: true, spouseId: 'p2', fatherId: 'p5' }),
        p('p2', { firstName: 'Мария', lastName: 'Петрова', middleName: 'Ивановна', maidenName: 'Кузнецова',
          gender: 'female', matchedUserId: 'd3', spouseId: 'p1' }),
        p('p3', { firstName: 'Сергей', lastName: 'Смирнов', gender: 'male', matchedUserId: 'd2', spouseId: 'ego' }),
        p('p4', { firstName: 'Миша', lastName: 'Смирнов', gender: 'male', fatherId: 'p3', motherId: 'ego',
          birthDate: '2015-03-05T12:00:00.000Z' }),
        p('p5', { firstName: 'Сергей', lastName: 'Петров', gender: 'male', birthDate: '1930-07-01T12:00:00.000Z',
          birthYearOnly: true }),
      ] };
    }
  }
  const sergey = state.users.get('d2');
  if (sergey) {
    sergey.settings = sergey.settings || {};
    if (!sergey.settings.relativesTree && !sergey.settings.relatives) {
      sergey.settings.relatives = [
        { relation: 'father', fullName: 'Смирнов Пётр Алексеевич' },
        { relation: 'mother', firstName: 'Галина', lastName: 'Смирнова' },
        { relation: 'spouse', firstName: 'Анна', lastName: 'Смирнова', matchedUserId: 'd1' },
        { relation: 'son', firstName: 'Миша', lastName: 'Смирнов', birthDate: '2015-03-05' },
        { relation: 'grandfather', fullName: 'Смирнов Алексей' },
      ];
    }
  }
  const t = trees(state);
  if (!t.formal['fam-petrov']) {
    t.formal['fam-petrov'] = {
      persons: [
        { id: 'f1', firstName: 'Сергей', lastName: 'Петров', gender: 'male', birthDate: '1930-07-01T12:00:00.000Z',
          birthYearOnly: true, deathDate: '2001-02-03T12:00:00.000Z' },
        { id: 'f2', firstName: 'Анна', lastName: 'Петрова', gender: 'female', birthDate: '1933-07-01T12:00:00.000Z',
          birthYearOnly: true },
        { id: 'f3', firstName: 'Иван', lastName: 'Петров', middleName: 'Сергеевич', gender: 'male',
          birthDate: '1955-07-01T12:00:00.000Z', birthYearOnly: true },
        { id: 'f4', firstName: 'Мария', lastName: 'Петрова', middleName: 'Ивановна', gender: 'female', userId: 'd3' },
        { id: 'f5', firstName: 'Анна', lastName: 'Смирнова', gender: 'female', userId: 'd1' },
        { id: 'f6', firstName: 'Дмитрий', lastName: 'Петров', gender: 'male', userId: 'd4' },
      ],
      relations: [
        { id: 'fr1', type: 'spouse', fromId: 'f1', toId: 'f2' },
        { id: 'fr2', type: 'parent', fromId: 'f1', toId: 'f3' },
        { id: 'fr3', type: 'parent', fromId: 'f2', toId: 'f3' },
        { id: 'fr4', type: 'spouse', fromId: 'f3', toId: 'f4' },
        { id: 'fr5', type: 'parent', fromId: 'f3', toId: 'f5' },
        { id: 'fr6', type: 'parent', fromId: 'f4', toId: 'f5' },
        { id: 'fr7', type: 'parent', fromId: 'f3', toId: 'f6' },
        { id: 'fr8', type: 'parent', fromId: 'f4', toId: 'f6' },
      ],
    };
  }
  handler.seedPhotos(state);
  handler.seedOneFamily(state);
};

// The demo trees' photos and what later work added to them: photos on Анна's kin tree and
// on «Петровы», a card of her tree made by Сергей, the formal tree grown to twelve. Applied
// to a saved state too, once.
const TREE_PHOTOS = {
  '/uploads/demo/tree/ivan.png': [[150, 120, 90], [60, 50, 40]],
  '/uploads/demo/tree/maria.png': [[240, 170, 190], [120, 70, 100]],
  '/uploads/demo/tree/sergey.png': [[110, 160, 220], [30, 60, 120]],
  '/uploads/demo/tree/misha.png': [[250, 210, 120], [200, 120, 40]],
  '/uploads/demo/tree/petr.png': [[170, 190, 150], [70, 90, 60]],
  '/uploads/demo/tree/dmitry.png': [[120, 200, 210], [40, 100, 120]],
  '/uploads/demo/tree/olga.png': [[230, 190, 240], [130, 80, 150]],
  '/uploads/demo/tree/grandpa.png': [[200, 200, 200], [90, 90, 90]],
};

handler.seedPhotos = function seedPhotos(state) {
  const media = require('./media');
  for (const [path, [from, to]] of Object.entries(TREE_PHOTOS)) {
    media.place(state, { path, base64: media.gradientPNG(256, 256, from, to).toString('base64'), contentType: 'image/png' });
  }
  const t = trees(state);
  if (t.photosSeeded) return;
  t.photosSeeded = true;
  const anna = state.users.get('d1');
  const kin = anna && anna.settings && anna.settings.relativesTree;
  if (kin && Array.isArray(kin.persons)) {
    const byId = new Map(kin.persons.map((p) => [p.id, p]));
    const photo = { p1: 'ivan', p2: 'maria', p3: 'sergey', p4: 'misha', p5: 'grandpa' };
    for (const [id, name] of Object.entries(photo)) {
      const person = byId.get(id);
      if (person && !person.avatarUrl) person.avatarUrl = `/uploads/demo/tree/${name}.png`;
    }
    if (!byId.has('p6')) {
      // Сергей's father, added by Сергей: Анна proposes changes to it in a chat with him.
      kin.persons.push({ id: 'p6', lastName: 'Смирнов', firstName: 'Пётр', middleName: 'Алексеевич', secondName: '',
        maidenName: '', gender: 'male', birthDate: '1958-04-12T12:00:00.000Z', birthYearOnly: true,
        fatherAdopted: false, motherAdopted: false, placeholder: false, showBirthYearInTree: true,
        createdByUserId: 'd2', avatarUrl: '/uploads/demo/tree/petr.png' });
      const sergey = byId.get('p3');
      if (sergey && !sergey.fatherId) sergey.fatherId = 'p6';
    }
  }
  const petrov = t.formal['fam-petrov'];
  if (petrov) {
    const photos = { f1: 'grandpa', f3: 'ivan', f4: 'maria', f5: 'olga', f6: 'dmitry' };
    for (const person of petrov.persons) {
      if (photos[person.id] && !person.avatarUrl) person.avatarUrl = `/uploads/demo/tree/${photos[person.id]}.png`;
    }
    const more = [
      { id: 'f7', firstName: 'Сергей', lastName: 'Смирнов', gender: 'male', userId: 'd2',
        avatarUrl: '/uploads/demo/tree/sergey.png' },
      { id: 'f8', firstName: 'Ольга', lastName: 'Петрова', gender: 'female', userId: 'd5',
        avatarUrl: '/uploads/demo/tree/olga.png' },
      { id: 'f9', firstName: 'Миша', lastName: 'Смирнов', gender: 'male', birthDate: '2015-03-05T12:00:00.000Z',
        avatarUrl: '/uploads/demo/tree/misha.png' },
      { id: 'f10', firstName: 'Варя', lastName: 'Петрова', gender: 'female', birthDate: '2018-09-01T12:00:00.000Z',
        birthYearOnly: true },
      { id: 'f11', firstName: 'Николай', lastName: 'Петров', gender: 'male', birthDate: '1957-01-20T12:00:00.000Z',
        birthYearOnly: true },
      { id: 'f12', firstName: 'Елена', lastName: 'Петрова', maidenName: 'Орлова', gender: 'female',
        birthDate: '1960-06-15T12:00:00.000Z', birthYearOnly: true },
    ];
    const known = new Set(petrov.persons.map((p) => p.id));
    for (const person of more) if (!known.has(person.id)) petrov.persons.push(person);
    const links = [
      ['fr9', 'spouse', 'f5', 'f7'], ['fr10', 'spouse', 'f6', 'f8'], ['fr11', 'parent', 'f5', 'f9'],
      ['fr12', 'parent', 'f7', 'f9'], ['fr13', 'parent', 'f6', 'f10'], ['fr14', 'parent', 'f8', 'f10'],
      ['fr15', 'parent', 'f1', 'f11'], ['fr16', 'parent', 'f2', 'f11'], ['fr17', 'spouse', 'f11', 'f12'],
    ];
    const relations = new Set(petrov.relations.map((r) => r.id));
    for (const [id, type, fromId, toId] of links) {
      if (!relations.has(id)) petrov.relations.push({ id, type, fromId, toId });
    }
  }
};

// Анна's own tree holds the family that the formal tree of «Петровы» shows: her grandmother,
// her brother's and her uncle's households join her parents, grandfather, husband and son
// (Сергей's father, in her tree too, is of his family, not of «Петровы»). Applied to a saved
// state too, once.
handler.seedOneFamily = function seedOneFamily(state) {
  const t = trees(state);
  if (t.oneFamilySeeded) return;
  t.oneFamilySeeded = true;
  const anna = state.users.get('d1');
  const kin = anna && anna.settings && anna.settings.relativesTree;
  if (kin && Array.isArray(kin.persons)) {
    const byId = new Map(kin.persons.map((p) => [p.id, p]));
    const p = (id, extra) => ({ id, lastName: '', firstName: '', middleName: '', secondName: '', maidenName: '',
      gender: 'unspecified', birthYearOnly: false, fatherAdopted: false, motherAdopted: false, placeholder: false,
      showBirthYearInTree: true, ...extra });
    const more = [
      p('p7', { firstName: 'Анна', lastName: 'Петрова', gender: 'female', birthDate: '1933-07-01T12:00:00.000Z',
        birthYearOnly: true, spouseId: 'p5' }),
      p('p8', { firstName: 'Дмитрий', lastName: 'Петров', gender: 'male', matchedUserId: 'd4', fatherId: 'p1',
        motherId: 'p2', spouseId: 'p9', avatarUrl: '/uploads/demo/tree/dmitry.png' }),
      p('p9', { firstName: 'Ольга', lastName: 'Петрова', gender: 'female', matchedUserId: 'd5', spouseId: 'p8',
        avatarUrl: '/uploads/demo/tree/olga.png' }),
      p('p10', { firstName: 'Варя', lastName: 'Петрова', gender: 'female', birthDate: '2018-09-01T12:00:00.000Z',
        birthYearOnly: true, fatherId: 'p8', motherId: 'p9' }),
      p('p11', { firstName: 'Николай', lastName: 'Петров', gender: 'male', birthDate: '1957-01-20T12:00:00.000Z',
        birthYearOnly: true, fatherId: 'p5', motherId: 'p7', spouseId: 'p12' }),
      p('p12', { firstName: 'Елена', lastName: 'Петрова', maidenName: 'Орлова', gender: 'female',
        birthDate: '1960-06-15T12:00:00.000Z', birthYearOnly: true, spouseId: 'p11' }),
    ];
    for (const person of more) if (!byId.has(person.id)) kin.persons.push(person);
    const grandpa = byId.get('p5');
    if (grandpa && !grandpa.spouseId) grandpa.spouseId = 'p7';
    const ivan = byId.get('p1');
    if (ivan && !ivan.motherId) ivan.motherId = 'p7';
  }
};

handler.attach = function attach(socketServer) {
  io = socketServer;
};

module.exports = handler;
