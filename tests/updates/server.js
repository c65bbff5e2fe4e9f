// Loopback update server for the updater's tests. Serves the files of one folder (given as the
// first argument) as they are at each request:
//   /FILE          with its Content-Length
//   /chunked/FILE  without a length (chunked)
//   /cut/FILE      announces the whole length, sends half, then drops the connection
//   /redirect/FILE answers 302 to /FILE
// over plain HTTP, and the same over HTTPS with a certificate made here (trusted by nobody).
// Prints one JSON line with the two ports, then serves until killed.
'use strict';
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const https = require('node:https');
const os = require('node:os');
const path = require('node:path');

const root = path.resolve(process.argv[2]);

function handle(req, res) {
  const match = /^\/(?:(chunked|cut|redirect)\/)?([^/]+)$/.exec(req.url);
  const file = match && path.join(root, match[2]);
  if (!match || !fs.existsSync(file)) {
    res.writeHead(404).end('not found');
    return;
  }
  const bytes = fs.readFileSync(file);
  switch (match[1]) {
    case 'chunked':
      res.writeHead(200, { 'Content-Type': 'application/octet-stream' });
      res.write(bytes.subarray(0, bytes.length >> 1));
      res.end(bytes.subarray(bytes.length >> 1));
      return;
    case 'cut':
      res.writeHead(200, { 'Content-Length': bytes.length });
      res.write(bytes.subarray(0, bytes.length >> 1), () => res.socket.destroy());
      return;
    case 'redirect':
      res.writeHead(302, { Location: `/${match[2]}` }).end();
      return;
    default:
      res.writeHead(200, { 'Content-Length': bytes.length }).end(bytes);
  }
}

const certs = fs.mkdtempSync(path.join(os.tmpdir(), 'vl-update-certs-'));
execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', path.join(certs, 'k'),
  '-out', path.join(certs, 'c'), '-days', '1', '-subj', '/CN=localhost',
  '-addext', 'subjectAltName=DNS:localhost,IP:127.0.0.1'], { stdio: 'ignore' });
const tls = { key: fs.readFileSync(path.join(certs, 'k')), cert: fs.readFileSync(path.join(certs, 'c')) };
fs.rmSync(certs, { recursive: true, force: true });

const plain = http.createServer(handle);
const secure = https.createServer(tls, handle);
plain.listen(0, '127.0.0.1', () => {
  secure.listen(0, '127.0.0.1', () => {
    process.stdout.write(`${JSON.stringify({ http: plain.address().port, https: secure.address().port })}\n`);
  });
});
