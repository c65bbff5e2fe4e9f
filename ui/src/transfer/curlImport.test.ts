import { describe, expect, it } from "vitest";
import type { RequestPayload } from "../shared/records/requestPayload";
import { importCurl, isCurlCommand } from "./curlImport";
import { commandWords, joinCommandLines } from "./curlWords";

function request(command: string): RequestPayload {
  const result = importCurl(command);
  expect(result.kind).toBe("request");
  expect(result.items).toHaveLength(1);
  expect(result.items[0]).toMatchObject({ type: "request", parentId: null, sortKey: "a0" });
  return result.items[0]!.payload as RequestPayload;
}
const pairs = (rows: { key: string; value: string }[]) => rows.map((r) => [r.key, r.value]);

describe("recognising a command", () => {
  it.each([
    ["curl https://x", true],
    ["  \n CURL\thttps://x", true],
    ["curl.exe https://x", true],
    ["Curl.EXE -s https://x", true],
    ["curl", false],
    ["curlx https://x", false],
    ["https://x", false],
    ["# curl https://x", false],
  ])("%j is a cURL command: %s", (text, expected) => {
    expect(isCurlCommand(text)).toBe(expected);
  });
});

describe("splitting into words", () => {
  it.each([
    ["continued lines", "curl -H 'A: 1' \\\n  -H 'B: 2' \\\r\n  https://x", ["curl", "-H", "A: 1", "-H", "B: 2", "https://x"]],
    ["single quotes keep their content", `curl 'a "b" \\n $X'`, ["curl", 'a "b" \\n $X']],
    ["double quotes escape only \" \\ and $", 'curl "a\\"b\\\\c\\$d\\e"', ["curl", 'a"b\\c$d\\e']],
    ["a backslash outside quotes keeps the next character", "curl a\\ b\\'c", ["curl", "a b'c"]],
    ["C-style escapes in $'...'", "curl $'line\\none\\t\\x41\\''", ["curl", "line\none\tA'"]],
    ["variables are kept, not expanded", 'curl $HOST "${TOKEN}/x" $', ["curl", "$HOST", "$TOKEN/x", "$"]],
    ["glob patterns are kept as text", "curl https://x/?a=1 *.json", ["curl", "https://x/?a=1", "*.json"]],
    ["a comment is dropped", "curl https://x # the rest -H 'A: 1'", ["curl", "https://x"]],
    ["a pipe ends the command", "curl -s https://x | jq . -H 'A: 1'", ["curl", "-s", "https://x"]],
    ["a semicolon ends the command", "curl https://x; curl https://y", ["curl", "https://x"]],
    ["&& ends the command", "curl https://x && echo done", ["curl", "https://x"]],
    ["a redirection ends the command", "curl https://x > out.json -H 'A: 1'", ["curl", "https://x"]],
    ["an empty quoted word stays a word", "curl -d '' https://x", ["curl", "-d", "", "https://x"]],
    ["a # inside a word is no comment", "curl -# http://x/#top", ["curl", "-#", "http://x/#top"]],
    ["a redirection's digits end the command", "curl https://x 2>/dev/null -v", ["curl", "https://x"]],
    ["quotes may join within one word", `curl a'b c'"d e"$'\\t'`, ["curl", "ab cd e\t"]],
  ])("%s", (_name, text, words) => {
    expect(commandWords(text)).toEqual(words);
  });

  it.each([
    ["caret continuations and escaped quotes", 'curl ^"https://x/a?b=1^&c=2^" ^\r\n  -H ^"Accept: */*^" ^\n  --data-raw ^"^{^\\^"a^\\^":1^}^"'],
    ["a caret at the end of the text", 'curl ^"https://x/a?b=1^&c=2^" -H ^"Accept: */*^" --data-raw ^"^{^\\^"a^\\^":1^}^" ^'],
  ])("Windows command lines: %s", (_name, text) => {
    expect(commandWords(text)).toEqual(["curl", "https://x/a?b=1&c=2", "-H", "Accept: */*", "--data-raw", '{"a":1}']);
  });

  it("leaves carets alone in a POSIX command", () => {
    expect(joinCommandLines("curl 'https://x/^a' -d 'x^y'")).toBe("curl 'https://x/^a' -d 'x^y'");
  });

  it("reads a continued command like the same command on one line", () => {
    const oneLine = "curl -X POST -H 'Content-Type: application/json' -d '{\"a\":1}' https://api.test/items";
    const posix = "curl -X POST \\\n  -H 'Content-Type: application/json' \\\n  -d '{\"a\":1}' \\\n  https://api.test/items";
    const cmd = 'curl -X POST ^\r\n  -H ^"Content-Type: application/json^" ^\r\n  -d ^"^{\\^"a\\^":1^}^" ^\r\n  https://api.test/items';
    const strip = (p: RequestPayload) => ({ ...p, headers: pairs(p.headers), params: [], pathVariables: [], body: { ...p.body } });
    expect(strip(request(posix))).toEqual(strip(request(oneLine)));
    expect(strip(request(cmd))).toEqual(strip(request(oneLine)));
  });
});

