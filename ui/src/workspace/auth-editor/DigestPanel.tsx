import { useState } from "react";
import type { DigestAuth } from "../../shared/records/authConfig";
import { DIGEST_ALGORITHMS, type DigestAlgorithm } from "../../shared/records/enums";
import { CheckboxRow, ChoiceRow, Row, TextRow } from "./formParts";

export function DigestPanel({ auth, onChange, readOnly }: { auth: DigestAuth; onChange: (auth: DigestAuth) => void; readOnly: boolean }) {
  const [advanced, setAdvanced] = useState(false);
  const set = <K extends keyof DigestAuth>(field: K) => (value: DigestAuth[K]) => onChange({ ...auth, [field]: value });
  const text = (label: string, field: "realm" | "nonce" | "qop" | "nc" | "cnonce" | "opaque", placeholder: string) => (
    <TextRow label={label} value={auth[field]} onChange={set(field)} testId={`auth-digest-${field}`} placeholder={placeholder} readOnly={readOnly} />
  );
  return (
    <>
      <TextRow label="Username" value={auth.username} onChange={set("username")} testId="auth-digest-username" placeholder="Username" readOnly={readOnly} />
      <TextRow label="Password" value={auth.password} onChange={set("password")} testId="auth-digest-password" placeholder="Password" readOnly={readOnly} secret />
      <Row label="">
        <button type="button" className="vl-link-button" data-testid="auth-digest-advanced" aria-expanded={advanced} onClick={() => setAdvanced((open) => !open)}>
          Advanced configuration
        </button>
        <div className="vl-field-hint">
          Filled in from the server’s challenge when the request is sent. Set them only to send without the challenge round trip.
        </div>
      </Row>
      {advanced && (
        <>
          <CheckboxRow
            label="Disable retrying the request"
            text="Send with the values below instead of answering the server’s 401 challenge"
            checked={auth.disableRetry}
            onChange={set("disableRetry")}
            testId="auth-digest-disable-retry"
            disabled={readOnly}
          />
          {text("Realm", "realm", "testrealm@example.com")}
          {text("Nonce", "nonce", "From the server’s challenge")}
          <ChoiceRow<DigestAlgorithm>
            label="Algorithm"
            value={auth.algorithm}
            onChange={set("algorithm")}
            choices={DIGEST_ALGORITHMS.map((name) => [name, name, `auth-digest-algorithm-${name}`] as const)}
            ariaLabel="Digest algorithm"
            testId="auth-digest-algorithm"
            disabled={readOnly}
          />
          {text("qop", "qop", "auth")}
          {text("Nonce count", "nc", "00000001")}
          {text("Client nonce", "cnonce", "Random when empty")}
          {text("Opaque", "opaque", "From the server’s challenge")}
        </>
      )}
    </>
  );
}
