import type { ReactNode } from "react";
import { Navigate, Route, Routes } from "react-router-dom";
import { BootScreen } from "./BootScreen";
import { RequireEncryptionState, RequireSignedIn, RequireSignedOut } from "./Guards";
import { HomeRedirect } from "./HomeRedirect";
import { Placeholder } from "./screens/Placeholder";
import type { EncryptionState } from "./session";
import { WorkspaceRoute } from "./WorkspaceRoute";

// Screens whose own work lands later are placeholders with their title and test id.
const screen = (title: string, testId: string) => <Placeholder title={title} testId={testId} />;
const signedOut = (element: ReactNode) => <RequireSignedOut>{element}</RequireSignedOut>;
const signedIn = (element: ReactNode) => <RequireSignedIn>{element}</RequireSignedIn>;
const inState = (state: EncryptionState, element: ReactNode) => (
  <RequireEncryptionState state={state}>{element}</RequireEncryptionState>
);

export function AppRoutes() {
  return (
    <Routes>
      <Route path="/boot" element={<BootScreen />} />
      <Route path="/sign-in" element={signedOut(screen("Sign in", "sign-in-screen"))} />
      <Route path="/mfa" element={signedOut(screen("Two-factor authentication", "mfa-screen"))} />
      <Route path="/sign-up" element={signedOut(screen("Create your account", "sign-up-screen"))} />
      <Route path="/verify-email" element={signedOut(screen("Verify your email", "verify-email-screen"))} />
      <Route path="/forgot-password" element={signedOut(screen("Reset your password", "forgot-password-screen"))} />
      <Route path="/reset-password" element={signedOut(screen("Choose a new password", "reset-password-screen"))} />
      <Route path="/encryption/setup" element={inState("needsSetup", screen("Set up encryption", "encryption-setup-screen"))} />
      <Route path="/encryption/unlock" element={inState("locked", screen("Unlock", "unlock-screen"))} />
      <Route path="/encryption/recover" element={inState("locked", screen("Recover your keys", "recover-screen"))} />
      <Route path="/home" element={signedIn(<HomeRedirect />)} />
      <Route path="/onboarding/workspace" element={signedIn(screen("Create your first workspace", "onboarding-screen"))} />
      <Route path="/w/:workspaceId" element={signedIn(<WorkspaceRoute />)} />
      <Route path="/open/:workspaceId/:itemId" element={screen("Opening link", "open-link-screen")} />
      <Route path="*" element={<Navigate to="/boot" replace />} />
    </Routes>
  );
}
