import { KeyMaterialError } from "./errors";
import { fromBase64, randomBytes, toBase64, wipe } from "./bytes";
import type { WorkspaceKeys } from "./envelope";
import { plainForms, sodiumIfLoaded } from "./sodium";

export const WORKSPACE_KEY_BYTES = 32;

export interface CurrentKey {
  keyVersion: number;
  key: Uint8Array;
}

/**
 * Workspace keys by workspace and key version. Keys are held as given, not copied, so wiping
 * reaches every array handed out.
 */
export class KeyRing implements WorkspaceKeys {
  private readonly keys = new Map<string, Map<number, Uint8Array>>();

  set(workspaceId: string, keyVersion: number, key: Uint8Array): void {
    let versions = this.keys.get(workspaceId);
    if (!versions) this.keys.set(workspaceId, (versions = new Map()));
    const previous = versions.get(keyVersion);
    if (previous && previous !== key) wipe(previous);
    versions.set(keyVersion, key);
  }

  get(workspaceId: string, keyVersion: number): Uint8Array | null {
    return this.keys.get(workspaceId)?.get(keyVersion) ?? null;
  }

  has(workspaceId: string): boolean {
    return (this.keys.get(workspaceId)?.size ?? 0) > 0;
  }

  current(workspaceId: string): CurrentKey | null {
    let best: CurrentKey | null = null;
    for (const [keyVersion, key] of this.keys.get(workspaceId) ?? []) {
      if (!best || keyVersion > best.keyVersion) best = { keyVersion, key };
    }
    return best;
  }

  forget(workspaceId: string): void {
    const versions = this.keys.get(workspaceId);
    if (versions) wipe(...versions.values());
    this.keys.delete(workspaceId);
  }

  clear(): void {
    for (const workspaceId of [...this.keys.keys()]) this.forget(workspaceId);
  }
}

/** The one key ring of the program, shared by the sync engines and the envelope routines. */
export const keyRing = new KeyRing();

export function newWorkspaceKey(): Uint8Array {
  sodiumIfLoaded();
  return randomBytes(WORKSPACE_KEY_BYTES);
}

export function sealWorkspaceKey(key: Uint8Array, publicKey: string): string {
  const lib = sodiumIfLoaded();
  const recipient = fromBase64(publicKey);
  return toBase64(lib ? lib.crypto_box_seal(key, recipient) : plainForms().sealedBoxSeal(key, recipient));
}

export function openSealedWorkspaceKey(sealedKey: string, publicKey: string, privateKey: Uint8Array): Uint8Array {
  const lib = sodiumIfLoaded();
  let key: Uint8Array;
  try {
    const sealed = fromBase64(sealedKey);
    const recipient = fromBase64(publicKey);
    key = lib ? lib.crypto_box_seal_open(sealed, recipient, privateKey) : plainForms().sealedBoxOpen(sealed, recipient, privateKey);
  } catch (cause) {
    throw new KeyMaterialError("This workspace key could not be opened", { cause });
  }
  if (key.length !== WORKSPACE_KEY_BYTES) {
    wipe(key);
    throw new KeyMaterialError("Workspace key has the wrong length");
  }
  return key;
}
