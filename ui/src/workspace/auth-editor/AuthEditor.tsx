// The Authorization section of the request, folder and collection editors: the type, what an
// inheriting item actually uses, and one panel per type. Every change hands the whole new record
// to the caller.
import { useContext } from "react";
import { defaultAuth, type AuthConfig } from "../../shared/records/authConfig";
import { AUTH_TYPES, type AuthType } from "../../shared/records/enums";
import { Select } from "../../shared/ui/Select";
import { WorkbenchContext } from "../context";
import type { AuthSource, EffectiveAuth } from "../../request/authChain";
import { AUTH_TYPE_LABELS } from "../../request/requestSpec";
import { DigestPanel } from "./DigestPanel";
import { ChoiceRow, Row, TextRow } from "./formParts";
import { OAuth2Panel } from "./OAuth2Panel";

export interface AuthEditorProps {
  auth: AuthConfig;
  /** Receives the whole new record after every change. */
  onChange: (auth: AuthConfig) => void;
  /** Requests and folders may inherit; collections may not. */
  allowInherit: boolean;
  /** `resolveAuth` of the item, for the note an inheriting item shows. */
  resolved: EffectiveAuth;
  /** Called with the source item's id when the user follows the inherit note's link. */
  onOpenSource: (itemId: string) => void;
  /** The type and the configuration are read-only; tokens can still be picked and fetched. */
  readOnly?: boolean;
  /** The edited item: the OAuth 2.0 panel substitutes its variables and finds its tokens. */
  itemId: string;
  /** What the OAuth 2.0 panel reads of the workspace, with drafts and the item's variables (`itemAuthSource`). */
  source: AuthSource;
  /** The signed-in user; the workbench's when absent. */
  userId?: string;
}

export function AuthEditor({ auth, onChange, allowInherit, resolved, onOpenSource, readOnly = false, itemId, source, userId }: AuthEditorProps) {
  const workbench = useContext(WorkbenchContext);
  const types = AUTH_TYPES.filter((type) => allowInherit || type !== "inherit");
  const shown: AuthType = types.includes(auth.type) ? auth.type : "none";
  const user = userId ?? workbench?.userId;

  return (
    <div className="vl-auth-form" data-testid="auth-editor">
      <Row label="Auth Type">
        <Select<AuthType>
          value={shown}
          onChange={(type) => onChange(defaultAuth(type))}
          options={types.map((type) => ({ value: type, label: AUTH_TYPE_LABELS[type], testId: `auth-type-${type}` }))}
          ariaLabel="Auth type"
          testId="auth-type"
          disabled={readOnly}
        />
        <div className="vl-field-hint">The authorization header is generated when you send the request.</div>
      </Row>
      <AuthPanel {...{ auth, onChange, readOnly, resolved, onOpenSource, itemId }} source={source} userId={user} shown={shown} />
    </div>
  );
}

function AuthPanel({
  auth,
  shown,
  onChange,
  readOnly,
  resolved,
  onOpenSource,
  itemId,
  source,
  userId,
}: Omit<AuthEditorProps, "allowInherit" | "readOnly"> & { shown: AuthType; readOnly: boolean }) {
  const field = (label: string, value: string, change: (value: string) => void, testId: string, secret = false) => (
    <TextRow label={label} value={value} onChange={change} testId={testId} placeholder={label} readOnly={readOnly} secret={secret} />
  );
  switch (shown) {
    case "inherit":
      return (
        <Row label="">
          <p className="vl-auth-note" data-testid="auth-inherited">
            {resolved.source ? (
              <>
                {`This request is using ${AUTH_TYPE_LABELS[resolved.auth.type]} from `}
                <button type="button" className="vl-link-button" data-testid="auth-inherited-source" onClick={() => onOpenSource(resolved.source!.id)}>
                  {resolved.source.name}
                </button>
              </>
            ) : (
              "No auth is set on the parent folders or collection."
            )}
          </p>
        </Row>
      );
    case "none":
      return (
        <Row label="">
          <p className="vl-auth-note">This request does not use any authorization.</p>
        </Row>
      );
    case "bearer":
      return auth.type === "bearer" ? field("Token", auth.token, (token) => onChange({ ...auth, token }), "auth-bearer-token") : null;
    case "basic":
      if (auth.type !== "basic") return null;
      return (
        <>
          {field("Username", auth.username, (username) => onChange({ ...auth, username }), "auth-basic-username")}
          {field("Password", auth.password, (password) => onChange({ ...auth, password }), "auth-basic-password", true)}
        </>
      );
    case "apikey":
      if (auth.type !== "apikey") return null;
      return (
        <>
          {field("Key", auth.key, (key) => onChange({ ...auth, key }), "auth-apikey-key")}
          {field("Value", auth.value, (value) => onChange({ ...auth, value }), "auth-apikey-value")}
          <ChoiceRow<"header" | "query">
            label="Add to"
            value={auth.in}
            onChange={(place) => onChange({ ...auth, in: place })}
            choices={[
              ["header", "Header", "auth-apikey-in-header"],
              ["query", "Query Params", "auth-apikey-in-query"],
            ]}
            ariaLabel="Add API key to"
            testId="auth-apikey-in"
            disabled={readOnly}
          />
        </>
      );
    case "digest":
      return auth.type === "digest" ? <DigestPanel auth={auth} onChange={onChange} readOnly={readOnly} /> : null;
    case "oauth2":
      if (auth.type !== "oauth2") return null;
      if (!userId) return null;
      return <OAuth2Panel auth={auth} onChange={onChange} readOnly={readOnly} itemId={itemId} source={source} userId={userId} />;
    default: {
      const never: never = shown;
      return never;
    }
  }
}
