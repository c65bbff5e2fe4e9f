// Loopback test servers for the host's HTTP transport: plain HTTP/1.1, HTTPS/1.1 and HTTP/2
// over TLS, with certificates made here with openssl (one of them for a wrong name), and two
// raw servers that answer with exactly the bytes a test needs, however malformed: one over
// plain TCP, one speaking HTTP/2 frames over TLS. Prints one JSON line with the ports, then
// serves until killed.
'use strict';
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const http2 = require('node:http2');
const https = require('node:https');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const tls = require('node:tls');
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
  // Noted by its whole address (a test tells its own apart with a query): first when its first
  // part is handed to the socket, again when the client closes it.
  if (route === '/slow-body') {
    res.writeHead(200, { 'content-type': 'text/plain' });
    res.write('first part ', () => note(written, req.url));
    const timer = setInterval(() => res.write('.'), Number(q.get('every') || 100000));
    res.on('close', () => { clearInterval(timer); note(closed, req.url); });
    return;
  }
  // Answer once the address in ?url= is noted, so that a test waits on the server's event.
  if (route === '/wait-written' || route === '/wait-closed') {
    answerWhen(route === '/wait-written' ? written : closed, q.get('url'), res);
    return;
  }
  // Held until '/release' answers every held request at once, or until the client goes away.
  if (route === '/held') {
    held.add(res);
    res.on('close', () => held.delete(res));
    return;
  }
  if (route === '/held-count') {
    res.writeHead(200, { 'content-type': 'application/json' });
    res.end(JSON.stringify({ held: held.size }));
    return;
  }
  if (route === '/release') {
    const count = held.size;
    for (const waiting of held) {
      waiting.writeHead(200, { 'content-type': 'text/plain' });
      waiting.end('released');
    }
    held.clear();
    res.writeHead(200, { 'content-type': 'application/json' });
    res.end(JSON.stringify({ released: count }));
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
const written = [];
const waiting = [];
const held = new Set();

function answerWhen(list, url, res) {
  const answer = () => {
    res.writeHead(200, { 'content-type': 'application/json' });
    res.end(JSON.stringify(list));
  };
  if (list.includes(url)) answer();
  else waiting.push({ list, url, answer });
}

function note(list, url) {
  list.push(url);
  for (let i = waiting.length - 1; i >= 0; i--) {
    if (waiting[i].list === list && waiting[i].url === url) waiting.splice(i, 1)[0].answer();
  }
}

// The raw TCP server: the request's path names the answer, written as it stands. A function
// writes its answer itself.
const chunked = (head, trailers) => `${head}Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n${trailers}\r\n`;
// Writes `start`, then `piece` over and over for as long as the client reads.
const endless = (start, piece) => (socket) => {
  socket.write(start);
  const pump = () => { while (!socket.destroyed && socket.write(piece)); };
  socket.on('drain', pump);
  pump();
};
const RAW = {
  '/trailers': chunked('HTTP/1.1 200 OK\r\nTrailer: Location, Content-Encoding, X-Trailer\r\n',
    'Location: /echo\r\nContent-Encoding: gzip\r\nX-Trailer: 1\r\n'),
  '/trailer-location': chunked('HTTP/1.1 302 Found\r\n', 'Location: /echo\r\n'),
  '/endless-trailers': endless(chunked('HTTP/1.1 200 OK\r\n', '').slice(0, -2), 'X-Trailer: 0123456789abcdef\r\n'.repeat(4096)),
  '/interim': 'HTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok',
  '/hello': 'hello\r\n\r\n',
  '/status-000': 'HTTP/1.1 000 Zero\r\nContent-Length: 0\r\n\r\n',
  '/status-65537': 'HTTP/1.1 65537 Big\r\nContent-Length: 0\r\n\r\n',
  '/version-9.9': 'HTTP/9.9 200 OK\r\nContent-Length: 0\r\n\r\n',
  '/no-colon': 'HTTP/1.1 200 OK\r\nX-A: 1\r\nno colon here\r\n\r\n',
  '/endless-header': endless('HTTP/1.1 200 OK\r\nX-Long: ', 'a'.repeat(65536)),
  '/head-unended': 'HTTP/1.1 200 OK\r\nX-A: 1\r\n',
  '/short': 'HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc',
  '/two-lengths': 'HTTP/1.1 200 OK\r\nContent-Length: 10\r\nContent-Length: 3\r\n\r\nabc',
  '/listed-lengths': 'HTTP/1.1 200 OK\r\nContent-Length: 3, 10\r\n\r\nabc',
  '/length-and-chunked': chunked('HTTP/1.1 200 OK\r\nContent-Length: 10\r\n', ''),
  '/head-length': 'HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n',
  '/not-modified': 'HTTP/1.1 304 Not Modified\r\nContent-Length: 10\r\n\r\n',
  // A length announced and overridden by the chunked coding: the body is five bytes.
  '/large-length': chunked(`HTTP/1.1 200 OK\r\nContent-Length: ${CAP}\r\n`, ''),
};
function rawServer(socket) {
  let request = '';
  socket.on('error', () => {});
  socket.on('data', (data) => {
    if (request.includes('\r\n\r\n')) return;
    request += data;
    if (!request.includes('\r\n\r\n')) return;
    const answer = RAW[request.split(' ')[1]] ?? 'HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n';
    if (typeof answer === 'function') answer(socket);
    else socket.end(answer);
  });
}

// The raw HTTP/2 servers, one port per scenario (the request's path is compressed on the wire):
// after the connection preface each answers the first request (stream 1) with the frames of its
// scenario. Header blocks are written with HPACK's static table and plain literals.
function frame(type, flags, stream, payload = Buffer.alloc(0)) {
  const head = Buffer.alloc(9);
  head.writeUIntBE(payload.length, 0, 3);
  head[3] = type;
  head[4] = flags;
  head.writeUInt32BE(stream, 5);
  return Buffer.concat([head, payload]);
}
const DATA = 0, HEADERS = 1, SETTINGS = 4, GOAWAY = 7;
const END_STREAM = 1, END_HEADERS = 4;
// ":status: 200", then literal fields by static-table name index (28 content-length, 46 location).
const STATUS_200 = Buffer.from([0x88]);
const field = (index, value) => Buffer.concat([Buffer.from([0x0f, index - 15, value.length]), Buffer.from(value)]);
const headers = (...fields) => frame(HEADERS, END_HEADERS, 1, Buffer.concat([STATUS_200, ...fields]));
const malformed = frame(SETTINGS, 0, 0, Buffer.alloc(5));  // a SETTINGS payload is a multiple of 6
const goaway = frame(GOAWAY, 0, 0, Buffer.from([0, 0, 0, 1, 0, 0, 0, 0]));
const H2 = {
  // Parts of an answer, written one after another a little apart; 'close' ends the connection.
  cut: [headers(), frame(DATA, 0, 1, Buffer.from('partial')), malformed],
  cutWithLength: [headers(field(28, '20')), frame(DATA, 0, 1, Buffer.from('partial')), malformed],
  whole: [headers(), frame(DATA, END_STREAM, 1, Buffer.from('whole'))],
  wholeThenGoaway: [Buffer.concat([headers(), frame(DATA, END_STREAM, 1, Buffer.from('whole')), goaway])],
  wholeThenClose: [headers(), frame(DATA, END_STREAM, 1, Buffer.from('whole')), 'close'],
  trailers: [headers(), frame(DATA, 0, 1, Buffer.from('whole')),
    frame(HEADERS, END_HEADERS | END_STREAM, 1, field(46, '/elsewhere'))],
};
const h2Server = (parts) => (socket) => {
  let received = Buffer.alloc(0);
  let at = 24;  // past the client's preface
  let answered = false;
  socket.on('error', () => {});
  socket.write(frame(SETTINGS, 0, 0));
  socket.on('data', (data) => {
    received = Buffer.concat([received, data]);
    while (!answered && received.length >= at + 9) {
      const length = received.readUIntBE(at, 3);
      const type = received[at + 3];
      if (received.length < at + 9 + length) return;
      if (type === SETTINGS && !(received[at + 4] & 1)) socket.write(frame(SETTINGS, 1, 0));
      if (type === HEADERS) {
        answered = true;
        const left = [...parts];
        const next = () => {
          const part = left.shift();
          if (part === 'close') socket.end();
          else if (part) socket.write(part, () => setTimeout(next, 30));
        };
        next();
      }
      at += 9 + length;
    }
  });
};

function listen(server) {
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server.address().port)));
}

(async () => {
  const ports = {
    http: await listen(http.createServer(handler)),
    https: await listen(https.createServer(good, handler)),
    h2: await listen(http2.createSecureServer({ ...good, allowHTTP1: true }, handler)),
    wrongName: await listen(https.createServer(wrong, handler)),
    raw: await listen(net.createServer(rawServer)),
    h2raw: {},
  };
  for (const [name, parts] of Object.entries(H2)) {
    ports.h2raw[name] = await listen(tls.createServer({ ...good, ALPNProtocols: ['h2'] }, h2Server(parts)));
  }
  process.stdout.write(JSON.stringify(ports) + '\n');
})();
