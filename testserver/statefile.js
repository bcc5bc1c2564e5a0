// The demo server's state on disk (`server.js --demo --state FILE`): the accounts, the
// issued tokens, the chats with their messages and per-user marks, the profiles'
// sessions and the account settings, so that a restarted demo still knows the
// session the application kept. The file holds live tokens and the demo passwords:
// it is written 0600, in a folder created 0700, and replaced whole by a rename so
// that a crash mid-write leaves the previous state.
'use strict';

const fs = require('fs');
const path = require('path');

const VERSION = 1;
// What the file keeps of the server's state; the rest (request logs, forced answers,
// sockets, test helpers' queues) starts empty on every run.
const KEPT = ['users', 'access', 'refresh', 'chats', 'profile', 'account', 'trees'];
// Test helpers' records inside the chats store.
const CHATS_SKIPPED = new Set(['log', 'uploads', 'refusals']);

function replacer(key, value) {
  if (value instanceof Map) return { $map: [...value.entries()] };
  if (value instanceof Set) return { $set: [...value.values()] };
  return value;
}

function reviver(key, value) {
  if (value && typeof value === 'object' && !Array.isArray(value)) {
    if (Array.isArray(value.$map) && Object.keys(value).length === 1) return new Map(value.$map);
    if (Array.isArray(value.$set) && Object.keys(value).length === 1) return new Set(value.$set);
    if (value.type === 'Buffer' && Array.isArray(value.data) && Object.keys(value).length === 2) return Buffer.from(value.data);
  }
  return value;
}

function snapshot(state) {
  const out = {};
  for (const key of KEPT) {
    if (state[key] === undefined) continue;
    if (key === 'chats') {
      out.chats = Object.fromEntries(Object.entries(state.chats).filter(([k]) => !CHATS_SKIPPED.has(k)));
    } else {
      out[key] = state[key];
    }
  }
  return out;
}

// The kept part of a saved state, or null when there is no file. A file that cannot
// be read as a state is set aside beside it (never overwritten) and null answered.
function load(file) {
  let text;
  try {
    text = fs.readFileSync(file, 'utf8');
  } catch (e) {
    if (e.code === 'ENOENT') return null;
    throw e;
  }
  try {
    const parsed = JSON.parse(text, reviver);
    if (!parsed || parsed.version !== VERSION || typeof parsed.state !== 'object' || !parsed.state) {
      throw new Error('not a state of this server');
    }
    const state = {};
    for (const key of KEPT) if (parsed.state[key] !== undefined) state[key] = parsed.state[key];
    if (state.chats) {
      state.chats.uploads = [];
      state.chats.log = [];
    }
    return state;
  } catch (e) {
    const aside = `${file}.unreadable-${Date.now()}`;
    fs.renameSync(file, aside);
    process.stderr.write(`The saved demo state could not be read (${e.message}); it was moved to ${aside}.\n`);
    return null;
  }
}

function save(file, state) {
  fs.mkdirSync(path.dirname(file), { recursive: true, mode: 0o700 });
  const data = JSON.stringify({ version: VERSION, state: snapshot(state) }, replacer);
  const temp = `${file}.${process.pid}.tmp`;
  const fd = fs.openSync(temp, 'w', 0o600);
  try {
    // The mode of open() applies only to a new file.
    fs.fchmodSync(fd, 0o600);
    fs.writeSync(fd, data);
    fs.fsyncSync(fd);
  } finally {
    fs.closeSync(fd);
  }
  fs.renameSync(temp, file);
}

module.exports = { load, save };
