// Realtime side of the fake server: token check on connect, the "ready" event,
// an echo, a record of what clients sent, and control endpoints under
// "/__test/realtime/" that make the server push events, drop or stall its
// connections, refuse tokens, write raw frames, leave connects unanswered, or
// answer WebSocket upgrades with a plain web page.
//
//   require('./realtime')(io, () => state);
//
// A connect is accepted when its auth object's "token" is a live access token of
// the REST state (state.access), is listed in state.socketTokens, or was allowed
// through /__test/realtime/tokens. Heartbeat timings: QELT_TEST_PING_INTERVAL_MS
// and QELT_TEST_PING_TIMEOUT_MS, or /__test/realtime/config.
'use strict';

// The ws package of engine.io (not a direct dependency of the fake server).
const WebSocket = require(require.resolve('ws', { paths: [require.resolve('engine.io')] }));

const { serveControls, sendJSON: send } = require('./controls');

const PREFIX = '/__test/realtime/';

function attachRealtime(io, getState) {
  const rt = {
    received: [],        // { socket, event, args } in arrival order
    tokens: new Set(),   // extra tokens allowed
    refused: new Set(),  // tokens refused even when otherwise valid
    refuseAll: false,
    refusals: 0,         // connects refused so far
    connects: 0,         // Socket.IO connects seen so far, answered or not
    holdConnects: false, // connects are left unanswered (the heartbeat goes on)
    portal: false,       // upgrades get an HTTP 200 page on a connection left open
    portalPages: 0,      // upgrades answered so
    portalSockets: new Set(),
  };

  const env = process.env;
  if (env.QELT_TEST_PING_INTERVAL_MS) io.engine.opts.pingInterval = Number(env.QELT_TEST_PING_INTERVAL_MS);
  if (env.QELT_TEST_PING_TIMEOUT_MS) io.engine.opts.pingTimeout = Number(env.QELT_TEST_PING_TIMEOUT_MS);

  function tokenAccepted(token) {
    if (typeof token !== 'string' || token === '') return false;
    if (rt.refuseAll || rt.refused.has(token)) return false;
    const state = getState() || {};
    const entry = state.access && state.access.get(token);
    if (entry && !entry.expired) return true;
    if (Array.isArray(state.socketTokens) && state.socketTokens.includes(token)) return true;
    return rt.tokens.has(token);
  }

  io.use((socket, next) => {
    rt.connects++;
    if (rt.holdConnects) return undefined; // never calls next: no CONNECT answer
    const auth = socket.handshake.auth || {};
    if (!tokenAccepted(auth.token)) {
      rt.refusals++;
      return next(new Error('unauthorized'));
    }
    return next();
  });

  io.on('connection', (socket) => {
    socket.onAny((event, ...args) => {
      rt.received.push({ socket: socket.id, event, args });
      if (event === 'echo') socket.emit('echo:reply', ...args);
    });
    socket.emit('ready', { callMerge: 1 });
  });

  function sockets() {
    return [...io.of('/').sockets.values()];
  }

  // The underlying ws connection of a Socket.IO socket (WebSocket transport only).
  function wsOf(socket) {
    const transport = socket.conn && socket.conn.transport;
    return transport && transport.socket;
  }

  // The socket goes silent: no pings, no answers, nothing read or written.
  function stall(socket) {
    const conn = socket.conn;
    clearTimeout(conn.pingIntervalTimer);
    clearTimeout(conn.pingTimeoutTimer);
    conn.pingIntervalTimer = null;
    conn.pingTimeoutTimer = null;
    conn.sendPacket = () => {};
    conn.onPacket = () => {};
    conn.schedulePing = () => {};
    conn.resetPingTimeout = () => {};
    const ws = wsOf(socket);
    if (ws && ws._socket) ws._socket.pause();
  }

  function drop(socket, mode) {
    if (mode === 'disconnect') return socket.disconnect(true);
    if (mode === 'close') return socket.conn.close();
    const ws = wsOf(socket);
    if (ws) ws.terminate();
    else socket.conn.close();
  }

  // Pushes `count` copies of an event in batches, so the server keeps flushing.
  function push(event, args, count, done) {
    let left = count;
    const batch = () => {
      const n = Math.min(left, 1000);
      for (let i = 0; i < n; i++) io.emit(event, ...args);
      left -= n;
      if (left > 0) setImmediate(batch);
      else done();
    };
    batch();
  }

  // The same events written straight to every WebSocket as pre-encoded frames, many
  // frames per write, so that a fast client rather than the server's per-frame writes
  // sets the pace. Needs every socket on the WebSocket transport; answers null otherwise.
  function pushFrames(event, args, count, done) {
    const streams = [];
    for (const socket of sockets()) {
      const ws = wsOf(socket);
      if (!ws || !ws._socket) return null;
      streams.push(ws._socket);
    }
    const payload = Buffer.from('4' + '2' + JSON.stringify([event, ...args]), 'utf8');
    const frame = Buffer.concat(
      WebSocket.Sender.frame(payload, { fin: true, rsv1: false, opcode: 1, mask: false, readOnly: true })
    );
    const perWrite = 1000;
    const chunk = Buffer.concat(new Array(perWrite).fill(frame));
    let left = count;
    const batch = () => {
      while (left > 0) {
        const n = Math.min(left, perWrite);
        const data = n === perWrite ? chunk : chunk.subarray(0, n * frame.length);
        left -= n;
        let full = false;
        for (const stream of streams) {
          if (!stream.destroyed && !stream.write(data)) full = true;
        }
        if (full) {
          const waiting = streams.filter((s) => !s.destroyed && s.writableNeedDrain);
          let pending = waiting.length;
          if (pending === 0) continue;
          for (const s of waiting) {
            let settled = false;
            const resume = () => {
              if (settled) return;
              settled = true;
              s.off('drain', resume);
              s.off('close', resume);
              if (--pending === 0) setImmediate(batch);
            };
            s.on('drain', resume);
            s.on('close', resume);
          }
          return;
        }
      }
      done(streams.length);
    };
    batch();
    return true;
  }

  function endPortal() {
    for (const s of rt.portalSockets) s.destroy();
    rt.portalSockets.clear();
  }

  function control(req, res, route, json) {
    switch (route) {
      case 'emit': {
        // {event, args?, count?, bulk?}: to every connected socket; answers how many and
        // the milliseconds the server took to hand every copy to its sockets.
        if (typeof json.event !== 'string') return send(res, 400, { message: 'event required' });
        const args = Array.isArray(json.args) ? json.args : [];
        const count = Number.isInteger(json.count) && json.count > 0 ? json.count : 1;
        const started = process.hrtime.bigint();
        const elapsed = () => Number(process.hrtime.bigint() - started) / 1e6;
        // {bulk: true}: pre-encoded frames written in bulk (see pushFrames).
        if (json.bulk && pushFrames(json.event, args, count, (n) => send(res, 200, { sockets: n, ms: elapsed() })))
          return undefined;
        const n = io.of('/').sockets.size;
        return push(json.event, args, count, () => send(res, 200, { sockets: n, ms: elapsed() }));
      }
      case 'raw': {
        // {frames: [text...]}: written as they are, one WebSocket text frame each.
        const frames = Array.isArray(json.frames) ? json.frames : [];
        const binary = Array.isArray(json.binaryBase64) ? json.binaryBase64 : [];
        let n = 0;
        for (const socket of sockets()) {
          const ws = wsOf(socket);
          if (!ws) continue;
          for (const f of frames) ws.send(String(f));
          for (const b of binary) ws.send(Buffer.from(b, 'base64'));
          n++;
        }
        return send(res, 200, { sockets: n });
      }
      case 'drop': {
        // {mode?: "terminate" | "close" | "disconnect"}
        const all = sockets();
        for (const socket of all) drop(socket, json.mode);
        return send(res, 200, { dropped: all.length });
      }
      case 'stall': {
        const all = sockets();
        for (const socket of all) stall(socket);
        return send(res, 200, { stalled: all.length });
      }
      case 'refuse': {
        // {token} refuses one token, {all: true} every token, {off: true} undoes both.
        if (json.off) {
          rt.refused.clear();
          rt.refuseAll = false;
        } else if (json.all) rt.refuseAll = true;
        else if (typeof json.token === 'string') rt.refused.add(json.token);
        return send(res, 200, { ok: true });
      }
      case 'hold-connects': {
        // {on: bool}: later connects get no answer; connects held so far stay unanswered.
        rt.holdConnects = !!json.on;
        return send(res, 200, { ok: true });
      }
      case 'portal': {
        // {on: bool}: WebSocket upgrades get a web page; off closes the pages left open.
        rt.portal = !!json.on;
        if (!rt.portal) endPortal();
        return send(res, 200, { ok: true });
      }
      case 'attempts':
        return send(res, 200, {
          connects: rt.connects,
          portalPages: rt.portalPages,
          portalOpen: rt.portalSockets.size, // page connections the clients have not closed
          refusals: rt.refusals,
        });
      case 'tokens': {
        for (const t of Array.isArray(json.tokens) ? json.tokens : []) rt.tokens.add(String(t));
        return send(res, 200, { ok: true });
      }
      case 'config': {
        if (Number.isInteger(json.pingInterval)) io.engine.opts.pingInterval = json.pingInterval;
        if (Number.isInteger(json.pingTimeout)) io.engine.opts.pingTimeout = json.pingTimeout;
        return send(res, 200, { pingInterval: io.engine.opts.pingInterval, pingTimeout: io.engine.opts.pingTimeout });
      }
      case 'received':
        if (req.method === 'DELETE') {
          rt.received = [];
          return send(res, 200, { ok: true });
        }
        return send(res, 200, { events: rt.received });
      case 'refusals':
        return send(res, 200, { refusals: rt.refusals });
      case 'sockets':
        return send(res, 200, {
          sockets: sockets().map((s) => ({ id: s.id, auth: s.handshake.auth || {} })),
        });
      case 'reset':
        rt.received = [];
        rt.tokens.clear();
        rt.refused.clear();
        rt.refuseAll = false;
        rt.refusals = 0;
        rt.connects = 0;
        rt.holdConnects = false;
        rt.portal = false;
        rt.portalPages = 0;
        endPortal();
        return send(res, 200, { ok: true });
      default:
        return send(res, 404, { message: 'unknown realtime control' });
    }
  }

  // Served ahead of the server's own routes, without touching them.
  const server = io.httpServer;
  serveControls(server, PREFIX, control);

  // A captive portal: the upgrade is answered with an ordinary page and the
  // connection stays open, as a keep-alive web server leaves it.
  const previousUpgrade = server.listeners('upgrade').slice(0);
  server.removeAllListeners('upgrade');
  server.on('upgrade', (req, socket, head) => {
    if (!rt.portal) {
      for (const listener of previousUpgrade) listener.call(server, req, socket, head);
      return;
    }
    rt.portalPages++;
    rt.portalSockets.add(socket);
    socket.on('close', () => rt.portalSockets.delete(socket));
    socket.on('error', () => {});
    socket.on('end', () => socket.destroy());
    socket.resume(); // reads, and so notices the client leaving
    const page = Buffer.from('<html><body>Sign in to the network</body></html>', 'utf8');
    socket.write(
      'HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: keep-alive\r\n' +
        `Content-Length: ${page.length}\r\n\r\n`
    );
    socket.write(page);
  });

  return rt;
}

module.exports = attachRealtime;
