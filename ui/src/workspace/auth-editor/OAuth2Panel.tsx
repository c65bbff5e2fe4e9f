import { useEffect, useMemo, useState } from "react";
import type { OAuth2Config } from "../../shared/records/authConfig";
import { OAUTH2_GRANT_TYPES, type OAuth2ClientAuthentication, type OAuth2GrantType, type OAuth2TokenPlace } from "../../shared/records/enums";
import { Button } from "../../shared/ui/Button";
import { Select } from "../../shared/ui/Select";
import type { AuthSource } from "../../request/authChain";
import { defaultCallbackUrl, GRANT_TYPE_LABELS, isCodeGrant, oauth2ConfigFor, oauth2ConfigHash } from "../../request/oauth2Config";
import { startOAuth2Flow } from "../../request/oauth2Flow";
import { oauth2Host } from "../../request/oauth2Host";
import type { OAuth2Token } from "../../request/oauth2Token";
import { oauth2TokenActions, useOAuth2TokenStore } from "../../request/oauth2TokenStore";
import { CheckboxRow, ChoiceRow, Row, TextRow } from "./formParts";
import { GetTokenDialog } from "./GetTokenDialog";
import { ManageTokensDialog } from "./ManageTokensDialog";
import { isExpiredNow, tokenExpiryText } from "./tokenExpiry";
import { useNow } from "./useNow";

const NO_TOKEN = "__none__";
const NO_TOKENS: readonly OAuth2Token[] = [];

function defaultCallback(): string {
  try {
    return defaultCallbackUrl(oauth2Host().baseUrl());
  } catch {
    return "";
  }
}

export interface OAuth2PanelProps {
  auth: OAuth2Config;
  onChange: (auth: OAuth2Config) => void;
  readOnly: boolean;
  itemId: string;
  source: AuthSource;
  userId: string;
}

