import { useEffect, useState } from "react";
import { getServices } from "./session";
import { normaliseUsername, usernameField } from "./fieldRules";

export type UsernameStatus =
  | { kind: "empty" }
  | { kind: "unchanged" }
  | { kind: "invalid"; message: string }
  | { kind: "checking" }
  | { kind: "available" }
  | { kind: "taken" }
  | { kind: "reserved" }
  | { kind: "unknown" };

export const USERNAME_CHECK_DELAY_MS = 400;

type Answer = { name: string; status: UsernameStatus };

/** Whether the service would take the typed name; checked 400 ms after the last change. */
export function useUsernameCheck(typed: string, current?: string): UsernameStatus {
  const name = normaliseUsername(typed);
  const rule = name ? usernameField(name) : null;
  const needsCheck = name !== "" && name !== current && rule === null;
  const [answer, setAnswer] = useState<Answer | null>(null);

  useEffect(() => {
    if (!needsCheck) return;
    let live = true;
    const timer = setTimeout(() => {
      // Both outcomes are handled; a failed check reads as "unknown".
      void getServices()
        .api.auth.usernameAvailable(name)
        .then(
          (result): UsernameStatus => {
            if (result.available) return { kind: "available" };
            if (result.reason === "reserved") return { kind: "reserved" };
            if (result.reason === "invalid") return { kind: "invalid", message: "Invalid username" };
            return { kind: "taken" };
          },
          (): UsernameStatus => ({ kind: "unknown" }),
        )
        .then((status) => live && setAnswer({ name, status }));
    }, USERNAME_CHECK_DELAY_MS);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [name, needsCheck]);

  if (name === "") return { kind: "empty" };
  if (name === current) return { kind: "unchanged" };
  if (rule !== null) return { kind: "invalid", message: rule };
  return answer?.name === name ? answer.status : { kind: "checking" };
}

export function isUsernameAcceptable(status: UsernameStatus): boolean {
  return ["available", "unchanged", "checking", "unknown"].includes(status.kind);
}
