import { WorkspaceStore } from "../sync/workspaceStore";
import { ME, WS, plainCodec, type FakeItemService } from "../sync/workspaceStore.testkit";

/** A loaded workspace store of the test user over the service, with plain payloads and nothing kept on disk. */
export async function loadedStore(service: FakeItemService): Promise<WorkspaceStore> {
  const store = new WorkspaceStore({
    workspaceId: WS,
    userId: ME,
    api: service.api,
    keyRing: { get: () => null, current: () => null },
    ...plainCodec,
    persistence: null,
    retryEvents: null,
  });
  await store.load();
  return store;
}
