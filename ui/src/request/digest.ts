import { md5 } from "@noble/hashes/legacy.js";
import { sha256 } from "@noble/hashes/sha2.js";
import { bytesToHex, utf8ToBytes } from "@noble/hashes/utils.js";
import { DIGEST_ALGORITHMS, type DigestAlgorithm } from "../shared/records/enums";

// HTTP Digest access authentication (RFC 7616, and RFC 2617 servers without qop): parsing a
// challenge, computing the response and laying out the Authorization header.

export interface DigestChallenge {
  realm: string;
  nonce: string;
  /** Lower-case tokens offered by the server. */
  qop: string[];
  opaque: string;
  algorithm: DigestAlgorithm;
}

export interface DigestParams {
  username: string;
  password: string;
  method: string;
  uri: string;
  realm: string;
  nonce: string;
  algorithm: DigestAlgorithm;
  /** One token, or "" for none. */
  qop: string;
  nc: string;
  cnonce: string;
  opaque: string;
}

export interface DigestCredentials {
  username: string;
  password: string;
}

export const NONCE_COUNT_LIMIT = 500;

/** How many requests each nonce has answered, the least recently used nonce dropped first. */
export class NonceCounter {
  private readonly counts = new Map<string, number>();
  constructor(private readonly limit = NONCE_COUNT_LIMIT) {}

  next(nonce: string): string {
    const count = (this.counts.get(nonce) ?? 0) + 1;
    this.counts.delete(nonce);
    this.counts.set(nonce, count);
    if (this.counts.size > this.limit) {
      const oldest = this.counts.keys().next().value;
      if (oldest !== undefined) this.counts.delete(oldest);
    }
    return count.toString(16).padStart(8, "0");
  }
}

/** One table for the whole interface, shared by all tabs and requests. */
const nonceCounts = new NonceCounter();

export function nextNonceCount(nonce: string): string {
  return nonceCounts.next(nonce);
}

export function newCnonce(): string {
  return bytesToHex(crypto.getRandomValues(new Uint8Array(8)));
}

const AUTH_PARAM = /([A-Za-z0-9_-]+)[ \t]*=[ \t]*(?:"((?:[^"\\]|\\.)*)"|([^\s,]*))/g;

/** Parameters of a challenge; names lower-cased, the first of a repeated name counts. */
export function parseAuthParams(text: string): Map<string, string> {
  const params = new Map<string, string>();
  for (const match of text.matchAll(AUTH_PARAM)) {
    const name = (match[1] ?? "").toLowerCase();
    const value = match[2] !== undefined ? match[2].replace(/\\(.)/gs, "$1") : (match[3] ?? "");
    if (!params.has(name)) params.set(name, value);
  }
  return params;
}

const DIGEST_WORD = /(^|[\s,])Digest\s/i;
// Where the next challenge of the same header starts: a comma, a scheme name and a parameter.
// Quoted strings are matched too, so that a comma inside one never ends the challenge.
const NEXT_CHALLENGE = /"(?:[^"\\]|\\.)*"|,[ \t]*[A-Za-z][A-Za-z0-9_-]*\s+[A-Za-z0-9_-]+[ \t]*=/g;

/** The Digest challenge of one WWW-Authenticate header value, or nothing. */
export function parseDigestChallenge(value: string): DigestChallenge | undefined {
  const found = DIGEST_WORD.exec(value);
  if (!found) return undefined;
  let text = value.slice(found.index + found[1]!.length).replace(/^Digest\s+/i, "");
  for (const match of text.matchAll(NEXT_CHALLENGE)) {
    if (match[0].startsWith(",")) {
      text = text.slice(0, match.index);
      break;
    }
  }
  const params = parseAuthParams(text);
  const nonce = params.get("nonce") ?? "";
  if (nonce === "") return undefined;
  const wanted = (params.get("algorithm") ?? "MD5").toLowerCase();
  const algorithm = DIGEST_ALGORITHMS.find((name) => name.toLowerCase() === wanted);
  if (!algorithm) return undefined;
  const qop = (params.get("qop") ?? "")
    .split(",")
    .map((token) => token.trim().toLowerCase())
    .filter((token) => token !== "");
  return { realm: params.get("realm") ?? "", nonce, qop, opaque: params.get("opaque") ?? "", algorithm };
}

/** Path and query of the URL as the URL Standard gives them; "/" when it does not parse. */
export function digestUri(url: string): string {
  try {
    const parsed = new URL(url);
    return parsed.pathname + parsed.search;
  } catch {
    return "/";
  }
}

export function digestHash(algorithm: DigestAlgorithm, text: string): string {
  const hash = algorithm.startsWith("SHA-256") ? sha256 : md5;
  return bytesToHex(hash(utf8ToBytes(text)));
}

export function digestResponse(p: DigestParams): string {
  const h = (text: string) => digestHash(p.algorithm, text);
  let ha1 = h(`${p.username}:${p.realm}:${p.password}`);
  if (p.algorithm.endsWith("-sess")) ha1 = h(`${ha1}:${p.nonce}:${p.cnonce}`);
  const ha2 = h(`${p.method}:${p.uri}`);
  return p.qop !== ""
    ? h(`${ha1}:${p.nonce}:${p.nc}:${p.cnonce}:${p.qop}:${ha2}`)
    : h(`${ha1}:${p.nonce}:${ha2}`);
}

function quoted(value: string): string {
  return `"${value.replace(/["\\]/g, "\\$&")}"`;
}

export function buildDigestHeader(p: DigestParams): string {
  const parts = [
    `username=${quoted(p.username)}`,
    `realm=${quoted(p.realm)}`,
    `nonce=${quoted(p.nonce)}`,
    `uri=${quoted(p.uri)}`,
    `algorithm=${p.algorithm}`,
    `response=${quoted(digestResponse(p))}`,
  ];
  if (p.qop !== "") parts.push(`qop=${p.qop}`, `nc=${p.nc}`, `cnonce=${quoted(p.cnonce)}`);
  if (p.opaque !== "") parts.push(`opaque=${quoted(p.opaque)}`);
  return `Digest ${parts.join(", ")}`;
}

/** The Authorization value answering a challenge, or nothing when it offers only qops we lack. */
export function answerDigestChallenge(
  challenge: DigestChallenge,
  credentials: DigestCredentials,
  method: string,
  url: string,
  counter: NonceCounter = nonceCounts,
): string | undefined {
  let qop = "";
  if (challenge.qop.length > 0) {
    if (!challenge.qop.includes("auth")) return undefined;
    qop = "auth";
  }
  return buildDigestHeader({
    ...credentials,
    method,
    uri: digestUri(url),
    realm: challenge.realm,
    nonce: challenge.nonce,
    algorithm: challenge.algorithm,
    qop,
    nc: qop ? counter.next(challenge.nonce) : "",
    cnonce: qop ? newCnonce() : "",
    opaque: challenge.opaque,
  });
}
