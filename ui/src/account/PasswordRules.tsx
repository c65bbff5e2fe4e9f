import { Check, X } from "lucide-react";
import { SHOWN_PASSWORD_RULES, type PasswordRule } from "./fieldRules";

/** The three rules shown under a new password, each met or not. */
export function PasswordRules({ failed, testId }: { failed: readonly PasswordRule[]; testId: string }) {
  return (
    <ul data-testid={testId} style={{ listStyle: "none", margin: 0, padding: 0, fontSize: "var(--vl-font-size-sm)" }}>
      {SHOWN_PASSWORD_RULES.map(({ id, label }) => {
        const ok = !failed.includes(id);
        return (
          <li
            key={id}
            data-rule={id}
            data-ok={ok}
            style={{ display: "flex", alignItems: "center", gap: "var(--vl-space-4)", color: ok ? "var(--vl-color-status-success)" : "var(--vl-color-text-muted)" }}
          >
            {ok ? <Check size={12} aria-hidden="true" /> : <X size={12} aria-hidden="true" />}
            {label}
          </li>
        );
      })}
    </ul>
  );
}