export function OAuth2Panel({ auth, onChange, readOnly, itemId, source, userId }: OAuth2PanelProps) {
  const workspaceId = source.workspaceId;
  const tokens = useOAuth2TokenStore((s) => s.workspaces[workspaceId]?.tokens ?? NO_TOKENS);
  // Subscribed so the token in use follows a new selection.
  useOAuth2TokenStore((s) => s.workspaces[workspaceId]?.selected);
  const [dialog, setDialog] = useState<"token" | "manage" | null>(null);

  useEffect(() => {
    void oauth2TokenActions.load(userId, workspaceId);
  }, [userId, workspaceId]);

  const hash = useMemo(() => oauth2ConfigHash(oauth2ConfigFor(source, itemId, auth)), [source, itemId, auth]);
  const inUse = oauth2TokenActions.tokenFor(workspaceId, hash);
  const set = <K extends keyof OAuth2Config>(field: K) => (value: OAuth2Config[K]) => onChange({ ...auth, [field]: value });
  const text = (label: string, field: keyof OAuth2Config & string, placeholder: string, extra: { secret?: boolean; hint?: string } = {}) => (
    <TextRow
      label={label}
      value={auth[field] as string}
      onChange={set(field) as (value: string) => void}
      testId={`auth-oauth2-${field}`}
      placeholder={placeholder}
      readOnly={readOnly}
      {...extra}
    />
  );
  const now = useNow();
  const codeGrant = isCodeGrant(auth.grantType);
  const callback = defaultCallback();
  const select = (tokenId: string | null) => oauth2TokenActions.select(userId, workspaceId, hash, tokenId);

  return (
    <>
      <h3 className="vl-auth-heading">Current token</h3>
      <Row label="Token">
        <div className="vl-auth-inline">
          <Select
            value={inUse?.id ?? NO_TOKEN}
            onChange={(value) => select(value === NO_TOKEN ? null : value)}
            options={[
              { value: NO_TOKEN, label: "No token", testId: "auth-oauth2-token-none" },
              ...tokens.map((token) => ({
                value: token.id,
                label: `${token.name}${isExpiredNow(token, now) ? " (expired)" : ""}`,
                testId: `auth-oauth2-token-${token.id}`,
              })),
            ]}
            ariaLabel="Token"
            testId="auth-oauth2-token"
          />
          <Button data-testid="auth-oauth2-manage" onClick={() => setDialog("manage")}>
            Manage tokens
          </Button>
        </div>
        {inUse && (
          <div className="vl-field-hint" data-testid="auth-oauth2-current">
            {`${inUse.tokenType} · ${tokenExpiryText(inUse, now)}${inUse.refreshToken ? " · can be refreshed" : ""}`}
          </div>
        )}
      </Row>
      <ChoiceRow<OAuth2TokenPlace>
        label="Add token to"
        value={auth.addTokenTo}
        onChange={set("addTokenTo")}
        choices={[
          ["header", "Request Headers", "auth-oauth2-add-to-header"],
          ["query", "Query Params", "auth-oauth2-add-to-query"],
        ]}
        ariaLabel="Add token to"
        testId="auth-oauth2-add-to"
        disabled={readOnly}
      />
      {auth.addTokenTo === "header" && text("Header prefix", "headerPrefix", "Bearer")}
      <CheckboxRow
        label="Auto-refresh token"
        text="Refresh an expired token before sending, when it has a refresh token"
        checked={auth.autoRefresh}
        onChange={set("autoRefresh")}
        testId="auth-oauth2-auto-refresh"
        disabled={readOnly}
      />

      <h3 className="vl-auth-heading">Configure new token</h3>
      {text("Token name", "tokenName", "My token")}
      <ChoiceRow<OAuth2GrantType>
        label="Grant type"
        value={auth.grantType}
        onChange={set("grantType")}
        choices={OAUTH2_GRANT_TYPES.map((grant) => [grant, GRANT_TYPE_LABELS[grant], `auth-oauth2-grant-${grant}`] as const)}
        ariaLabel="Grant type"
        testId="auth-oauth2-grant"
        disabled={readOnly}
      />
      {codeGrant && text("Callback URL", "callbackUrl", callback, { hint: "Register this URL with your OAuth provider." })}
      {codeGrant && text("Auth URL", "authUrl", "https://id.example.com/oauth2/authorize")}
      {text("Access token URL", "accessTokenUrl", "https://id.example.com/oauth2/token")}
      {text("Client ID", "clientId", "Client ID")}
      {text("Client secret", "clientSecret", auth.grantType === "authorization_code_pkce" ? "Optional with PKCE" : "Client secret", { secret: true })}
      {auth.grantType === "password" && text("Username", "username", "Username")}
      {auth.grantType === "password" && text("Password", "password", "Password", { secret: true })}
      {text("Scope", "scope", "read write")}
      {codeGrant && text("State", "state", "Random when empty")}
      <ChoiceRow<OAuth2ClientAuthentication>
        label="Client authentication"
        value={auth.clientAuthentication}
        onChange={set("clientAuthentication")}
        choices={[
          ["header", "Send as Basic Auth header", "auth-oauth2-client-auth-header"],
          ["body", "Send client credentials in body", "auth-oauth2-client-auth-body"],
        ]}
        ariaLabel="Client authentication"
        testId="auth-oauth2-client-auth"
        disabled={readOnly}
      />
      <Row label="">
        <div>
          <Button
            variant="primary"
            data-testid="auth-oauth2-get-token"
            onClick={() => {
              setDialog("token");
              void startOAuth2Flow({ store: source, itemId, config: auth, userId });
            }}
          >
            Get New Access Token
          </Button>
        </div>
        {codeGrant && auth.callbackUrl.trim() !== "" && auth.callbackUrl.trim() !== callback && (
          <div className="vl-field-hint" data-testid="auth-oauth2-paste-hint">
            With your own callback URL the app can’t receive the code: paste it when asked.
          </div>
        )}
      </Row>
      <GetTokenDialog open={dialog === "token"} onClose={() => setDialog(null)} />
      <ManageTokensDialog
        open={dialog === "manage"}
        onClose={() => setDialog(null)}
        tokens={tokens}
        inUseId={inUse?.id ?? null}
        onUse={(tokenId) => select(tokenId)}
        onDelete={(tokenId) => oauth2TokenActions.remove(userId, workspaceId, tokenId)}
      />
    </>
  );
}
