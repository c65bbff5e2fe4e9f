// The web form of a shared-item link, `/app/#/open/<workspace>/<item>`, which "Copy link" gives:
// a browser opens it here, and this page hands the link to the program as
// `velloran://open/<workspace>/<item>`. The part after "#" never reaches the server, so the page
// reads it itself.
import type { FastifyInstance } from "fastify";
import { sendPage } from "../http.js";

const handoffPage = `<!doctype html><html><head><meta charset="utf-8"><title>Open in Velloran</title></head>
<body style="font-family:sans-serif;max-width:420px;margin:80px auto">
<h1>Open in Velloran</h1>
<p id="text">This link is not a link to an item in Velloran.</p>
<p><a id="open" hidden>Open in Velloran</a></p>
<script>
// Each part as encodeURIComponent writes it, nothing else: the page never builds another kind of link.
const match = /^#\\/open\\/([A-Za-z0-9\\-_.!~*'()%]+)\\/([A-Za-z0-9\\-_.!~*'()%]+)\\/?$/.exec(location.hash);
if (match) {
  const link = "velloran://open/" + match[1] + "/" + match[2];
  const open = document.getElementById("open");
  open.href = link;
  open.hidden = false;
  document.getElementById("text").textContent = "Velloran opens the item. If it does not, open it here:";
  location.href = link;
}
</script></body></html>`;

export function linkRoutes(app: FastifyInstance): void {
  for (const url of ["/app", "/app/"]) app.get(url, async (_req, reply) => sendPage(reply, handoffPage));
}