describe("edge cases", () => {
  it("reads a JSON POST with --data-raw as a raw JSON body", () => {
    const r = request(`curl -X POST https://api.test/users -H 'Content-Type: application/json' --data-raw '{"name":"Ada"}'`);
    expect(r).toMatchObject({ method: "POST", url: "https://api.test/users", name: "/users" });
    expect(r.body).toMatchObject({ mode: "raw", raw: '{"name":"Ada"}', rawLanguage: "json" });
    expect(pairs(r.headers)).toEqual([["Content-Type", "application/json"]]);
  });

  it("reads data parts as a URL-encoded POST, or with -G as query parameters of a GET", () => {
    const post = request("curl https://api.test/search -d a=1 -d b=2");
    expect(post.method).toBe("POST");
    expect(post.body.mode).toBe("urlencoded");
    expect(pairs(post.body.urlencoded)).toEqual([["a", "1"], ["b", "2"]]);

    const get = request("curl -G https://api.test/search -d a=1 -d b=2");
    expect(get).toMatchObject({ method: "GET", url: "https://api.test/search?a=1&b=2", body: { mode: "none" } });
    expect(pairs(get.params)).toEqual([["a", "1"], ["b", "2"]]);
    expect(request("curl --get 'https://api.test/s?x=0' -d a=1").url).toBe("https://api.test/s?x=0&a=1");
  });

  it("reads -d @file as a binary body of that file, with a warning", () => {
    const result = importCurl("curl https://api.test/upload -d @payload.json");
    const r = result.items[0]!.payload as RequestPayload;
    expect(r.method).toBe("POST");
    expect(r.body).toMatchObject({ mode: "binary", binary: { filePath: "payload.json" } });
    expect(result.warnings).toEqual(["Bodies read from a file (-d @file) are sent as that file."]);
  });

  it.each([
    ["-u alice", { type: "basic", username: "alice", password: "" }],
    ["-u 'alice:s3:cr:et'", { type: "basic", username: "alice", password: "s3:cr:et" }],
    ["--user sk_test_123:", { type: "basic", username: "sk_test_123", password: "" }],
    ["--oauth2-bearer tok -u a:b", { type: "bearer", token: "tok" }],
    ["", { type: "inherit" }],
  ])("authorization from %j", (option, auth) => {
    expect(request(`curl ${option} https://api.test/`).auth).toEqual(auth);
  });

  it("reads clusters of short options", () => {
    const r = request("curl -sSLk -XPUT -H'X-A: 1' -dkey=v https://api.test/x");
    expect(r).toMatchObject({ method: "PUT", settings: { followRedirects: true, verifySsl: false } });
    expect(pairs(r.headers)).toEqual([["X-A", "1"]]);
    expect(pairs(r.body.urlencoded)).toEqual([["key", "v"]]);
    expect(request("curl -Lm 2.5 https://api.test/").settings).toMatchObject({ followRedirects: true, timeoutMs: 2500 });
  });

  it.each([
    ["--max-time 0.5", { timeoutMs: 500 }],
    ["--max-time 1000", { timeoutMs: 600_000 }],
    ["-m 0.0001", { timeoutMs: 1 }],
    ["-m 0", { timeoutMs: null }],
    ["-m soon", { timeoutMs: null }],
    ["-m ''", { timeoutMs: null }],
    ["--max-redirs 99", { maxRedirects: 50 }],
    ["--max-redirs 0", { maxRedirects: 0 }],
    ["--max-redirs -1", { maxRedirects: 10 }],
    ["--max-redirs 2.5", { maxRedirects: 10 }],
    ["", { timeoutMs: null, maxRedirects: 10, followRedirects: false, verifySsl: true }],
  ])("settings from %j", (option, settings) => {
    expect(request(`curl ${option} https://api.test/`).settings).toMatchObject(settings);
  });

  it("ends the command at a pipe", () => {
    const r = request("curl -s https://api.test/items | jq '.[0]' -H 'X: y'");
    expect(r).toMatchObject({ url: "https://api.test/items", headers: [] });
  });
});

