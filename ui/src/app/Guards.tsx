import type { ReactNode } from "react";
import { Navigate } from "react-router-dom";
import { BootScreen } from "./BootScreen";
import { guardRedirect, type Guard } from "./guards";
import { useSessionStore, type EncryptionState } from "../account/sessionStore";

function Guarded({ guard, children }: { guard: Guard; children: ReactNode }) {
  const status = useSessionStore((s) => s.status);
  const encryption = useSessionStore((s) => s.encryption);
  const target = guardRedirect(guard, { status, encryption });
  // While the session starts, the boot screen stands in for the screen: a restart opened at its
  // workspace shows it as soon as the session allows, without going through other routes.
  if (status === "booting") return <BootScreen />;
  return target ? <Navigate to={target} replace /> : <>{children}</>;
}

export function RequireSignedIn({ children }: { children: ReactNode }) {
  return <Guarded guard={{ kind: "signedIn" }}>{children}</Guarded>;
}

export function RequireSignedOut({ children }: { children: ReactNode }) {
  return <Guarded guard={{ kind: "signedOut" }}>{children}</Guarded>;
}

export function RequireEncryptionState({ state, children }: { state: EncryptionState; children: ReactNode }) {
  return <Guarded guard={{ kind: "encryption", state }}>{children}</Guarded>;
}
