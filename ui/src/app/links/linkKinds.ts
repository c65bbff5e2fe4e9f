// The two forms of a shared-item link.

// A shared-item link names one item of a workspace; the sign-in ("auth/callback") and OAuth 2.0
// ("oauth2/callback") answers are told apart by their own handlers.
import type { PendingLink } from "../../workspace/workspaces";

export { sharedItemWebLink } from "../../shared/links";

const SHARED_ITEM = /^velloran:\/\/open\/([^/?#]+)\/([^/?#]+)\/?$/;

function decodePart(part: string): string | null {
  try {
    return decodeURIComponent(part);
  } catch {
    return null;
  }
}

/** The workspace and item of "velloran://open/{workspace}/{item}", or null for any other text. */
export function parseSharedItemLink(text: string): PendingLink | null {
  const match = SHARED_ITEM.exec(text);
  if (!match) return null;
  const workspaceId = decodePart(match[1]!);
  const itemId = decodePart(match[2]!);
  return workspaceId === null || itemId === null ? null : { workspaceId, itemId };
}
