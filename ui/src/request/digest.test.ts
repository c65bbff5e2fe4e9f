import { describe, expect, it } from "vitest";
import {
  answerDigestChallenge,
  buildDigestHeader,
  digestResponse,
  digestUri,
  NonceCounter,
  parseAuthParams,
  parseDigestChallenge,
  type DigestParams,
} from "./digest";

const rfc7616: Omit<DigestParams, "algorithm"> = {
  username: "Mufasa",
  password: "Circle of Life",
  method: "GET",
  uri: "/dir/index.html",
  realm: "http-auth@example.org",
  nonce: "7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v",
  qop: "auth",
  nc: "00000001",
  cnonce: "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ",
  opaque: "FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS",
};

describe("RFC vectors", () => {
  it.each<[string, DigestParams, string]>([
    [
      "RFC 2617 section 3.5",
      {
        username: "Mufasa",
        password: "Circle Of Life",
        method: "GET",
        uri: "/dir/index.html",
        realm: "testrealm@host.com",
        nonce: "dcd98b7102dd2f0e8b11d0f600bfb0c093",
        algorithm: "MD5",
        qop: "auth",
        nc: "00000001",
        cnonce: "0a4f113b",
        opaque: "5ccc069c403ebaf9f0171e9517f40e41",
      },
      "6629fae49393a05397450978507c4ef1",
    ],
    ["RFC 7616 section 3.9.1, MD5", { ...rfc7616, algorithm: "MD5" }, "8ca523f5e9506fed4657c9700eebdbec"],
    [
      "RFC 7616 section 3.9.1, SHA-256",
      { ...rfc7616, algorithm: "SHA-256" },
      "753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1",
    ],
  ])("%s", (_, params, response) => {
    expect(digestResponse(params)).toBe(response);
  });

  it("lays out the header of RFC 7616 in order", () => {
    expect(buildDigestHeader({ ...rfc7616, algorithm: "SHA-256" })).toBe(
      'Digest username="Mufasa", realm="http-auth@example.org", nonce="7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v", ' +
        'uri="/dir/index.html", algorithm=SHA-256, ' +
        'response="753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1", qop=auth, nc=00000001, ' +
        'cnonce="f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ", opaque="FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS"',
    );
  });

  it("computes the session variants and the form without qop", () => {
    const base = { ...rfc7616, qop: "", nc: "", cnonce: "", opaque: "" };
    expect(buildDigestHeader({ ...base, algorithm: "MD5" })).toMatch(/algorithm=MD5, response="[0-9a-f]{32}"$/);
    expect(digestResponse({ ...rfc7616, algorithm: "MD5-sess" })).not.toBe(digestResponse({ ...rfc7616, algorithm: "MD5" }));
    expect(digestResponse({ ...rfc7616, algorithm: "SHA-256-sess" })).toHaveLength(64);
  });
});

describe("parsing challenges", () => {
  it.each<[string, string, ReturnType<typeof parseDigestChallenge>]>([
    [
      "a Basic challenge before the Digest one",
      'Basic realm="b", Digest realm="d", nonce="n1", qop="auth,auth-int", opaque="o"',
      { realm: "d", nonce: "n1", qop: ["auth", "auth-int"], opaque: "o", algorithm: "MD5" },
    ],
    [
      "a Basic challenge after the Digest one",
      'Digest realm="d", nonce=n1, Basic realm="b"',
      { realm: "d", nonce: "n1", qop: [], opaque: "", algorithm: "MD5" },
    ],
    [
      "a comma and a scheme-like text inside a quoted realm",
      'Digest realm="Users, Admin area=x", nonce="n"',
      { realm: "Users, Admin area=x", nonce: "n", qop: [], opaque: "", algorithm: "MD5" },
    ],
    [
      "escaped quotes and an algorithm in odd case",
      'digest realm="say \\"hi\\"", nonce="n", algorithm=md5-SESS, qop=" Auth , "',
      { realm: 'say "hi"', nonce: "n", qop: ["auth"], opaque: "", algorithm: "MD5-sess" },
    ],
    ["no nonce", 'Digest realm="d"', undefined],
    ["an empty nonce", 'Digest realm="d", nonce=""', undefined],
    ["algorithm SHA-512", 'Digest nonce="n", algorithm=SHA-512', undefined],
    ["a Basic challenge only", 'Basic realm="Digest x"', undefined],
    ["the word without parameters", "XDigest nonce=n", undefined],
  ])("%s", (_, header, challenge) => {
    expect(parseDigestChallenge(header)).toEqual(challenge);
  });

  it("keeps the first of repeated parameters and lower-cases names", () => {
    expect(Object.fromEntries(parseAuthParams('Realm="a", realm="b", NONCE = x'))).toEqual({ realm: "a", nonce: "x" });
  });
});

describe("answering challenges", () => {
  const challenge = (qop: string[]) => ({ realm: "r", nonce: "n", qop, opaque: "", algorithm: "MD5" as const });
  const creds = { username: "u", password: "p" };

  it.each<[string, string[], RegExp | undefined]>([
    ["auth out of auth and auth-int", ["auth", "auth-int"], /qop=auth, nc=00000001, cnonce="[0-9a-f]{16}"$/],
    ["no qop, without qop, nc and cnonce", [], /response="[0-9a-f]{32}"$/],
    ["auth-int alone: not answered", ["auth-int"], undefined],
  ])("%s", (_, qop, pattern) => {
    const header = answerDigestChallenge(challenge(qop), creds, "GET", "http://h/x?y=1", new NonceCounter());
    if (pattern) expect(header).toMatch(pattern);
    else expect(header).toBeUndefined();
  });

  it("escapes quotes and backslashes in the header", () => {
    const header = answerDigestChallenge({ ...challenge([]), realm: 'a"b\\c' }, creds, "GET", "http://h/");
    expect(header).toContain('realm="a\\"b\\\\c"');
  });

  it.each([
    ["http://h/dir/index.html?a=1&b", "/dir/index.html?a=1&b"],
    ["http://h/p?", "/p"],
    ["http://h", "/"],
    ["http://h/a b", "/a%20b"],
    ["not a url", "/"],
  ])("the uri of %s is %s", (url, uri) => {
    expect(digestUri(url)).toBe(uri);
  });
});

describe("nonce counts", () => {
  it("count up per nonce and forget the least recently used beyond the limit", () => {
    const counter = new NonceCounter(500);
    expect(counter.next("a")).toBe("00000001");
    expect(counter.next("a")).toBe("00000002");
    for (let i = 0; i < 499; i++) counter.next(`n${i}`);
    counter.next("a"); // a is now the newest; n0 the oldest
    counter.next("n-new"); // the 501st distinct nonce
    expect(counter.next("a")).toBe("00000004");
    expect(counter.next("n0")).toBe("00000001");
    expect(counter.next("n1")).toBe("00000001");
  });

  it("writes counts as hexadecimal", () => {
    const counter = new NonceCounter();
    for (let i = 0; i < 15; i++) counter.next("x");
    expect(counter.next("x")).toBe("00000010");
  });
});
