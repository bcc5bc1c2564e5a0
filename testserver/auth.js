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

module.exports = { parseJSON, bearer, bearerUserId, bearerUser };
