import { Fragment, useState } from "react";
import { Button } from "../../shared/ui/Button";
import { Dialog } from "../../shared/ui/Dialog";
import type { OAuth2Token } from "../../request/oauth2Token";
import { tokenExpiryText } from "./tokenExpiry";
import { useNow } from "./useNow";

export interface ManageTokensDialogProps {
  open: boolean;
  onClose: () => void;
  tokens: readonly OAuth2Token[];
  /** The token in use for the edited configuration. */
  inUseId: string | null;
  onUse: (tokenId: string) => void;
  onDelete: (tokenId: string) => void;
}

export function ManageTokensDialog({ open, onClose, tokens, inUseId, onUse, onDelete }: ManageTokensDialogProps) {
  const [detailsOf, setDetailsOf] = useState<string | null>(null);
  const now = useNow();
  return (
    <Dialog
      open={open}
      onOpenChange={(next) => !next && onClose()}
      title="Manage tokens"
      description="OAuth 2.0 tokens are kept on this device only, encrypted, and never synced."
      size="lg"
      testId="oauth2-manage"
    >
      {tokens.length === 0 ? (
        <p className="vl-field-hint" data-testid="oauth2-manage-empty">
          No tokens yet. Use “Get New Access Token”.
        </p>
      ) : (
        <ul className="vl-auth-tokens">
          {tokens.map((token) => (
            <li key={token.id} data-testid={`oauth2-token-${token.id}`}>
              <div className="vl-auth-token-line">
                <button
                  type="button"
                  className="vl-link-button"
                  data-testid={`oauth2-token-details-${token.id}`}
                  aria-expanded={detailsOf === token.id}
                  onClick={() => setDetailsOf((open) => (open === token.id ? null : token.id))}
                >
                  {token.name}
                </button>
                <span className="vl-field-hint">
                  {tokenExpiryText(token, now)}
                  {token.id === inUseId ? " · in use" : ""}
                </span>
                <Button size="sm" data-testid={`oauth2-token-use-${token.id}`} disabled={token.id === inUseId} onClick={() => onUse(token.id)}>
                  Use token
                </Button>
                <Button size="sm" variant="danger" data-testid={`oauth2-token-delete-${token.id}`} onClick={() => onDelete(token.id)}>
                  Delete
                </Button>
              </div>
              {detailsOf === token.id && <TokenDetails token={token} />}
            </li>
          ))}
        </ul>
      )}
    </Dialog>
  );
}

function TokenDetails({ token }: { token: OAuth2Token }) {
  const rows: [string, string, boolean][] = [
    ["Access token", token.accessToken, true],
    ["Type", token.tokenType, false],
    ["Scope", token.scope ?? "—", false],
    ["Refresh token", token.refreshToken ? "Yes" : "No", false],
    ["Received", new Date(token.createdAt).toLocaleString(), false],
  ];
  if (token.idToken) rows.push(["ID token", token.idToken, true]);
  return (
    <dl className="vl-auth-details" data-testid={`oauth2-token-info-${token.id}`}>
      {rows.map(([term, value, mono]) => (
        <Fragment key={term}>
          <dt>{term}</dt>
          <dd className={mono ? "vl-auth-mono" : undefined}>{value}</dd>
        </Fragment>
      ))}
    </dl>
  );
}
