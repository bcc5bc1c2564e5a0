// The control endpoints of a realtime module: requests under its prefix are answered
// by the module, ahead of the server's own routes, which still answer every other one.
//
//   const { serveControls, sendJSON } = require('./controls');
//   serveControls(io.httpServer, '/__test/calls/', (req, res, route, json) => sendJSON(res, 200, {}));
//
// The body is read as JSON (empty as {}); a body that is not JSON is answered 400,
// and a control that throws is answered 500.
'use strict';

function sendJSON(res, status, body) {
  const data = Buffer.from(JSON.stringify(body), 'utf8');
  res.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': String(data.length) });
  res.end(data);
}

function serveControls(server, prefix, control) {
  const previous = server.listeners('request').slice(0);
  server.removeAllListeners('request');
  server.on('request', (req, res) => {
    if (!req.url.startsWith(prefix)) {
      for (const listener of previous) listener.call(server, req, res);
      return;
    }
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => {
      let json = {};
      try {
        json = JSON.parse(Buffer.concat(chunks).toString('utf8') || '{}') || {};
      } catch {
        return sendJSON(res, 400, { message: 'bad JSON' });
      }
      const route = req.url.slice(prefix.length).split('?')[0];
      try {
        control(req, res, route, json);
      } catch (e) {
        sendJSON(res, 500, { message: String(e) });
      }
      return undefined;
    });
  });
}

module.exports = { serveControls, sendJSON };
