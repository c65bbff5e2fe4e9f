// The web form of a shared-item link, as "Copy link" gives it, opened in a browser: the service's
// page hands it to the program as a velloran://open/ link.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import vm from "node:vm";
import { TestService } from "./helpers.js";

let svc: TestService;
before(async () => {
  svc = await TestService.start();
});
after(() => svc.close());

/** Runs the page's script as a browser would at `hash`; answers where it sent the browser and what it shows. */
function openAt(page: string, hash: string) {
  const script = /<script>([^]*)<\/script>/.exec(page)![1]!;
  const elements: Record<string, { textContent: string; href: string; hidden: boolean }> = {
    text: { textContent: "", href: "", hidden: false },
    open: { textContent: "", href: "", hidden: true },
  };
  const location = { hash, href: `http://localhost:4000/app/${hash}` };
  vm.runInNewContext(script, { location, document: { getElementById: (id: string) => elements[id] } });
  return { went: location.href.startsWith("velloran:") ? location.href : null, offered: elements.open!.hidden ? null : elements.open!.href };
}

describe("the web form of a shared-item link", () => {
  it("is answered with a page that cannot be framed", async () => {
    for (const path of ["/app/", "/app"]) {
      const answer = await fetch(svc.service.url + path);
      assert.equal(answer.status, 200, path);
      assert.match(answer.headers.get("content-type")!, /^text\/html/);
      assert.equal(answer.headers.get("x-frame-options"), "DENY");
    }
  });

  it("hands the link to the program, and nothing else", async () => {
    const page = await (await fetch(`${svc.service.url}/app/`)).text();
    const ws = "0190a000-0000-7000-8000-0000000000e2";
    const item = "0190a000-0000-7000-8000-00000000aa01";
    const cases: [string, string | null][] = [
      [`#/open/${ws}/${item}`, `velloran://open/${ws}/${item}`],
      [`#/open/${ws}/${item}/`, `velloran://open/${ws}/${item}`],
      ["#/open/a%2Fb/c", "velloran://open/a%2Fb/c"],
      ["", null],
      [`#/open/${ws}`, null],
      [`#/open/${ws}/${item}/more`, null],
      [`#/open/${ws}/${item}?x=1`, null],
      ['#/open/a"><script>/b', null],
      ["#/open/a/b c", null],
      ["#/oauth2/callback", null],
    ];
    for (const [hash, link] of cases) {
      assert.deepEqual(openAt(page, hash), { went: link, offered: link }, hash);
    }
  });
});
