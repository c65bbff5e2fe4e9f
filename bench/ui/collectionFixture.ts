// The large collection the import benchmarks share: a generated Postman v2.1 collection of
// 10,000 requests in 500 folders (20 requests each, every tenth with a saved response).

export const FOLDERS = 500;
export const PER_FOLDER = 20;

export function generatedCollection(): string {
  const item = Array.from({ length: FOLDERS }, (_, f) => ({
    name: `Resource ${f}`,
    description: `Endpoints of resource ${f}.`,
    item: Array.from({ length: PER_FOLDER }, (_, r) => ({
      name: `Operation ${f}.${r}`,
      event: [{ listen: "test", script: { exec: ["pm.test('ok', () => pm.response.to.have.status(200));"] } }],
      request: {
        method: r % 2 ? "POST" : "GET",
        header: [
          { key: "Accept", value: "application/json" },
          { key: "X-Trace", value: "{{trace}}", disabled: true },
        ],
        url: {
          raw: `{{baseUrl}}/resource${f}/:id/op${r}?page=1&size=20`,
          host: ["{{baseUrl}}"],
          path: [`resource${f}`, ":id", `op${r}`],
          query: [{ key: "page", value: "1" }, { key: "size", value: "20" }],
          variable: [{ key: "id", value: String(r) }],
        },
        body: r % 2 ? { mode: "raw", raw: JSON.stringify({ name: `item ${r}`, tags: ["a", "b"] }), options: { raw: { language: "json" } } } : undefined,
      },
      response:
        r % 10 === 0
          ? [{ name: "OK", code: 200, status: "OK", header: [{ key: "Content-Type", value: "application/json" }], body: '{"ok":true}' }]
          : [],
    })),
  }));
  return JSON.stringify({
    info: { name: "Generated", schema: "https://schema.getpostman.com/json/collection/v2.1.0/collection.json" },
    auth: { type: "bearer", bearer: [{ key: "token", value: "{{token}}" }] },
    variable: [{ key: "baseUrl", value: "https://api.test" }],
    item,
  });
}
