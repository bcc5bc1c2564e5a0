// The runtime reports of the client: the feature query, the timing samples and the
// creation of a diagnostic upload (with its chunk transfers below it). Each answers
// what it received, so a test sees the request as it left the client. server.js
// calls the handler for "/api" requests.
//
//   handler(req, res, url, state, body) -> true when handled
//
//   GET  /api/runtime/features?...       {method, query, headers, body}
//   POST /api/runtime/diagnostics        the same
//   POST /api/runtime/uploads            the same
//   *    /api/runtime/uploads/<rest>     the same
'use strict';

function reply(res, status, body) {
  if (res.destroyed) return;
  const data = Buffer.from(JSON.stringify(body ?? null), 'utf8');
  res.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': String(data.length) });
  res.end(data);
}

function handler(req, res, url, state, body = Buffer.alloc(0)) {
  const path = url.pathname;
  if (path !== '/api/runtime/features' && path !== '/api/runtime/diagnostics'
      && path !== '/api/runtime/uploads' && !path.startsWith('/api/runtime/uploads/')) return false;
  const q = req.url.indexOf('?');
  reply(res, 200, {
    method: req.method,
    path,
    query: q < 0 ? null : req.url.slice(q + 1),
    headers: req.headers,
    body: body.toString('utf8'),
  });
  return true;
}

module.exports = handler;