describe("options", () => {
  it.each([
    ["'X-Empty;'", [["X-Empty", ""]]],
    ["'  Accept :  text/html  '", [["Accept", "text/html"]]],
    ["'X-Time: 10:30'", [["X-Time", "10:30"]]],
    ["'X-Gone:'", []],
    ["': no name'", []],
    ["'no colon'", []],
    ["';'", []],
  ])("header %s", (header, expected) => {
    expect(pairs(request(`curl -H ${header} https://api.test/`).headers)).toEqual(expected);
  });

  it("adds header rows for the user agent, referer and cookies", () => {
    const result = importCurl("curl -A 'Agent/1' -e https://from.test/ -b 'a=1; b=2' -b cookies.txt https://api.test/");
    expect(pairs((result.items[0]!.payload as RequestPayload).headers)).toEqual([
      ["User-Agent", "Agent/1"],
      ["Referer", "https://from.test/"],
      ["Cookie", "a=1; b=2"],
    ]);
    expect(result.warnings).toEqual(["Cookie files (-b file) were left out."]);
  });

  it.each([
    ["-X delete", "DELETE", []],
    ["-X PROPFIND", "GET", ["Method PROPFIND isn't supported; imported as GET."]],
    ["-I", "HEAD", []],
    ["-I -X OPTIONS", "OPTIONS", []],
    ["-T file.bin", "PUT", []],
    ["-X POST -T file.bin", "POST", []],
    ["-T file.bin -X PATCH", "PATCH", []],
    ["-F a=1", "POST", []],
    ["-G -d a=1 -X DELETE", "DELETE", []],
  ])("method from %j", (options, method, expectedWarnings) => {
    const result = importCurl(`curl ${options} https://api.test/`);
    expect((result.items[0]!.payload as RequestPayload).method).toBe(method);
    expect(result.warnings).toEqual(expectedWarnings);
  });

  it.each([
    ["--data-urlencode 'q=a b&c'", "q=a+b%26c"],
    ["--data-urlencode 'a b'", "a+b"],
    ["--data-urlencode '=x=y'", "x%3Dy"],
    ["--data-urlencode 'we ird=é'", "we ird=%C3%A9"],
  ])("%s gives the data %j", (option, data) => {
    expect(request(`curl -H 'Content-Type: text/plain' ${option} https://api.test/`).body.raw).toBe(data);
  });

  it.each(["--data-urlencode name@file.txt", "--data-urlencode @file.txt"])("leaves out %s with a warning", (option) => {
    const result = importCurl(`curl ${option} https://api.test/`);
    expect((result.items[0]!.payload as RequestPayload).body.mode).toBe("none");
    expect(result.warnings).toEqual(["--data-urlencode values read from files were left out."]);
  });

  it("decodes URL-encoded data into rows, keeping what does not decode", () => {
    const r = request("curl --data-urlencode 'q=a b&c' -d 'x=%E2%82%AC' -d 'bad=%E2%8' -d 'p=1+1' https://api.test/");
    expect(pairs(r.body.urlencoded)).toEqual([["q", "a b&c"], ["x", "€"], ["bad", "%E2%8"], ["p", "1 1"]]);
  });

  it.each([
    ["data that is not name=value pairs", "-d 'just text'", { mode: "raw", raw: "just text", rawLanguage: "text" }],
    ["JSON data without a content type", `-d '{"a":1}'`, { mode: "raw", raw: '{"a":1}', rawLanguage: "json" }],
    ["pairs with another content type", "-H 'Content-Type: text/plain' -d a=1", { mode: "raw", raw: "a=1", rawLanguage: "text" }],
    ["pairs with the form content type", "-H 'content-type: application/x-www-form-urlencoded; charset=utf-8' -d a=1", { mode: "urlencoded" }],
    ["an XML body", "-H 'Content-Type: application/xml' --data-binary '<a/>'", { mode: "raw", raw: "<a/>", rawLanguage: "xml" }],
    ["--data-raw keeps a leading @", "--data-raw '@not-a-file'", { mode: "raw", raw: "@not-a-file" }],
    ["--data-binary @file", "--data-binary @img.png", { mode: "binary", binary: { filePath: "img.png" } }],
    ["--upload-file", "-T ./big.iso", { mode: "binary", binary: { filePath: "./big.iso" } }],
    ["form rows win over data", "-F a=1 -d b=2", { mode: "formdata" }],
  ])("body: %s", (_name, options, body) => {
    expect(request(`curl ${options} https://api.test/`).body).toMatchObject(body);
  });

  it("reads --json parts joined as one raw JSON body with its headers", () => {
    const r = request(`curl --json '{"a":' --json '1}' https://api.test/`);
    expect(r).toMatchObject({ method: "POST", body: { mode: "raw", raw: '{"a":1}', rawLanguage: "json" } });
    expect(pairs(r.headers)).toEqual([["Content-Type", "application/json"], ["Accept", "application/json"]]);
    const own = request("curl -H 'Content-Type: application/vnd.api+json' -H 'accept: */*' --json @body.json https://api.test/");
    expect(pairs(own.headers)).toEqual([["Content-Type", "application/vnd.api+json"], ["accept", "*/*"]]);
    expect(own.body).toMatchObject({ mode: "binary", binary: { filePath: "body.json" } });
    const empty = request("curl -H 'Content-Type;' --json 'a=1' https://api.test/");
    expect(pairs(empty.headers)).toEqual([["Content-Type", ""], ["Content-Type", "application/json"], ["Accept", "application/json"]]);
    expect(empty.body).toMatchObject({ mode: "raw", rawLanguage: "json" });
  });

  it("reads form rows: text, files, content types, literal --form-string", () => {
    const result = importCurl(
      "curl -F name=Ada -F 'photo=@me.jpg;type=image/jpeg' -F 'doc=@a.pdf;filename=b.pdf' -F 'note=<notes.txt' " +
        "-F 'meta={\"a\":1};type=application/json' -F 'raw=a;b' --form-string 'lit=@x;type=y' -F =nameless -F novalue https://api.test/",
    );
    const rows = (result.items[0]!.payload as RequestPayload).body.formdata.map(({ key, value, kind, filePath, contentType }) => ({
      key, value, kind, filePath, contentType,
    }));
    expect(rows).toEqual([
      { key: "name", value: "Ada", kind: "text", filePath: null, contentType: "" },
      { key: "photo", value: "", kind: "file", filePath: "me.jpg", contentType: "image/jpeg" },
      { key: "doc", value: "", kind: "file", filePath: "a.pdf", contentType: "" },
      { key: "note", value: "", kind: "text", filePath: null, contentType: "" },
      { key: "meta", value: '{"a":1}', kind: "text", filePath: null, contentType: "application/json" },
      { key: "raw", value: "a;b", kind: "text", filePath: null, contentType: "" },
      { key: "lit", value: "@x;type=y", kind: "text", filePath: null, contentType: "" },
    ]);
    expect(result.warnings).toEqual(["Form fields read from files (name=<file) were imported as empty text fields."]);
  });

  it("warns about proxies and client certificates and reads past other options", () => {
    const result = importCurl(
      "curl -x http://proxy:3128 --cert c.pem --key k.pem -o out.txt -w '%{http_code}' --retry 3 --connect-timeout 5 " +
        "--cacert ca.pem --resolve h:443:1.2.3.4 -c jar -r 0-99 -K cfg --compressed -v -i -# --http2 https://api.test/",
    );
    expect((result.items[0]!.payload as RequestPayload).url).toBe("https://api.test/");
    expect(result.warnings).toEqual(["Proxies (-x) aren’t supported; the request goes direct.", "Client certificates (--cert/--key) aren’t supported yet."]);
  });

  it("takes the first plain word as the URL, and --url in place of an earlier one", () => {
    expect(request("curl https://a.test/ https://b.test/").url).toBe("https://a.test/");
    expect(request("curl https://a.test/ --url https://b.test/").url).toBe("https://b.test/");
    expect(request("curl --url https://b.test/ https://a.test/").url).toBe("https://b.test/");
    // --name=value is not split, so --url=... is a switch and the next word is the URL.
    expect(request("curl --url=https://a.test/ https://b.test/").url).toBe("https://b.test/");
    // An unknown short letter reads nothing; the lone - is a plain word.
    expect(request("curl -Z - https://b.test/").url).toBe("-");
  });

  it.each([
    ["https://api.test/v1/users/:id?page=2#top", "/v1/users/:id"],
    ["https://api.test/", "api.test/"],
    ["api.test", "api.test"],
    ["'  '", "Imported request"],
  ])("names a request of %s %j", (url, name) => {
    expect(request(`curl ${url}`).name).toBe(name);
  });

  it("fills parameters and path variables from the URL", () => {
    const r = request("curl 'https://api.test/users/:id/files/:file?sort=asc&q'");
    expect(pairs(r.params)).toEqual([["sort", "asc"], ["q", ""]]);
    expect(pairs(r.pathVariables)).toEqual([["id", ""], ["file", ""]]);
  });
});

