// A listener of the fake server that goes down and comes back on the same port with
// the same state, as a restarted server looks to a client, and the messages a chat
// received, for the outbox's delivery checks. server.js calls the handler for
// "/api" requests before the chats module.
//
//   handler(req, res, url, state, body) -> true when handled
//
// Test helpers (no bearer needed):
//   POST /api/__outbox/down  {port?}  answers, then closes the listener of that port (one
//                                     a request has come in on), else the one this came
//                                     in on, and every connection on it (connects are refused)
//   POST /api/__outbox/up  {port}     listens again on a port taken down before (send it
//                                     to another listener)
//   GET  /api/__outbox/posts?chatId=  the chat's messages in arrival order:
//                                     {posts: [{id, clientId, senderId, text}]}
'use strict';

const HOST = '127.0.0.1';
const seen = new Map(); // port -> the http server a request came in on
const down = new Map(); // port -> the http server that listened on it

function reply(res, status, body) {
  if (res.destroyed) return;
  const data = Buffer.from(JSON.stringify(body ?? null), 'utf8');
  res.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': String(data.length) });
  res.end(data);
}

function handler(req, res, url, state, body = Buffer.alloc(0)) {
  const here = req.socket.server;
  if (here && here.address()) seen.set(here.address().port, here);
  if (!url.pathname.startsWith('/api/__outbox/')) return false;
  const route = url.pathname.slice('/api/__outbox/'.length);
  let json = {};
  try { json = JSON.parse(body.toString('utf8') || '{}'); } catch { /* empty */ }

  if (route === 'down' && req.method === 'POST') {
    const server = json.port ? seen.get(json.port) : here;
    if (!server || !server.address()) { reply(res, 404, { message: 'no such listener' }); return true; }
    const port = server.address().port;
    down.set(port, server);
    res.on('finish', () => {
      server.close();
      server.closeAllConnections();
    });
    reply(res, 200, { port });
    return true;
  }
  if (route === 'up' && req.method === 'POST') {
    const server = down.get(json.port);
    if (!server) { reply(res, 404, { message: 'that port is not down' }); return true; }
    server.once('error', (e) => reply(res, 500, { message: String(e) }));
    server.listen(json.port, HOST, () => {
      down.delete(json.port);
      reply(res, 200, { port: json.port });
    });
    return true;
  }
  if (route === 'posts' && req.method === 'GET') {
    const chatId = url.searchParams.get('chatId');
    const list = (state.chats && state.chats.messages.get(chatId)) || [];
    reply(res, 200, {
      posts: list.map((m) => ({ id: m.id, clientId: m.clientId ?? null, senderId: m.senderId, text: m.text })),
    });
    return true;
  }
  return false;
}

module.exports = handler;
