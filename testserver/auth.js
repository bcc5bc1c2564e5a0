'use strict';
// Request helpers every module of the fake server reads its bodies and bearer tokens with.

function parseJSON(buf) {
  try { return JSON.parse(buf.toString('utf8')); } catch { return undefined; }
}

function bearer(req) {
  const auth = req.headers.authorization || '';
  return auth.startsWith('Bearer ') ? auth.slice(7) : null;
}

// The signed-in user id behind the request's access token, or null when it is missing or expired.
function bearerUserId(req, state) {
  const token = bearer(req);
  const entry = token && state.access.get(token);
  return entry && !entry.expired ? entry.userId : null;
}

function bearerUser(req, state) {
  const id = bearerUserId(req, state);
  return id == null ? null : state.users.get(id) || null;
}

function base64url(text) {
  return Buffer.from(text.replace(/-/g, '+').replace(/_/g, '/'), 'base64').toString('utf8');
}

// The signed-in user of the bearer: a token the server issued, or a three-part
// token whose payload names a known user (the fake never checks signatures).
function tokenUser(req, state) {
  const token = bearer(req);
  if (!token) return null;
  const entry = state.access.get(token);
  if (entry) return entry.expired ? null : state.users.get(entry.userId) || null;
  const parts = token.split('.');
  if (parts.length !== 3) return null;
  try {
    const payload = JSON.parse(base64url(parts[1]));
    return state.users.get(payload.sub) || null;
  } catch {
    return null;
  }
}

module.exports = { parseJSON, bearer, bearerUserId, bearerUser, tokenUser };
