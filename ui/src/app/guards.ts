import type { EncryptionState, SessionState } from "../account/sessionStore";

export type Guard =
  | { kind: "signedIn" }
  | { kind: "signedOut" }
  | { kind: "encryption"; state: EncryptionState };

/** Where a guard sends the user instead of its screen, or null to show the screen. */
export function guardRedirect(guard: Guard, session: Pick<SessionState, "status" | "encryption">): string | null {
  if (session.status === "booting") return "/boot";
  switch (guard.kind) {
    case "signedIn":
      if (session.status === "signedOut") return "/sign-in";
      if (session.encryption === "needsSetup") return "/encryption/setup";
      if (session.encryption === "locked") return "/encryption/unlock";
      return null;
    case "encryption":
      if (session.status === "signedOut") return "/sign-in";
      return session.encryption === guard.state ? null : "/home";
    case "signedOut":
      return session.status === "signedIn" ? "/home" : null;
    default: {
      const never: never = guard;
      return never;
    }
  }
}
