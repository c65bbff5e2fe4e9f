// Fills a user's workspace with the benchmark's items, as another device of that user would:
// signs in, opens the private key with the passphrase, the workspace key with it, and sends the
// items sealed under that key in batches of 100. Run with tsx:
//   tsx bench/startup/fillWorkspace.mts <service url> <email> <password> <passphrase> <workspace id> <items> [collections folders-each requests]
// Without the last three, a tenth of the items are collections and folders and the rest requests.
import { inThreadKeyOps } from "../../ui/src/crypto/keyOps";
import { KeyRing, openSealedWorkspaceKey } from "../../ui/src/crypto/keyRing";
import { loadCrypto } from "../../ui/src/crypto/sodium";
import { createApiClient } from "../../ui/src/shared/api/client";
import { memoryTokens } from "../../ui/src/shared/api/devService.testkit";
import { isMfaChallenge } from "../../ui/src/shared/api/mfaChallenge";
import { newId } from "../../ui/src/shared/variables/ids";
import { workspaceOps } from "../ui/workspaceFixture";

const [baseUrl, email, password, passphrase, workspaceId, count, collectionsArg, foldersArg, requestsArg] = process.argv.slice(2);
if (!baseUrl || !email || !password || !passphrase || !workspaceId || !count) throw new Error("usage: <url> <email> <password> <passphrase> <workspace id> <items>");
const items = Number(count);

await loadCrypto();
const tokens = memoryTokens();
const deviceId = newId();
const api = createApiClient({ baseUrl, tokenStore: tokens.store, deviceId: () => deviceId });
const session = await api.auth.login({ email, password, device: { deviceId, name: "Bench filler", platform: "linux", appVersion: "0.0.0" } });
if (isMfaChallenge(session)) throw new Error("unexpected two-factor challenge");
await tokens.store.setTokens(session.tokens);

const material = await api.keys.getMine();
const privateKey = await inThreadKeyOps.unwrapWithPassphrase(session.user.id, material, passphrase);
const keyRing = new KeyRing();
for (const { keyVersion, sealedKey } of (await api.workspaceKeys.getMine(workspaceId)).keys)
  keyRing.set(workspaceId, keyVersion, openSealedWorkspaceKey(sealedKey, material.publicKey, privateKey));

// Requests are of about 1 KB each; past the requests asked for, the items are examples of them.
const shape = collectionsArg
  ? { items, collections: Number(collectionsArg), foldersPerCollection: Number(foldersArg), requests: Number(requestsArg) }
  : { items, collections: Math.max(1, Math.round(items / 200)), foldersPerCollection: 9 };
const ops = workspaceOps(workspaceId, keyRing, shape);
for (let i = 0; i < ops.length; i += 100) {
  const { results } = await api.items.batch(workspaceId, ops.slice(i, i + 100));
  const refused = results.find((r) => r.status !== "ok");
  if (refused) throw new Error(`item refused: ${JSON.stringify(refused)}`);
}
console.log(`${ops.length} items in workspace ${workspaceId}`);
