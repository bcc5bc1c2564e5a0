// A CardDAV address book per login on the fake server, for the desktop's phone book: the
// cards with their vCard data (REPORT addressbook-query, Depth 1) and the book's sync token
// (PROPFIND, Depth 0), both as 207 multi-status. Basic authentication; a wrong login or
// password answers 401. The demo's book is Анна's phone book (demo-contacts.vcf).
//
//   require('./carddav')(req, res, url, state, body)   -> true when handled (under /dav/)
//   require('./carddav').control(res, state, body)     POST /__test/dav
//        {login, password?, cards?: [vCard text], add?: vCard text}: sets the book, or adds a
//        card (a new sync token either way)
//
// Routes: PROPFIND|REPORT /dav/<login>/contacts/
'use strict';
const fs = require('fs');
const path = require('path');

const DEMO_LOGIN = 'anna';
const DEMO_PASSWORD = 'demo-dav';

function demoCards() {
  const text = fs.readFileSync(path.join(__dirname, 'demo-contacts.vcf'), 'utf8');
  return text.split(/(?=BEGIN:VCARD)/).map((c) => c.trim()).filter((c) => c.length > 0);
}

function books(state) {
  if (!state.dav) {
    state.dav = new Map();
    state.dav.set(DEMO_LOGIN, { password: DEMO_PASSWORD, cards: demoCards(), token: 1 });
  }
  return state.dav;
}

function escapeXML(text) {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

function multistatus(responses) {
  return '<?xml version="1.0" encoding="utf-8"?>\n'
    + '<d:multistatus xmlns:d="DAV:" xmlns:card="urn:ietf:params:xml:ns:carddav">\n'
    + responses.join('\n') + '\n</d:multistatus>\n';
}

function answer(res, status, xml, headers = {}) {
  const data = Buffer.from(xml, 'utf8');
  res.writeHead(status, { 'Content-Type': 'application/xml; charset=utf-8', 'Content-Length': String(data.length), ...headers });
  res.end(data);
}

function credentials(req) {
  const header = req.headers.authorization || '';
  if (!header.startsWith('Basic ')) return null;
  const decoded = Buffer.from(header.slice(6), 'base64').toString('utf8');
  const colon = decoded.indexOf(':');
  return colon < 0 ? null : { login: decoded.slice(0, colon), password: decoded.slice(colon + 1) };
}

function route(req, res, url, state) {
  const match = /^\/dav\/([^/]+)\/contacts\/?$/.exec(url.pathname);
  if (!match) return false;
  const login = decodeURIComponent(match[1]);
  const book = books(state).get(login);
  const given = credentials(req);
  if (!book || !given || given.login !== login || given.password !== book.password) {
    answer(res, 401, '<error/>', { 'WWW-Authenticate': 'Basic realm="contacts"' });
    return true;
  }
  const href = `/dav/${encodeURIComponent(login)}/contacts/`;
  const token = `http://fake.qelt/sync/${login}/${book.token}`;
  if (req.method === 'PROPFIND') {
    answer(res, 207, multistatus([`<d:response><d:href>${href}</d:href><d:propstat><d:prop>`
      + `<d:sync-token>${token}</d:sync-token></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>`]));
    return true;
  }
  if (req.method === 'REPORT') {
    answer(res, 207, multistatus(book.cards.map((card, i) => `<d:response><d:href>${href}c${i}.vcf</d:href>`
      + `<d:propstat><d:prop><d:getetag>"${book.token}-${i}"</d:getetag><card:address-data>${escapeXML(card)}\n`
      + '</card:address-data></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>')));
    return true;
  }
  answer(res, 405, '<error/>');
  return true;
}

function control(res, state, body) {
  let json = {};
  try {
    json = JSON.parse(body.toString('utf8') || '{}');
  } catch (e) {
    json = {};
  }
  const all = books(state);
  const login = json.login || DEMO_LOGIN;
  const book = all.get(login) || { password: json.password || '', cards: [], token: 0 };
  if (json.password !== undefined) book.password = json.password;
  if (Array.isArray(json.cards)) book.cards = json.cards.map(String);
  if (typeof json.add === 'string') book.cards.push(json.add);
  book.token += 1;
  all.set(login, book);
  const data = Buffer.from(JSON.stringify({ token: book.token, cards: book.cards.length }), 'utf8');
  res.writeHead(200, { 'Content-Type': 'application/json', 'Content-Length': String(data.length) });
  res.end(data);
}

module.exports = route;
module.exports.control = control;