describe("refusals", () => {
  it.each([
    ["wget https://x", "Not a cURL command."],
    ["curl -s -H 'A: 1'", "The cURL command has no URL."],
    ["curl -X", "The cURL command has no URL."],
    [`curl https://x/${"a".repeat(8200)}`, expect.stringMatching(/^Skipped request ".*": url .+\.$/)],
  ])("%j", (command, message) => {
    expect(() => importCurl(command.slice(0, 9000))).toThrow(expect.objectContaining({ name: "ImportError", message }));
  });
});

describe("commands as documentation and browsers write them", () => {
  it("a browser's copy for a POSIX shell", () => {
    const r = request(
      `curl 'https://api.test/graphql?op=List' \\
  -H 'accept: */*' \\
  -H 'accept-language: en-GB,en;q=0.9' \\
  -H 'content-type: application/json' \\
  -b 'session=abc; theme=dark' \\
  -H 'origin: https://app.test' \\
  -H 'user-agent: Mozilla/5.0 (X11; Linux x86_64)' \\
  --data-raw $'{"query":"{ it\\'s }","n":1}' \\
  --compressed`,
    );
    expect(r).toMatchObject({ method: "POST", url: "https://api.test/graphql?op=List", name: "/graphql" });
    expect(r.body).toMatchObject({ mode: "raw", rawLanguage: "json", raw: `{"query":"{ it's }","n":1}` });
    expect(pairs(r.headers)).toEqual([
      ["accept", "*/*"],
      ["accept-language", "en-GB,en;q=0.9"],
      ["content-type", "application/json"],
      ["Cookie", "session=abc; theme=dark"],
      ["origin", "https://app.test"],
      ["user-agent", "Mozilla/5.0 (X11; Linux x86_64)"],
    ]);
  });

  it("a browser's copy for cmd", () => {
    const r = request(
      'curl ^"https://api.test/items?page=1^&size=20^" ^\r\n' +
        '  -H ^"accept: application/json, text/plain, */*^" ^\r\n' +
        '  -H ^"content-type: application/json;charset=UTF-8^" ^\r\n' +
        '  --data-raw ^"^{^\\^"name^\\^":^\\^"a b^\\^"^}^" ^\r\n' +
        "  --compressed",
    );
    expect(r).toMatchObject({ method: "POST", url: "https://api.test/items?page=1&size=20" });
    expect(r.body).toMatchObject({ mode: "raw", rawLanguage: "json", raw: '{"name":"a b"}' });
    expect(pairs(r.headers)).toEqual([["accept", "application/json, text/plain, */*"], ["content-type", "application/json;charset=UTF-8"]]);
  });

  it("a payments API's documentation: basic user with a trailing colon and form data", () => {
    const r = request(`curl https://api.pay.test/v1/charges \\
  -u sk_test_4eC39HqLyjWDarjtT1zdp7dc: \\
  -d amount=2000 \\
  -d currency=usd \\
  -d "metadata[order_id]"=6735 \\
  -d description="My First Test Charge (created for API docs)"`);
    expect(r).toMatchObject({ method: "POST", auth: { type: "basic", username: "sk_test_4eC39HqLyjWDarjtT1zdp7dc", password: "" } });
    expect(r.body.mode).toBe("urlencoded");
    expect(pairs(r.body.urlencoded)).toEqual([
      ["amount", "2000"],
      ["currency", "usd"],
      ["metadata[order_id]", "6735"],
      ["description", "My First Test Charge (created for API docs)"],
    ]);
  });

  it("a code host's documentation: double-quoted headers with placeholders and a JSON body", () => {
    const r = request(`curl -L \\
  -X POST \\
  -H "Accept: application/vnd.host+json" \\
  -H "Authorization: Bearer <YOUR-TOKEN>" \\
  -H "X-Api-Version: 2022-11-28" \\
  https://api.host.test/repos/OWNER/REPO/issues \\
  -d '{"title":"Found a bug","labels":["bug"]}'`);
    expect(r).toMatchObject({ method: "POST", url: "https://api.host.test/repos/OWNER/REPO/issues", settings: { followRedirects: true } });
    expect(r.body).toMatchObject({ mode: "raw", rawLanguage: "json" });
    expect(pairs(r.headers)[1]).toEqual(["Authorization", "Bearer <YOUR-TOKEN>"]);
  });

  it("a tutorial's command with shell variables and a multipart upload", () => {
    const r = request(`curl -s -X POST "$API_URL/v1/files" -H "Authorization: Bearer $TOKEN" -F purpose=fine-tune -F file="@mydata.jsonl"`);
    expect(r.url).toBe("$API_URL/v1/files");
    expect(pairs(r.headers)).toEqual([["Authorization", "Bearer $TOKEN"]]);
    expect(r.body.formdata.map((f) => [f.key, f.kind, f.filePath])).toEqual([["purpose", "text", null], ["file", "file", "mydata.jsonl"]]);
  });
});
