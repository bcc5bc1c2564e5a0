// The reference JavaScript client for the receive benchmark: connects to the fake
// server, asks it to push COUNT events, and prints the milliseconds from the
// request until the last event was dispatched. MODE "bulk" has the server write
// pre-encoded frames in bulk; "frames" (the default) one write per frame.
//   node reference-client.js TESTSERVER_DIR PORT TOKEN COUNT [MODE]
'use strict';
const path = require('path');
const [dir, port, token, countText, mode] = process.argv.slice(2);
const { io } = require(path.join(dir, 'node_modules', 'socket.io-client'));
const count = Number(countText);
const base = `http://127.0.0.1:${port}`;

const socket = io(base, { transports: ['websocket'], auth: { token }, reconnection: false });
let received = 0;
let started = 0;
socket.on('bench', () => {
  if (++received === count) {
    const ms = Number(process.hrtime.bigint() - started) / 1e6;
    process.stdout.write(`${ms}\n`);
    socket.close();
    process.exit(0);
  }
});
socket.on('connect', () => {
  started = process.hrtime.bigint();
  fetch(`${base}/__test/realtime/emit`, {
    method: 'POST',
    body: JSON.stringify({ event: 'bench', args: [{ chatId: 'c1', typing: true, n: 1 }], count, bulk: mode === 'bulk' }),
  }).catch((e) => { console.error(String(e)); process.exit(1); });
});
socket.on('connect_error', (e) => { console.error(String(e)); process.exit(1); });
setTimeout(() => { console.error('timed out'); process.exit(1); }, 120000);
