// What an open chat's other members hear of a reaction, as a real server announces it
// after its answer has left:
//
//   POST /api/chats/:id/messages/:mid/react   "message:reaction" {chatId, id, reactions}
//                                             to every member of the chat
//
//   require('./panelive')(io, () => state);
'use strict';

function attachPaneLive(io, getState) {
  function userOfToken(token) {
    const state = getState() || {};
    const entry = state.access && typeof token === 'string' ? state.access.get(token) : null;
    return entry && !entry.expired ? entry.userId : null;
  }

  function decode(segment) {
    try { return decodeURIComponent(segment); } catch { return null; }
  }

  function announce(req, res) {
    if (res.statusCode !== 200 || req.method !== 'POST') return;
    const segs = new URL(req.url, 'http://127.0.0.1').pathname.split('/').slice(2).map(decode);
    // ['chats', id, 'messages', mid, 'react']
    if (segs.length !== 5 || segs[0] !== 'chats' || segs[2] !== 'messages' || segs[4] !== 'react') return;
    if (segs.some((s) => s === null)) return;
    const db = (getState() || {}).chats;
    const chat = db && db.chats.get(segs[1]);
    const message = chat && (db.messages.get(segs[1]) || []).find((m) => m.id === segs[3]);
    if (!message) return;
    for (const id of chat.members) {
      io.to(`user:${id}`).emit('message:reaction', { chatId: segs[1], id: message.id, reactions: message.reactions });
    }
  }

  // Watched only: the server's own routes still answer.
  const server = io.httpServer;
  const previous = server.listeners('request').slice(0);
  server.removeAllListeners('request');
  server.on('request', (req, res) => {
    if (req.url.startsWith('/api/chats/') && req.url.includes('/react')) {
      const auth = req.headers.authorization || '';
      if (auth.startsWith('Bearer ') && userOfToken(auth.slice(7))) res.on('finish', () => announce(req, res));
    }
    for (const listener of previous) listener.call(server, req, res);
  });
}

module.exports = attachPaneLive;
