// Loopback test servers for the host's HTTP transport: plain HTTP/1.1, HTTPS/1.1 and HTTP/2
// over TLS, with certificates made here with openssl (one of them for a wrong name). Prints one
// JSON line with the ports, then serves until killed.
'use strict';
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const http2 = require('node:http2');
const https = require('node:https');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vl-http-certs-'));
function makeCert(name, san) {
  const key = path.join(dir, `${name}.key`);
  const cert = path.join(dir, `${name}.crt`);
  execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', key, '-out', cert,
    '-days', '1', '-subj', `/CN=${name}`, '-addext', `subjectAltName=${san}`], { stdio: 'ignore' });
  return { key: fs.readFileSync(key), cert: fs.readFileSync(cert) };
}
const good = makeCert('localhost', 'DNS:localhost,IP:127.0.0.1');
const wrong = makeCert('wrong.example', 'DNS:wrong.example');
fs.rmSync(dir, { recursive: true, force: true });

const CAP = 52428800;
const bombs = {};
function bomb(size) {
  if (!bombs[size]) bombs[size] = zlib.gzipSync(Buffer.alloc(size), { level: 9 });
  return bombs[size];
}
const ENCODED_TEXT = 'hello encoded world';
function encode(coding) {
  const text = Buffer.from(ENCODED_TEXT);
  switch (coding) {
    case 'gzip': return zlib.gzipSync(text);
    case 'gzip-multi': return Buffer.concat([zlib.gzipSync('hello '), zlib.gzipSync('encoded '), zlib.gzipSync('world')]);
    case 'deflate': return zlib.deflateSync(text);
    case 'deflate-raw': return zlib.deflateRawSync(text);
    case 'br': return zlib.brotliCompressSync(text);
    default: return Buffer.from('not compressed at all');
  }
}
let big;

function handler(req, res) {
  const url = new URL(req.url, 'http://x');
  const q = url.searchParams;
  const route = url.pathname;
  if (route === '/echo') {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => {
      const body = JSON.stringify({
        requestLine: `${req.method} ${req.url} HTTP/${req.httpVersion}`,
        rawHeaders: req.rawHeaders,
        body: Buffer.concat(chunks).toString('base64'),
      });
      res.writeHead(200, { 'content-type': 'application/json' });
      res.end(body);
    });
    return;
  }
  if (route.startsWith('/redirect/')) {
    const left = Number(route.split('/')[2]);
    const status = Number(q.get('status') || 302);
    const to = q.get('to');
    const next = left > 1 ? `/redirect/${left - 1}?${q}` : (to || '/echo');
    res.writeHead(status, { location: next });
    res.end('moved');
    return;
  }
  if (route.startsWith('/status/')) {
    res.writeHead(Number(route.split('/')[2]));
    res.end();
    return;
  }
  if (route === '/bytes') {
    const n = Number(q.get('n'));
    if (!big || big.length < n) big = Buffer.alloc(Math.max(n, CAP + 1), 97);
    const headers = { 'content-type': 'application/octet-stream' };
    if (q.get('cl') !== '0') headers['content-length'] = String(n);
    res.writeHead(200, headers);
    let sent = 0;
    const step = 1 << 20;
    const pump = () => {
      while (sent < n) {
        const end = Math.min(n, sent + step);
        const ok = res.write(big.subarray(sent, end));
        sent = end;
        if (!ok) return res.once('drain', pump);
      }
      res.end();
    };
    pump();
    return;
  }
  if (route === '/bomb') {
    res.writeHead(200, { 'content-encoding': 'gzip' });
    res.end(bomb(Number(q.get('size') || CAP + 1)));
    return;
  }
  if (route === '/encoded') {
    const coding = q.get('coding');
    res.writeHead(200, { 'content-encoding': q.get('header') || coding.replace('-multi', '').replace('-raw', '') });
    res.end(encode(coding));
    return;
  }
  if (route === '/empty-encoded') {
    res.writeHead(200, { 'content-encoding': 'gzip', 'content-length': '0' });
    res.end();
    return;
  }
  if (route === '/headers') {
    res.setHeader('set-cookie', ['a=1', 'b=2']);
    res.setHeader('x-first', 'one');
    res.setHeader('x-latin', 'caf\u00e9');
    res.writeHead(200);
    res.end('ok');
    return;
  }
  if (route === '/slow-head') {
    setTimeout(() => { res.writeHead(200); res.end('late'); }, Number(q.get('ms') || 2000));
    return;
  }
  if (route === '/slow-body') {
    res.writeHead(200, { 'content-type': 'text/plain' });
    res.write('first part ');
    const timer = setInterval(() => res.write('.'), Number(q.get('every') || 100000));
    res.on('close', () => { clearInterval(timer); closed.push(route); });
    return;
  }
  if (route === '/closed') {
    res.writeHead(200, { 'content-type': 'application/json' });
    res.end(JSON.stringify(closed));
    return;
  }
  res.writeHead(404);
  res.end('not found');
}
const closed = [];

function listen(server) {
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server.address().port)));
}

(async () => {
  const ports = {
    http: await listen(http.createServer(handler)),
    https: await listen(https.createServer(good, handler)),
    h2: await listen(http2.createSecureServer({ ...good, allowHTTP1: true }, handler)),
    wrongName: await listen(https.createServer(wrong, handler)),
  };
  process.stdout.write(JSON.stringify(ports) + '\n');
})();
